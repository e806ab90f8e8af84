"""Two-state button images: the upper half is the face at rest (off), the
lower half the face held down (on)."""

import math
import os

import numpy as np

from .raster import Canvas, cover, sd_circle, sd_rrect, smoothstep

SS = 4
AMBER = (1.0, 0.70, 0.28)
POWER_RED = (1.0, 0.24, 0.14)


def _stack(render, w, h, states=(False, True)):
    """Render each state into its own face and stack them; the lower face takes
    the extra row of an odd height."""
    hs = [h // 2, h - h // 2]
    faces = [render(w, fh, on) for fh, on in zip(hs, states)]
    return np.concatenate([f.downsample(SS).to_rgba8() for f in faces], axis=0)


def _vgrad(y, y0, y1, top, bottom):
    t = np.clip((y - y0) / (y1 - y0), 0, 1)[..., None]
    return np.asarray(top, np.float32) * (1 - t) + np.asarray(bottom, np.float32) * t


# Machine-type keys -------------------------------------------------------

def type_key(typeface, letter):
    def render(w, h, on):
        c = Canvas(w * SS, h * SS)
        x, y = c.grid(SS)
        aa = 1.0 / SS
        x0, y0, x1, y1 = 4.0, 4.0, w - 4.0, h - 5.0
        # the key's shadow on the panel; a pressed key sits lower and casts less
        sh = sd_rrect(x, y, x0 + 1, y0 + (3 if on else 5), x1 - 1, y1 + (2 if on else 4), 11)
        c.over((0, 0, 0), (0.45 if on else 0.6) * (1 - smoothstep(-2.0, 4.0, sh)))
        dy = 2.0 if on else 0.0
        body = sd_rrect(x, y, x0, y0 + dy, x1, y1 + dy, 10)
        top, bottom = ((0.17, 0.17, 0.18), (0.11, 0.11, 0.12)) if on else ((0.27, 0.27, 0.28), (0.15, 0.15, 0.16))
        c.over(_vgrad(y, y0, y1, top, bottom), cover(body, aa))
        # bevel: lit upper rim at rest, a dark inner rim when pressed
        rim = cover(body, aa) * smoothstep(-3.0, -0.5, body)
        lit = smoothstep(y1, y0, y)
        if on:
            c.over((0, 0, 0), 0.5 * rim * lit)
        else:
            c.over((1, 1, 1), 0.22 * rim * lit)
            c.over((0, 0, 0), 0.35 * rim * (1 - lit))
        # indicator lamp above the letter
        lamp = sd_rrect(x, y, w / 2 - 16, y0 + 8 + dy, w / 2 + 16, y0 + 13 + dy, 2.5)
        if on:
            glow = np.exp(-np.maximum(lamp, 0) / 5.0) * (lamp > 0)
            c.over((1.0, 0.45, 0.12), 0.45 * glow * cover(body, aa))
            c.over(_vgrad(y, y0 + 8, y0 + 13, (1.0, 0.78, 0.45), (1.0, 0.42, 0.12)), cover(lamp, aa))
        else:
            c.over((0.26, 0.08, 0.05), cover(lamp, aa))
            c.over((0, 0, 0), 0.5 * cover(lamp, aa) * smoothstep(y0 + 11, y0 + 8, y))
        cy = (y0 + y1) / 2 + 6 + dy
        m = typeface.mask(c.w, c.h, letter, w / 2 * SS, cy * SS, 38 * SS, anchor="mm")
        if on:
            from .raster import blur

            c.over(AMBER, 0.55 * blur(m, 3.0 * SS))
            c.over((1.0, 0.86, 0.62), m)
        else:
            c.over((0, 0, 0), 0.6 * np.roll(m, -SS, axis=0))
            c.over((0.80, 0.80, 0.78), m)
        return c

    return render


# Slide switches (gain lock, speed) ----------------------------------------

def slide_switch(w, h, on):
    c = Canvas(w * SS, h * SS)
    x, y = c.grid(SS)
    aa = 1.0 / SS
    m = h * 0.1
    x0, y0, x1, y1 = m, m, w - m, h - m
    r = (y1 - y0) / 2
    # escutcheon plate
    plate = sd_rrect(x, y, x0 - m * 0.6, y0 - m * 0.6, x1 + m * 0.6, y1 + m * 0.6, r + m * 0.6)
    c.over(_vgrad(y, 0, h, (0.34, 0.34, 0.35), (0.16, 0.16, 0.17)), cover(plate, aa))
    slot = sd_rrect(x, y, x0, y0, x1, y1, r)
    c.over((0.035, 0.035, 0.04), cover(slot, aa))
    c.over((0, 0, 0), 0.7 * cover(slot, aa) * smoothstep(y0 + 0.5 * r, y0, y))
    if on:
        # the uncovered track glows when the switch is on
        lamp = sd_rrect(x, y, x0 + r * 0.45, y0 + r * 0.45, (x0 + x1) / 2, y1 - r * 0.45, r * 0.55)
        c.over((1.0, 0.45, 0.12), 0.5 * np.exp(-np.maximum(lamp, 0) / (r * 0.3)) * cover(slot, aa))
        c.over(_vgrad(y, y0, y1, (1.0, 0.80, 0.45), (1.0, 0.45, 0.12)), cover(lamp, aa))
    # the slider block, chrome with grip ridges
    bw = (x1 - x0) * 0.52
    bx0 = x1 - bw - r * 0.12 if on else x0 + r * 0.12
    bx1 = bx0 + bw
    by0, by1 = y0 + r * 0.12, y1 - r * 0.12
    c.over((0, 0, 0), 0.5 * (1 - smoothstep(-1.0, r * 0.35, sd_rrect(x, y, bx0 + 1, by0 + 2, bx1 + 1, by1 + 2, r * 0.7))))
    blk = sd_rrect(x, y, bx0, by0, bx1, by1, r * 0.7)
    v = _vgrad(y, by0, by1, (0.92, 0.92, 0.93), (0.45, 0.46, 0.48))
    ridges = 0.5 + 0.5 * np.cos((x - (bx0 + bx1) / 2) / bw * 2 * math.pi * 4.5)
    inner = smoothstep(-r * 0.25, -r * 0.35, blk)
    v = v * (1 - 0.28 * (ridges * inner)[..., None])
    c.over(v, cover(blk, aa))
    c.over((1, 1, 1), 0.35 * cover(blk, aa) * smoothstep(-1.8, -0.3, blk) * smoothstep(by1, by0, y))
    return c


# Power button ------------------------------------------------------------

def power_button(w, h, on):
    c = Canvas(w * SS, h * SS)
    x, y = c.grid(SS)
    aa = 1.0 / SS
    cx, cy = w / 2, h / 2
    R = w * 0.40
    c.over((0, 0, 0), 0.6 * (1 - smoothstep(R * 0.92, R * 1.18, np.hypot(x - cx - 0.04 * R, y - cy - 0.08 * R))))
    ring = sd_circle(x, y, cx, cy, R)
    lam = np.cos(np.arctan2(y - cy, x - cx) - math.atan2(-1, -1))
    v = 0.55 + 0.30 * lam
    c.over(np.stack([v, v, v * 1.02], -1), cover(ring, aa))
    # a lit ring in the bezel's groove when on
    groove = np.abs(np.hypot(x - cx, y - cy) - R * 0.88) - R * 0.035
    if on:
        c.over(POWER_RED, 0.55 * np.exp(-np.maximum(groove, 0) / (R * 0.06)))
        c.over((1.0, 0.55, 0.40), cover(groove, aa))
    else:
        c.over((0.12, 0.05, 0.04), cover(groove, aa))
    cap_r = R * 0.80
    cap = sd_circle(x, y, cx, cy + (R * 0.015 if on else 0), cap_r)
    top, bottom = ((0.16, 0.16, 0.17), (0.08, 0.08, 0.09)) if on else ((0.28, 0.28, 0.29), (0.13, 0.13, 0.14))
    c.over(_vgrad(y, cy - cap_r, cy + cap_r, top, bottom), cover(cap, aa))
    c.over((1, 1, 1), (0.06 if on else 0.18) * cover(cap, aa) * smoothstep(-R * 0.05, -R * 0.01, cap) * (lam > 0) * lam)

    def symbol(ctx, col, width):
        ctx.set_line_cap(1)
        ctx.set_line_width(width)
        ctx.set_source_rgba(*col)
        rs = cap_r * 0.42
        oy = R * 0.015 if on else 0
        ctx.arc(cx, cy + oy, rs, math.radians(-60), math.radians(240))
        ctx.stroke()
        ctx.move_to(cx, cy + oy - rs * 1.25)
        ctx.line_to(cx, cy + oy - rs * 0.25)
        ctx.stroke()

    if on:
        glow = Canvas(c.w, c.h)
        glow.cairo_layer(lambda ctx: symbol(ctx, (1, 1, 1, 1), cap_r * 0.16), SS)
        from .raster import blur

        c.over(POWER_RED, 0.7 * blur(glow.px[..., 3], 3.5 * SS))
        c.cairo_layer(lambda ctx: symbol(ctx, (1.0, 0.62, 0.50, 1.0), cap_r * 0.10), SS)
    else:
        c.cairo_layer(lambda ctx: symbol(ctx, (0.0, 0.0, 0.0, 0.6), cap_r * 0.12), SS)
        c.cairo_layer(lambda ctx: symbol(ctx, (0.62, 0.62, 0.62, 1.0), cap_r * 0.10), SS)
    return c


# Preset bar icons ----------------------------------------------------------

def _icon_path(ctx, kind, cx, cy, s):
    """Icon outline in a box of side 2s around (cx, cy), filled by the caller."""
    if kind == "back":
        ctx.move_to(cx + 0.45 * s, cy - 0.6 * s)
        ctx.line_to(cx - 0.55 * s, cy)
        ctx.line_to(cx + 0.45 * s, cy + 0.6 * s)
        ctx.close_path()
    elif kind == "fwd":
        ctx.move_to(cx - 0.45 * s, cy - 0.6 * s)
        ctx.line_to(cx + 0.55 * s, cy)
        ctx.line_to(cx - 0.45 * s, cy + 0.6 * s)
        ctx.close_path()
    elif kind == "save":
        # a down arrow into a tray
        ctx.rectangle(cx - 0.14 * s, cy - 0.75 * s, 0.28 * s, 0.6 * s)
        ctx.move_to(cx - 0.42 * s, cy - 0.2 * s)
        ctx.line_to(cx + 0.42 * s, cy - 0.2 * s)
        ctx.line_to(cx, cy + 0.25 * s)
        ctx.close_path()
        ctx.rectangle(cx - 0.7 * s, cy + 0.45 * s, 1.4 * s, 0.22 * s)
        ctx.rectangle(cx - 0.7 * s, cy + 0.1 * s, 0.2 * s, 0.5 * s)
        ctx.rectangle(cx + 0.5 * s, cy + 0.1 * s, 0.2 * s, 0.5 * s)
    elif kind == "delete":
        # a cross
        for a in (45, 135):
            ctx.save()
            ctx.translate(cx, cy)
            ctx.rotate(math.radians(a))
            ctx.rectangle(-0.75 * s, -0.13 * s, 1.5 * s, 0.26 * s)
            ctx.restore()
    ctx.set_fill_rule(0)


def preset_icon(kind, rounded=0.5):
    def render(w, h, on):
        c = Canvas(w * SS, h * SS)
        x, y = c.grid(SS)
        aa = 1.0 / SS
        r = min(w, h) * rounded * 0.9
        m = min(w, h) * 0.07
        dy = 0.6 if on else 0.0
        c.over((0, 0, 0), 0.5 * (1 - smoothstep(-1.0, 2.0, sd_rrect(x, y, m, m + 1.2, w - m, h - m + 0.8, r))))
        body = sd_rrect(x, y, m, m + dy, w - m, h - m - 0.8 + dy, r)
        top, bottom = ((0.13, 0.13, 0.14), (0.09, 0.09, 0.10)) if on else ((0.30, 0.30, 0.31), (0.16, 0.16, 0.17))
        c.over(_vgrad(y, m, h - m, top, bottom), cover(body, aa))
        lit = smoothstep(h - m, m, y)
        rim = cover(body, aa) * smoothstep(-1.5, -0.3, body)
        c.over((1, 1, 1) if not on else (0, 0, 0), (0.25 if not on else 0.5) * rim * lit)
        s = min(w, h) * 0.30
        cx, cy = w / 2, h / 2 + dy

        def draw(col):
            def f(ctx):
                ctx.set_source_rgba(*col)
                _icon_path(ctx, kind, cx, cy, s)
                ctx.fill()
            return f

        if on:
            glow = Canvas(c.w, c.h)
            glow.cairo_layer(draw((1, 1, 1, 1)), SS)
            from .raster import blur

            c.over(AMBER, 0.6 * blur(glow.px[..., 3], 1.2 * SS))
            c.cairo_layer(draw((1.0, 0.84, 0.55, 1.0)), SS)
        else:
            c.cairo_layer(draw((0.84, 0.84, 0.82, 1.0)), SS)
        return c

    return render


PRESET_ICONS = [
    ("BACK_21x21png", "back", 28, 56),
    ("DEL_21x21.png", "delete", 28, 56),
    ("FWD_21x21.png", "fwd", 28, 56),
    ("SAVE_21x21.png", "save", 28, 56),
    ("Tapemachine_delete_38x38px.png", "delete", 36, 71),
    ("Tapemachine_left_38x38px.png", "back", 22, 65),
    ("Tapemachine_right_38x38px.png", "fwd", 23, 65),
    ("Tapemachine_save_38x38px.png", "save", 37, 71),
]


def write_all(outdir, typeface, save_rgba, save_palette):
    for name, kind, w, h in PRESET_ICONS:
        save_rgba(os.path.join(outdir, name), _stack(preset_icon(kind, 0.5 if w == 28 else 0.3), w, h))
    save_palette(os.path.join(outdir, "Power.png"), _stack(power_button, 206, 412))
    save_palette(os.path.join(outdir, "Speed.png"), _stack(slide_switch, 103, 104))
    save_palette(os.path.join(outdir, "Switch.png"), _stack(slide_switch, 73, 78))
    for letter in "ABCDEF":
        save_palette(os.path.join(outdir, "Type%s.png" % letter), _stack(type_key(typeface, letter), 165, 156))
