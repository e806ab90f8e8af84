"""Small raster toolkit: premultiplied float RGBA canvases, anti-aliased shapes
from signed distances, text masks from the embedded font, cairo interop and PNG
output (8-bit RGBA through Pillow, palette through pngquant)."""

import os
import subprocess
import tempfile

import cairo
import numpy as np
from PIL import Image, ImageDraw, ImageFont


class Canvas:
    """Premultiplied RGBA in float32, shape (h, w, 4)."""

    def __init__(self, w, h, fill=None):
        self.w, self.h = w, h
        self.px = np.zeros((h, w, 4), np.float32)
        if fill is not None:
            self.px[..., :3] = fill
            self.px[..., 3] = 1.0

    def grid(self, scale=1.0):
        """Pixel-centre coordinates, divided by scale (so shapes can be given in
        output pixels while the canvas is supersampled)."""
        y, x = np.mgrid[0:self.h, 0:self.w].astype(np.float32)
        return (x + 0.5) / scale, (y + 0.5) / scale

    def over(self, rgb, alpha):
        """Composite a straight-alpha layer over the canvas."""
        a = np.clip(np.asarray(alpha, np.float32), 0.0, 1.0)[..., None]
        rgb = np.asarray(rgb, np.float32)
        dst = self.px
        dst[..., :3] = rgb * a + dst[..., :3] * (1.0 - a)
        dst[..., 3:] = a + dst[..., 3:] * (1.0 - a)

    def over_premul(self, src):
        a = src[..., 3:]
        self.px[...] = src + self.px * (1.0 - a)

    def cairo_layer(self, draw, scale=1.0):
        """Run draw(ctx) on a transparent cairo surface of this size (user space
        in output pixels when scale is the supersampling factor) and composite
        the result over the canvas."""
        surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, self.w, self.h)
        ctx = cairo.Context(surf)
        ctx.scale(scale, scale)
        ctx.set_antialias(cairo.ANTIALIAS_BEST)
        draw(ctx)
        surf.flush()
        self.over_premul(cairo_to_premul(surf, self.w, self.h))

    def downsample(self, f):
        """Box-filter by an integer factor (exact on premultiplied values)."""
        h, w = self.h // f, self.w // f
        out = Canvas(w, h)
        out.px = self.px[: h * f, : w * f].reshape(h, f, w, f, 4).mean(axis=(1, 3))
        return out

    def to_rgba8(self):
        a = self.px[..., 3:]
        rgb = np.where(a > 1e-6, self.px[..., :3] / np.maximum(a, 1e-6), 0.0)
        out = np.concatenate([rgb, a], axis=-1)
        return np.clip(np.rint(out * 255.0), 0, 255).astype(np.uint8)


def cairo_to_premul(surf, w, h):
    buf = np.ndarray((h, surf.get_stride() // 4, 4), np.uint8, surf.get_data())[:, :w]
    # cairo's ARGB32 is native-endian: B, G, R, A in memory on little-endian hosts
    return buf[..., [2, 1, 0, 3]].astype(np.float32) / 255.0


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def cover(d, aa=1.0):
    """Coverage of a shape from its signed distance (negative inside), with a
    linear ramp one aa wide across the edge."""
    return np.clip(0.5 - d / aa, 0.0, 1.0)


def sd_circle(x, y, cx, cy, r):
    return np.hypot(x - cx, y - cy) - r


def sd_rrect(x, y, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = np.abs(x - cx) - hx, np.abs(y - cy) - hy
    return np.hypot(np.maximum(qx, 0), np.maximum(qy, 0)) + np.minimum(np.maximum(qx, qy), 0) - r


def sd_segment(x, y, ax, ay, bx, by, r):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = np.clip((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0)
    return np.hypot(px - t * dx, py - t * dy) - r


def blur(a, sigma):
    from scipy.ndimage import gaussian_filter

    return gaussian_filter(a, sigma, mode="nearest")


# Text ---------------------------------------------------------------------

class Typeface:
    def __init__(self, path):
        self.path = path
        self._cache = {}

    def font(self, size):
        size = int(round(size))
        if size not in self._cache:
            self._cache[size] = ImageFont.truetype(self.path, size)
        return self._cache[size]

    def mask(self, w, h, text, x, y, size, anchor="mm", tracking=0.0, stroke=0, xscale=1.0):
        """Anti-aliased coverage (h, w) of a line of text. (x, y) is the anchor
        point; anchor as Pillow's two-letter codes (horizontal l/m/r, vertical
        a/m/s/d). tracking is extra space between letters in pixels; stroke
        thickens every outline by that many pixels (a fraction is drawn at 4x
        and box-filtered down); xscale widens the glyphs horizontally."""
        q = 1 if float(stroke).is_integer() else 4
        font = self.font(size * q)
        widths = [font.getlength(ch) for ch in text]
        total = sum(widths) + tracking * q * max(len(text) - 1, 0)
        pad = int(size * 2 + 8 + stroke * 2) * q
        lw = int(np.ceil(total / q)) * q + 2 * pad
        lh = int(size * 3) * q + 2 * pad
        img = Image.new("L", (lw, lh), 0)
        draw = ImageDraw.Draw(img)
        base_y = lh / 2
        cx = pad
        for ch, cw in zip(text, widths):
            draw.text((cx, base_y), ch, font=font, fill=255, anchor="l" + anchor[1],
                      stroke_width=int(round(stroke * q)), stroke_fill=255)
            cx += cw + tracking * q
        if q > 1:
            img = Image.fromarray(np.asarray(img, np.float32).reshape(lh // q, q, lw // q, q).mean(axis=(1, 3)))
            total, pad, lw, lh, base_y = total / q, pad // q, lw // q, lh // q, base_y / q
        if xscale != 1.0:
            img = img.resize((int(round(lw * xscale)), lh), Image.LANCZOS)
            total *= xscale
            left = pad * xscale
        else:
            left = pad
        m = np.asarray(img, np.float32) / 255.0
        if anchor[0] == "l":
            ox = x - left
        elif anchor[0] == "r":
            ox = x - left - total
        else:
            ox = x - left - total / 2
        oy = y - base_y
        return paste_mask(m, w, h, ox, oy)


def paste_mask(m, w, h, ox, oy):
    """Place mask m at a sub-pixel offset into a (h, w) array."""
    from scipy.ndimage import shift

    ix, iy = int(np.floor(ox)), int(np.floor(oy))
    fx, fy = ox - ix, oy - iy
    if fx or fy:
        m = np.pad(m, ((0, 1), (0, 1)))
        m = np.clip(shift(m, (fy, fx), order=1, mode="constant"), 0.0, 1.0)
    out = np.zeros((h, w), np.float32)
    mh, mw = m.shape
    x0, y0 = max(ix, 0), max(iy, 0)
    x1, y1 = min(ix + mw, w), min(iy + mh, h)
    if x1 > x0 and y1 > y0:
        out[y0:y1, x0:x1] = m[y0 - iy:y1 - iy, x0 - ix:x1 - ix]
    return out


# PNG output ---------------------------------------------------------------

def save_rgba(path, rgba8):
    # Pillow writes no time or text chunks unless asked, so the bytes are stable;
    # the format is explicit because one file name has no extension
    Image.fromarray(rgba8, "RGBA").save(path, format="PNG", optimize=True)


def save_palette(path, rgba8, floyd=None):
    """256-colour palette PNG through pngquant: with a tRNS chunk when any pixel
    is not opaque, without one for an opaque image."""
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.png")
        Image.fromarray(rgba8, "RGBA").save(src, compress_level=1)
        args = ["pngquant", "--speed", "1", "--strip", "--force", "--output", path]
        if floyd is not None:
            args.append("--floyd=%g" % floyd)
        subprocess.run(args + ["256", "--", src], check=True)
