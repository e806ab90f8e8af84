"""The editor's background, a tape-machine faceplate at twice the 967 x 440
base layout, and a preview of the whole editor composited from the real
resources."""

import math

import numpy as np
from PIL import Image

from . import layout as L
from .raster import Canvas, blur, cover, sd_circle, sd_rrect, smoothstep

S = 2  # background pixels per base unit
AA = 1.0 / S
INK = (0.90, 0.87, 0.78)
INK2 = (0.70, 0.71, 0.70)
AMBER = (0.98, 0.66, 0.20)
RED = (0.90, 0.30, 0.20)
PLATE = (0.205, 0.232, 0.252)
# Text sizes in base units. The editor opens at 0.75 of the base size and draws
# this picture at 0.375 of its pixels with a bilinear filter: a size of 13.5
# gives capitals at least 7 pixels high there, and the extra outline keeps the strokes
# about 1.4 pixels wide so that the filter's sampling cannot drop them.
LABEL = 13.5  # scales, captions and small legends
HEADING = 15.0  # what a control is
WEIGHT = 0.25
SEAM = 94.0  # header / control plate
TOP = 98.0  # top of the control sections

# Knob well radius and scale in base units; knob centres follow the strips.
WELLS = {"gain": 32.0, "tape": 30.0, "filter": 30.0, "small": 18.5}
KNOB_STYLE = {"bias": "tape", "comp": "tape", "crosstalk": "small", "lpf": "filter",
              "hpf": "filter", "input": "gain", "output": "gain"}
KNOB_LABEL = {"bias": "BIAS", "comp": "COMP", "crosstalk": "CROSSTALK", "lpf": "LOW PASS",
              "hpf": "HIGH PASS", "input": "INPUT", "output": "OUTPUT"}
FREQS = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]
CAP = 0.72  # cap height of the typeface, in ems
# Each machine's tape speeds in ips, speed switch off and on; decimals, since
# the digits of a fraction glyph are too small to read at the opening size.
MACHINE_SPEEDS = {"A": ("7.5", "15"), "B": ("7.5", "15"), "C": ("7.5", "15"),
                  "D": ("3.75", "7.5"), "E": ("15", "30"), "F": ("7.5", "3.75")}


def clear_radius(ux, uy, hw, hh, clear):
    """Smallest distance along (ux, uy) at which a box of half extents hw, hh
    keeps the given clearance from the origin."""
    lo, hi = 0.0, clear + hw + hh
    for _ in range(40):
        r = (lo + hi) / 2
        gap = math.hypot(max(abs(r * ux) - hw, 0.0), max(abs(r * uy) - hh, 0.0))
        lo, hi = (lo, r) if gap >= clear else (r, hi)
    return hi


def _hz(v):
    return "%dk" % (v // 1000) if v >= 1000 else str(v)


def knob_scale(name):
    """(value, label or None) pairs printed around a knob."""
    if name in ("input", "output"):
        return [(v, ("%+d" % v if v else "0").replace("-", "\u2212") if v % 12 == 0 else None)
                for v in range(-24, 25, 6)]
    if name in ("bias", "comp", "crosstalk"):
        hi = L.RANGES[name][1]
        return [(hi * i / 10, str(i) if i in (0, 5, 10) and (name != "crosstalk" or i != 5) else None)
                for i in range(11)]
    shown = {"lpf": (20, 1000, 5000, 10000, 20000), "hpf": (20, 100, 1000, 10000, 20000)}[name]
    return [(v, _hz(v) if v in shown else None) for v in FREQS]


class Background:
    def __init__(self, typeface):
        from .knobs import STYLES

        self.tf = typeface
        self.c = Canvas(L.BASE_W * S, L.BASE_H * S)
        self.x, self.y = self.c.grid(S)
        self.centres = {n: L.knob_centre(n, STYLES[KNOB_STYLE[n]]["centre"]) for n in L.KNOBS}

    # drawing helpers in base units -----------------------------------------

    def text(self, s, x, y, size, colour=INK, anchor="mm", tracking=0.0, engraved=True, stroke=WEIGHT):
        m = self.tf.mask(self.c.w, self.c.h, s, x * S, y * S, size * S, anchor=anchor,
                         tracking=tracking * S, stroke=stroke * S)
        if engraved:
            # printed on the plate: a hint of shadow below each letter
            self.c.over((0, 0, 0), 0.55 * np.roll(m, 1, axis=0))
        self.c.over(colour, m)

    def runs(self, parts, x, y, size, tracking=0.0, stroke=WEIGHT):
        """Centred line made of differently coloured runs."""
        font = self.tf.font(size * S)
        widths = [sum(font.getlength(ch) for ch in t) / S + tracking * (len(t) - 1) for t, _ in parts]
        total = sum(widths) + tracking * (len(parts) - 1)
        left = x - total / 2
        for (t, col), w in zip(parts, widths):
            self.text(t, left, y, size, col, anchor="lm", tracking=tracking, stroke=stroke)
            left += w + tracking

    def groove(self, sd, alpha=0.55):
        """Engraved outline: a dark line with a faint lit edge below right."""
        self.c.over((0, 0, 0), alpha * cover(np.abs(sd) - 0.5, AA))
        lit = cover(np.abs(sd - 0.9) - 0.35, AA)
        self.c.over((1, 1, 1), 0.07 * lit)

    def recess(self, sdf, fill, depth=1.6, shadow=0.65):
        """A well cut into the plate: darker floor, inner shadow along the upper
        left, a lit lip along the lower right."""
        x, y = self.x, self.y
        sd = sdf(x, y)
        inside = cover(sd, AA)
        lip = cover(sdf(x - 0.8, y - 0.8), AA) * (1 - inside)
        self.c.over((1, 1, 1), 0.10 * lip)
        self.c.over(fill, inside)
        lifted = blur(cover(sdf(x - depth, y - depth), AA), depth * S * 0.6)
        self.c.over((0, 0, 0), shadow * inside * (1 - lifted))

    def screw(self, cx, cy, r=5.0, slot=30.0):
        x, y = self.x, self.y
        d = sd_circle(x, y, cx, cy, r)
        self.c.over((0, 0, 0), 0.45 * (1 - smoothstep(-1, 2.5, sd_circle(x, y, cx + 0.8, cy + 1.2, r))))
        lam = ((cx - x) + (cy - y)) / (r * 1.414)
        v = 0.50 + 0.22 * np.clip(lam, -1, 1)
        self.c.over(np.stack([v, v, v * 1.02], -1), cover(d, AA))
        a = math.radians(slot)
        ux, uy = math.cos(a), math.sin(a)
        along = (x - cx) * ux + (y - cy) * uy
        across = -(x - cx) * uy + (y - cy) * ux
        s = np.maximum(np.abs(across) - 0.7, np.abs(along) - r * 0.78)
        self.c.over((0.08, 0.08, 0.09), cover(s, AA) * cover(d, AA))

    # the plate -------------------------------------------------------------

    def plate(self):
        from scipy.ndimage import uniform_filter1d

        h, w = self.c.h, self.c.w
        rng = np.random.default_rng(11)
        streak = uniform_filter1d(rng.standard_normal((h, w + 600)), 401, axis=1)[:, 300:300 + w]
        fine = uniform_filter1d(rng.standard_normal((h, w)), 9, axis=1)
        tex = 0.013 * streak / streak.std() + 0.006 * fine / fine.std()
        x, y = self.x, self.y
        vig = 1.0 - 0.16 * smoothstep(0.45, 1.25, np.hypot((x - 483.5) / 560, (y - 230) / 300))
        header = smoothstep(SEAM + 0.5, SEAM - 0.5, y)
        base = np.array(PLATE, np.float32) * (1 - 0.28 * header)[..., None]
        bottom = smoothstep(397.5, 398.5, y)
        base = base * (1 - 0.35 * bottom)[..., None]
        self.c.px[..., :3] = np.clip((base + tex[..., None]) * vig[..., None], 0, 1)
        self.c.px[..., 3] = 1.0
        # seams between the header, the control plate and the bottom bar
        for yy in (SEAM, 398.0):
            self.c.over((0, 0, 0), 0.6 * cover(np.abs(y - yy) - 0.5, AA))
            self.c.over((1, 1, 1), 0.08 * cover(np.abs(y - yy - 1.2) - 0.35, AA))

    def header(self):
        self.runs([("Corvalin", INK), ("Pro", AMBER)], 483.5, 40.0, 34.0, tracking=0.6, stroke=0.5)
        self.label("ANALOG TAPE PROCESSOR", 483.5, 74.0, LABEL, INK2, tracking=2.4)
        self.label("QUILLMARK", 30.0, 40.0, LABEL, INK2, tracking=2.4, align="l")
        self.label("SIX MACHINES \u00b7 TWO SPEEDS", 937.0, 40.0, LABEL, INK2, tracking=0.8, align="r")
        # inset from the sides: the window's resize grip covers the bottom
        # right corner at every size from half the base size up
        for cx, cy in ((51, 14), (916, 14), (51, 426), (916, 426)):
            self.screw(cx, cy, slot=30 + 37 * (cx + cy) % 90)

    def sections(self):
        x, y = self.x, self.y
        # the sections meet closely: the gain scales reach out to either side
        for x0, y0, x1, y1 in ((118, TOP, 250, 326), (254, TOP, 718, 326), (722, TOP, 940, 326),
                               (112, 330, 940, 395)):
            sd = sd_rrect(x, y, x0, y0, x1, y1, 8.0)
            self.c.over((0, 0, 0), 0.10 * cover(sd, AA))
            self.groove(sd)
        # ventilation slots in the free corner of the plate
        for i in range(9):
            yy = 136.0 + 15.0 * i
            self.recess(lambda x, y, yy=yy: sd_rrect(x, y, 30, yy, 90, yy + 5, 2.5), (0.03, 0.03, 0.035), 1.2)

    def extent(self, s, size, tracking=0.0):
        """Half width and half cap height of a line of text, in base units."""
        width = self.tf.font(size * S).getlength(s) / S + tracking * (len(s) - 1)
        return width / 2 + WEIGHT, CAP * size / 2 + WEIGHT

    def label(self, s, x, cy, size, colour=INK, tracking=0.0, engraved=True, align="m"):
        """Text whose capitals are centred on the line cy; align l, m or r to x."""
        self.text(s, x, cy + CAP * size / 2, size, colour, anchor=align + "s", tracking=tracking, engraved=engraved)

    def knobs(self):
        import cairo

        for name in L.KNOBS:
            cx, cy = self.centres[name]
            rw = WELLS[KNOB_STYLE[name]]
            self.recess(lambda x, y: sd_circle(x, y, cx, cy, rw), (0.065, 0.07, 0.075), 2.0, 0.7)
            ticks = knob_scale(name)
            small = name == "crosstalk"
            # every tick the same length, so that none beside a number reads as a minus sign
            outer = rw + 3.8 - (1.0 if small else 0.0)

            def draw(ctx):
                ctx.set_line_cap(cairo.LINE_CAP_ROUND)
                ctx.set_source_rgba(*INK, 0.9)
                for v, lab in ticks:
                    a = L.knob_angle(name, v)
                    r0, r1 = rw + 2.2, outer
                    ctx.set_line_width(1.7 if lab else 1.3)
                    ctx.move_to(cx + r0 * math.sin(a), cy - r0 * math.cos(a))
                    ctx.line_to(cx + r1 * math.sin(a), cy - r1 * math.cos(a))
                    ctx.stroke()

            self.c.cairo_layer(draw, S)
            for v, lab in ticks:
                if lab:
                    a = L.knob_angle(name, v)
                    r = clear_radius(math.sin(a), -math.cos(a), *self.extent(lab, LABEL), outer + 3.9)
                    self.label(lab, cx + r * math.sin(a), cy - r * math.cos(a), LABEL, INK2, engraved=False)
            # above the top legend when there is one
            top = cy - outer - 3.9 - (0.0 if small else 2 * self.extent("0", LABEL)[1] + 1.5)
            self.label(KNOB_LABEL[name], cx, top - self.extent("A", HEADING)[1], HEADING, INK, tracking=1.2)

    def meter(self):
        x, y = self.x, self.y
        mx, my, mw, mh = L.METER
        outer = sd_rrect(x, y, mx - 8, my - 8, mx + mw + 8, my + mh + 8, 9.0)
        self.c.over((0, 0, 0), 0.5 * (1 - smoothstep(-2, 5, sd_rrect(x, y, mx - 7, my - 6, mx + mw + 9, my + mh + 10, 9.0))))
        t = np.clip((y - (my - 8)) / (mh + 16), 0, 1)
        v = 0.30 - 0.18 * t
        self.c.over(np.stack([v, v, v * 1.03], -1), cover(outer, AA))
        self.c.over((1, 1, 1), 0.15 * cover(outer, AA) * smoothstep(-1.5, -0.4, outer) * smoothstep(my + mh, my - 8, y))
        self.recess(lambda x, y: sd_rrect(x, y, mx - 2, my - 2, mx + mw + 2, my + mh + 2, 4.0), (0.03, 0.03, 0.035), 1.5)
        for sx, sy in ((mx - 4, my - 4), (mx + mw + 4, my - 4), (mx - 4, my + mh + 4), (mx + mw + 4, my + mh + 4)):
            self.screw(sx, sy, 2.3, slot=45)

    def switches(self):
        # gain lock
        bx, by, bw, bh = L.BUTTONS["gainlock"][0]
        self.recess(lambda x, y: sd_rrect(x, y, bx - 2, by - 2, bx + bw + 2, by + bh + 2, 6.0), (0.07, 0.075, 0.08), 1.4)
        self.label("GAIN LOCK", bx + bw / 2, by + bh + 10.0, LABEL, INK, tracking=1.0)
        # machine keys: one channel behind the six keys, each key's two tape
        # speeds printed under it in the order of the speed switch's positions
        x0, y0 = L.BUTTONS["typeA"][0][:2]
        fx, fy, fw, fh = L.BUTTONS["typeF"][0]
        self.recess(lambda x, y: sd_rrect(x, y, x0 - 3, y0 - 3, fx + fw + 3, fy + fh + 3, 7.0), (0.05, 0.055, 0.06), 1.6)
        self.label("MACHINE", x0 - 12.0, y0 + fh / 2, HEADING, INK, tracking=1.2, align="r")
        captions = fy + fh + 11.0
        self.label("IPS", x0 - 12.0 - self.extent("MACHINE", HEADING, 1.2)[0], captions, LABEL, INK2, tracking=1.0,
                   engraved=False)
        for k, (off, on) in MACHINE_SPEEDS.items():
            bx, by, bw, bh = L.BUTTONS["type" + k][0]
            self.label("%s  \u00b7  %s" % (off, on), bx + bw / 2, captions, LABEL, INK2, engraved=False)
        # speed: its two positions by number only, since machine F runs slower
        # in the second; what each gives is printed under every key
        bx, by, bw, bh = L.BUTTONS["speed"][0]
        self.recess(lambda x, y: sd_rrect(x, y, bx - 2, by - 2, bx + bw + 2, by + bh + 2, 7.0), (0.07, 0.075, 0.08), 1.4)
        self.label("SPEED", bx + bw / 2, captions, HEADING, INK, tracking=1.2)
        self.label("1", bx - 6.0, by + bh / 2, LABEL, INK, align="r")
        self.label("2", bx + bw + 6.0, by + bh / 2, LABEL, INK, align="l")
        # power
        bx, by, bw, bh = L.BUTTONS["power"][0]
        cx, cy = bx + bw / 2, by + bh / 2
        self.recess(lambda x, y: sd_circle(x, y, cx, cy, 43.5), (0.06, 0.065, 0.07), 2.0)
        self.label("POWER", cx, by - 3.0, HEADING, RED, tracking=1.4)

    def bottom_bar(self):
        bx, by, bw, bh = L.PRESET_BOX
        nx, ny, nw, nh = L.BUTTONS["save"][0]
        self.recess(lambda x, y: sd_rrect(x, y, bx - 4, by - 3, nx + nw + 4, by + bh + 3, 4.0), (0.045, 0.05, 0.055), 1.4)
        dx, dy, dw, dh = L.BUTTONS["delete"][0]
        self.recess(lambda x, y: sd_rrect(x, y, dx - 3, dy - 3, dx + dw + 3, dy + dh + 3, 4.0), (0.045, 0.05, 0.055), 1.4)
        self.label("PRESET", bx - 10.0, by + bh / 2, LABEL, INK, tracking=1.0, align="r")
        ox, oy, ow, oh = L.OVERSAMPLING_BOX
        self.recess(lambda x, y: sd_rrect(x, y, ox - 3, oy - 2, ox + ow + 3, oy + oh + 2, 4.0), (0.045, 0.05, 0.055), 1.4)
        self.label("OVERSAMPLING", ox - 10.0, oy + oh / 2, LABEL, INK, tracking=1.0, align="r")

    def render(self):
        self.plate()
        self.header()
        self.sections()
        self.meter()
        self.knobs()
        self.switches()
        self.bottom_bar()
        px = self.c.px.copy()
        px[..., 3] = 1.0
        self.c.px = px
        return self.c.to_rgba8()


# Preview ------------------------------------------------------------------

def _frame(img, k, fh):
    return img.crop((0, k * fh, img.width, (k + 1) * fh))


def preview(resdir, typeface, path, knob_values, toggles, meter_levels):
    """The editor at its base size: the background scaled to 967 x 440 and every
    control's current picture drawn into its base bounds, as the editor does."""
    import os

    def load(name):
        return Image.open(os.path.join(resdir, name)).convert("RGBA")

    bg = load("Tape_Machine_BG.png").resize((L.BASE_W, L.BASE_H), Image.BOX)
    canvas = Image.new("RGBA", (L.BASE_W, L.BASE_H), (0x32, 0x3E, 0x44, 255))
    canvas.alpha_composite(bg)

    def put(img, box, clip=None):
        x, y, w, h = box
        face = img.resize((w, h), Image.LANCZOS)
        if clip is not None:
            face = face.crop((0, 0, clip[0], clip[1]))
        layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
        layer.paste(face, (x, y))
        canvas.alpha_composite(layer)

    for name, ((x, y, w, h), strip, (fw, fh), (dw, dh)) in L.KNOBS.items():
        k = L.knob_frame(name, knob_values[name])
        put(_frame(load(strip), k, fh), (x, y, dw, dh), clip=(min(w, dw), min(h, dh)))
    for name, ((x, y, w, h), image) in L.BUTTONS.items():
        img = load(image)
        half = img.height // 2
        put(_frame(img, 1 if toggles.get(name) else 0, half), (x, y, w, h))
    mx, my = L.METER[:2]
    for ((sx, sy, sw, sh), strip), level in zip(L.METER_STRIPS, meter_levels):
        img = load(strip)
        k = min(int(level * 76), 75)
        put(_frame(img, k, img.height // 76), (mx + sx, my + sy, sw, sh))
    # the two boxes' text, white in the framework's default scheme
    arr = np.asarray(canvas, np.float32) / 255.0
    c = Canvas(L.BASE_W, L.BASE_H)
    c.px[..., :3] = arr[..., :3]
    c.px[..., 3] = 1.0
    for (bx, by, bw, bh), text in ((L.PRESET_BOX, "Default"), (L.OVERSAMPLING_BOX, "off")):
        c.over((1, 1, 1), typeface.mask(c.w, c.h, text, bx + 5, by + bh / 2, 14 * 0.8, anchor="lm"))

        def arrow(ctx, bx=bx, by=by, bw=bw, bh=bh):
            ctx.set_source_rgba(1, 1, 1, 0.9)
            ctx.set_line_width(2.0)
            ax, ay = bx + bw - 12, by + bh / 2
            ctx.move_to(ax - 4, ay - 2)
            ctx.line_to(ax, ay + 2)
            ctx.line_to(ax + 4, ay - 2)
            ctx.stroke()

        c.cairo_layer(arrow)
    Image.fromarray(c.to_rgba8()[..., :3], "RGB").save(path, optimize=True)
