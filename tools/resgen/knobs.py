"""Machined knob film strips: 129 frames from the minimum (pointer at lower
left) to the maximum (lower right) over a 270-degree arc.

The knob is a black knurled skirt under a brushed aluminium cap, lit from the
upper left. The lighting, the shadow and the cap's concentric brushing do not
turn with the knob; the knurls and the pointer do."""

import numpy as np

from .raster import Canvas, cover, sd_segment, smoothstep

FRAMES = 129
SS = 4  # supersampling per axis
LIGHT = np.arctan2(-1.0, -1.0)  # from the upper left

# Frame size, knob centre and skirt radius in frame pixels, knurl count, pointer colour.
STYLES = {
    "gain": dict(size=(167, 166), centre=(83.5, 83.0), radius=60.0, knurls=60, pointer=(0.96, 0.94, 0.88)),
    "tape": dict(size=(156, 155), centre=(78.0, 77.5), radius=56.0, knurls=54, pointer=(0.93, 0.30, 0.18)),
    "filter": dict(size=(156, 155), centre=(78.0, 77.5), radius=56.0, knurls=54, pointer=(0.98, 0.66, 0.20)),
    # drawn from the slider's top-left corner and clipped to 45 of its 50
    # units, so the knob sits in the left 90 pixels of the frame
    "small": dict(size=(101, 114), centre=(45.0, 57.0), radius=34.0, knurls=36, pointer=(0.96, 0.94, 0.88)),
}

# strip, style, pointer colour (None: the style's), seed of the cap's brushing
STRIPS = [
    ("Bias_x129.png", "tape", None, 1),
    ("Comp_x129.png", "tape", (0.36, 0.72, 0.86), 2),
    ("Crosswalk_x129.png", "small", None, 3),
    ("HighPass_x129.png", "filter", None, 4),
    ("LowPass_x129.png", "filter", None, 5),
    ("Input_129.png", "gain", None, 6),
]
SAME_AS = {"Output_129.png": "Input_129.png"}


def angle(frame):
    """Pointer angle in radians, clockwise from straight up."""
    return np.radians(-135.0 + 270.0 * frame / (FRAMES - 1))


class KnobRenderer:
    def __init__(self, style, pointer=None, seed=7):
        s = STYLES[style]
        self.seed = seed
        self.w, self.h = s["size"]
        self.cx, self.cy = s["centre"]
        self.R = s["radius"]
        self.knurls = s["knurls"]
        self.pointer = np.array(pointer or s["pointer"], np.float32)
        self.canvas = Canvas(self.w * SS, self.h * SS)
        x, y = self.canvas.grid(SS)
        self.x, self.y = x, y
        dx, dy = x - self.cx, y - self.cy
        self.r = np.hypot(dx, dy)
        self.theta = np.arctan2(dy, dx)
        self.lam = np.cos(self.theta - LIGHT)
        self._static()

    def _static(self):
        R, r, lam, aa = self.R, self.r, self.lam, 1.0 / SS
        c = self.canvas
        # soft contact shadow, down and to the right of the light
        rs = np.hypot(self.x - self.cx - 0.05 * R, self.y - self.cy - 0.09 * R)
        c.over((0, 0, 0), 0.62 * (1.0 - smoothstep(0.88 * R, 1.18 * R, rs)))
        # skirt: satin black top face with a soft gradient from the light
        v = 0.075 + 0.045 * lam * smoothstep(0.62 * R, R, r)
        c.over(np.stack([v, v, v * 1.04], -1), cover(r - R, aa))
        # groove between the knurled band and the top face
        g = np.exp(-(((r - 0.84 * R) / (0.012 * R)) ** 2))
        c.over((0.01, 0.01, 0.01), 0.8 * g)
        # aluminium cap: concentric brushing, anisotropic highlight along the
        # light's diagonal, and a chamfered edge
        rc = 0.66 * R
        rng = np.random.default_rng(self.seed)
        rings = np.convolve(rng.standard_normal(2048), np.ones(3) / 3, mode="same")
        ring = rings[np.clip((r / rc * 2047).astype(int), 0, 2047)]
        aniso = ((1.0 + np.cos(2.0 * (self.theta - LIGHT))) / 2.0) ** 3
        v = 0.56 + 0.24 * aniso + 0.05 * lam * (r / rc) + 0.028 * ring
        chamfer = smoothstep(0.90 * rc, 0.93 * rc, r)
        v = v * (1 - chamfer) + (0.50 + 0.42 * lam) * chamfer
        cap = np.stack([v * 0.97, v * 0.99, v * 1.02], -1)
        c.over(np.clip(cap, 0, 1), cover(r - rc, aa))
        # dark ring where the cap meets the skirt
        c.over((0.02, 0.02, 0.02), 0.6 * np.exp(-(((r - rc - 0.01 * R) / (0.015 * R)) ** 2)))
        self.static = c.px.copy()
        band = (r > 0.82 * R) & (r < R + 1.0)
        self.band = np.nonzero(band)

    def frame(self, k):
        R, aa = self.R, 1.0 / SS
        phi = angle(k)
        px = self.static.copy()
        # knurled band: ridges turn with the knob, their sheen follows the light
        iy, ix = self.band
        r, th, lam = self.r[self.band], self.theta[self.band], self.lam[self.band]
        ridge = 0.5 + 0.5 * np.cos(self.knurls * (th - phi))
        sheen = 0.55 + 0.45 * np.maximum(lam, -0.3)
        v = 0.045 + 0.16 * ridge ** 2 * sheen
        v += 0.10 * np.maximum(lam, 0.0) * smoothstep(0.94 * R, 0.995 * R, r)
        # serrated rim: the edge dips between ridges
        edge = R - 0.022 * R * (1.0 - ridge)
        a = (cover(r - edge, aa) * smoothstep(0.84 * R, 0.86 * R, r))[:, None]
        rgb = np.stack([v, v, v * 1.04], -1)
        px[iy, ix, :3] = rgb * a + px[iy, ix, :3] * (1 - a)
        px[iy, ix, 3:] = a + px[iy, ix, 3:] * (1 - a)
        # pointer line across cap and skirt, with a thin dark edge for contrast
        ux, uy = np.sin(phi), -np.cos(phi)
        ax, ay = self.cx + ux * 0.22 * R, self.cy + uy * 0.22 * R
        bx, by = self.cx + ux * 0.95 * R, self.cy + uy * 0.95 * R
        x0 = int(max(0, (min(ax, bx) - 0.2 * R) * SS))
        x1 = int(min(self.w * SS, (max(ax, bx) + 0.2 * R) * SS))
        y0 = int(max(0, (min(ay, by) - 0.2 * R) * SS))
        y1 = int(min(self.h * SS, (max(ay, by) + 0.2 * R) * SS))
        sl = (slice(y0, y1), slice(x0, x1))
        d = sd_segment(self.x[sl], self.y[sl], ax, ay, bx, by, 0.045 * R)
        sub = px[sl]
        for rgb, alpha in (((0.0, 0.0, 0.0), 0.55 * cover(d - 0.025 * R, aa)),
                           (self.pointer, cover(d, aa))):
            a = alpha[..., None]
            sub[..., :3] = np.asarray(rgb, np.float32) * a + sub[..., :3] * (1 - a)
            sub[..., 3:] = a + sub[..., 3:] * (1 - a)
        out = Canvas(self.w * SS, self.h * SS)
        out.px = np.clip(px, 0, 1)
        return out.downsample(SS).to_rgba8()

    def strip(self):
        return np.concatenate([self.frame(k) for k in range(FRAMES)], axis=0)


def write_all(outdir, save_palette):
    import os
    import shutil

    for name, style, pointer, seed in STRIPS:
        save_palette(os.path.join(outdir, name), KnobRenderer(style, pointer, seed).strip())
    for name, src in SAME_AS.items():
        shutil.copyfile(os.path.join(outdir, src), os.path.join(outdir, name))
