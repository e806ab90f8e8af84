"""Needle VU meter film strips: 76 frames of 355 x 190, the needle sweeping
from its rest stop (frame 0) to the end of the scale (frame 75).

The meter level is linear in amplitude and picks the frame linearly, so the
needle's deflection is linear in amplitude too, as a moving-coil meter's is;
the scale is printed where each VU value falls on that travel: v VU sits at
the fraction 10^((v - 3) / 20) of full deflection, +3 VU at the end."""

import math

import numpy as np

from .raster import Canvas, blur, cairo_to_premul, cover, sd_rrect, smoothstep

FRAMES = 76
W, H = 355, 190
SS = 4
PIVOT = (177.5, 232.0)
ARC = 168.0  # scale radius
SWEEP = 48.0  # degrees either side of straight up
STRIPS = [("VU1_x76.png", "L"), ("VU2_x76.png", "R")]

MAJOR = [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3]
# -2 and -1 have ticks but no numerals: at a size that can be read when the
# editor opens there is no room for them, and a 1 next to the 0 reads as 10
LABELLED = [-20, -10, -7, -5, -3, 0, 1, 2, 3]
MINOR = [-15, -8, -6, -4, -2.5, -1.5, -0.5, 0.5, 1.5, 2.5]
# The editor opens with a strip frame drawn at 0.37 of its size: numerals of
# 27 pixels give capitals 7 pixels high there, and the thickened outlines keep
# their strokes wide enough for the bilinear filter.
NUMERALS = 27
WEIGHT = 0.5
INK = (0.10, 0.09, 0.08)
RED = (0.78, 0.10, 0.07)


def fraction(vu):
    return 10 ** ((vu - 3.0) / 20.0)


def deflection(frac):
    """Needle angle in radians, clockwise from straight up."""
    return math.radians(-SWEEP + 2 * SWEEP * frac)


def polar(radius, ang):
    return PIVOT[0] + radius * math.sin(ang), PIVOT[1] - radius * math.cos(ang)


def _cairo_angle(ang):
    # cairo measures from +x towards +y (clockwise on screen)
    return ang - math.pi / 2


class MeterRenderer:
    def __init__(self, typeface, channel):
        self.tf = typeface
        self.channel = channel
        self.face = self._face()
        self.hood = self._hood()
        c = Canvas(W * SS, H * SS)
        x, y = c.grid(SS)
        c.over((1, 1, 1), cover(sd_rrect(x, y, 9, 9, W - 9, H - 9, 7.0), 1.0 / SS))
        self.window = c.downsample(SS).px[..., 3]

    def _face(self):
        c = Canvas(W * SS, H * SS)
        x, y = c.grid(SS)
        outer = sd_rrect(x, y, 0.5, 0.5, W - 0.5, H - 0.5, 14.0)
        # black bezel with a soft sheen along its upper edge
        bez = 0.06 + 0.07 * smoothstep(H * 0.9, 0.0, y)
        c.over(np.stack([bez, bez, bez], -1), cover(outer, 1.0 / SS))
        inner = sd_rrect(x, y, 9, 9, W - 9, H - 9, 7.0)
        # warm, backlit face: brightest a little above the middle, falling
        # off towards the corners
        g = np.hypot((x - W / 2) / (W * 0.62), (y - H * 0.42) / (H * 0.85))
        lum = 1.0 - 0.28 * smoothstep(0.2, 1.1, g)
        face = np.stack([0.97 * lum, 0.87 * lum, 0.60 * lum], -1)
        c.over(face, cover(inner, 1.0 / SS))
        # inner shadow of the bezel on the face
        c.over((0, 0, 0), 0.35 * cover(inner, 1.0 / SS) * smoothstep(-6.0, 0.0, inner))

        def scale(ctx):
            ctx.set_line_cap(1)  # round
            a1, a3 = deflection(fraction(0)), deflection(fraction(3))
            ctx.set_source_rgb(*INK)
            ctx.set_line_width(2.4)
            ctx.arc(PIVOT[0], PIVOT[1], ARC, _cairo_angle(deflection(0.0) + 0.02), _cairo_angle(a1))
            ctx.stroke()
            ctx.set_source_rgb(*RED)
            ctx.set_line_width(7.0)
            ctx.set_line_cap(0)
            ctx.arc(PIVOT[0], PIVOT[1], ARC + 3.5, _cairo_angle(a1), _cairo_angle(a3 + 0.01))
            ctx.stroke()
            ctx.set_line_width(2.4)
            ctx.arc(PIVOT[0], PIVOT[1], ARC, _cairo_angle(a1), _cairo_angle(a3 + 0.01))
            ctx.stroke()
            for v in MAJOR:
                a = deflection(fraction(v))
                ctx.set_source_rgb(*(RED if v > 0 else INK))
                ctx.set_line_width(3.0)
                ctx.move_to(*polar(ARC - 2, a))
                ctx.line_to(*polar(ARC + 13, a))
                ctx.stroke()
            for v in MINOR:
                a = deflection(fraction(v))
                ctx.set_source_rgb(*(RED if v > 0 else INK))
                ctx.set_line_width(2.2)
                ctx.move_to(*polar(ARC - 1, a))
                ctx.line_to(*polar(ARC + 8, a))
                ctx.stroke()
            # inner percentage scale: 0 to 100 % of the 0 VU level
            ctx.set_source_rgba(*INK, 0.75)
            ctx.set_line_width(1.8)
            ctx.arc(PIVOT[0], PIVOT[1], ARC - 16, _cairo_angle(deflection(0.0) + 0.02), _cairo_angle(a1))
            ctx.stroke()
            for p in range(0, 101, 10):
                a = deflection(fraction(0) * p / 100)
                ctx.move_to(*polar(ARC - 16, a))
                ctx.line_to(*polar(ARC - (22 if p % 50 == 0 else 20), a))
                ctx.stroke()

        c.cairo_layer(scale, SS)
        # numerals above the scale, signs at its two ends, as printed on
        # broadcast meters
        def numeral(text, col, px, py):
            c.over(col, self.tf.mask(c.w, c.h, text, px * SS, (py + 0.36 * NUMERALS) * SS, NUMERALS * SS,
                                     anchor="ms", stroke=WEIGHT * SS))

        for v in LABELLED:
            a = deflection(fraction(v))
            numeral(str(abs(v)), RED if v > 0 else INK, *polar(ARC + 29, a))
        # the signs beside the numerals at the two ends
        font = self.tf.font(NUMERALS)
        for text, v, col in (("\u2212", -20, INK), ("+", 3, RED)):
            px, py = polar(ARC + 29, deflection(fraction(v)))
            gap = (font.getlength(str(abs(v))) + font.getlength(text)) / 2 + 2.0
            numeral(text, col, px + (gap if v > 0 else -gap), py)
        c.over(INK, self.tf.mask(c.w, c.h, "VU", W / 2 * SS, 112 * SS, 30 * SS, tracking=2 * SS))
        numeral(self.channel, (0.30, 0.27, 0.22), W - 36, 164)
        return c.downsample(SS).px

    def _hood(self):
        """Black cover over the needle's pivot, and the glass's reflection."""
        c = Canvas(W * SS, H * SS)
        x, y = c.grid(SS)
        inner = sd_rrect(x, y, 9, 9, W - 9, H - 9, 7.0)
        d = np.hypot(x - PIVOT[0], y - PIVOT[1]) - 84.0
        clip = cover(inner, 1.0 / SS)
        # its shadow on the face just above it
        c.over((0, 0, 0), 0.30 * clip * smoothstep(7.0, 0.0, d))
        # dark plastic with a lit rim along its top edge
        v = 0.085 + 0.10 * smoothstep(-5.0, -1.0, d)
        c.over(np.stack([v, v * 0.97, v * 0.94], -1), clip * cover(d, 1.0 / SS))
        # glass: a faint diagonal sheen over the upper left of the window
        sheen = smoothstep(0.0, 1.0, 1.0 - (x / W * 0.8 + y / H))
        c.over((1, 1, 1), 0.10 * clip * sheen)
        return c.downsample(SS).px

    def frame(self, k):
        import cairo

        ang = deflection(k / (FRAMES - 1))
        tip = polar(ARC + 14, ang)
        root = polar(40, ang)
        base = self.face.copy()

        def needle(ctx, dx=0.0, dy=0.0):
            ctx.set_line_cap(1)
            ctx.move_to(root[0] + dx, root[1] + dy)
            ctx.line_to(tip[0] + dx, tip[1] + dy)
            ctx.set_line_width(3.2)
            ctx.stroke()

        def layer(draw):
            surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, W, H)
            ctx = cairo.Context(surf)
            ctx.set_antialias(cairo.ANTIALIAS_BEST)
            draw(ctx)
            surf.flush()
            return cairo_to_premul(surf, W, H)

        def shadow(ctx):
            ctx.set_source_rgba(0, 0, 0, 1)
            needle(ctx, 3.0, 4.0)

        def black(ctx):
            ctx.set_source_rgb(0.05, 0.05, 0.05)
            needle(ctx)

        sh = layer(shadow)[..., 3]
        # the needle lives behind the glass: nothing of it shows on the bezel
        sh = blur(sh, 1.6) * 0.28 * self.window
        base[..., :3] *= (1 - sh)[..., None]
        n = layer(black) * self.window[..., None]
        base = n + base * (1 - n[..., 3:])
        base = self.hood + base * (1 - self.hood[..., 3:])
        out = Canvas(W, H)
        out.px = np.clip(base, 0, 1)
        return out.to_rgba8()

    def strip(self):
        return np.concatenate([self.frame(k) for k in range(FRAMES)], axis=0)


def write_all(outdir, typeface, save_palette):
    import os

    for name, channel in STRIPS:
        save_palette(os.path.join(outdir, name), MeterRenderer(typeface, channel).strip())
