"""Magnitude responses of the twelve impulse responses that the tape-machine
models use, as a picture and as Markdown tables, computed from the written
files."""

import math
import os

import cairo
import numpy as np

from . import impulses, wavfile

TABLE_FREQS = [30, 60, 100, 1000, 5000, 10000, 16000]
BUTTONS = "ABCDEF"
SPEED_COLOURS = [(0.20, 0.55, 0.90), (0.92, 0.45, 0.15)]


def used_files(resdir):
    """(type, speed, name, ips, samples, rate, load settings) for the twelve models."""
    out = []
    for name, rate, ch, frames, bits, ext, machine, ips, tweaks, use in impulses.FILES:
        if use is None:
            continue
        x, r, _, _ = wavfile.read(os.path.join(resdir, name))
        out.append((use[0], use[1], name, ips, x, r, use[2:]))
    return sorted(out)


def _db(h, rate, freqs):
    return 20 * np.log10(np.maximum(np.abs(impulses.response(h, rate, freqs)), 1e-9))


def _hz(f):
    return "%d Hz" % f if f < 1000 else "%d kHz" % (f // 1000)


def _dbtext(v):
    # no "-0.0"
    return "%+.1f" % (round(float(v), 1) + 0.0)


def _ips(v):
    return {3.75: "3\u00be", 7.5: "7\u00bd"}.get(v, "%g" % v)


def tables(resdir):
    rows = used_files(resdir)
    head = "| model (type, speed) | button | file | tape speed (ips) | gain at 1 kHz | " + \
        " | ".join(_hz(f) for f in TABLE_FREQS if f != 1000) + " |"
    sep = "|" + "---|" * (5 + len(TABLE_FREQS) - 1)
    lines = ["Whole file, left channel, dB relative to 1 kHz:", "", head, sep]
    for t, s, name, ips, x, rate, _ in rows:
        d = _db(x[:, 0], rate, TABLE_FREQS)
        ref = d[TABLE_FREQS.index(1000)]
        cells = [_dbtext(v - ref) for f, v in zip(TABLE_FREQS, d) if f != 1000]
        lines.append("| %d, %d | %s | %s | %s | %s dB | %s |" % (t, s, BUTTONS[t], name, _ips(ips), _dbtext(ref), " | ".join(cells)))
    lines += ["", "As the model loads it (first frames only where it cuts the response, trimmed, "
              "normalised where it normalises; absolute dB at the file's rate):", "",
              "| model | frames used | " + " | ".join(_hz(f) for f in TABLE_FREQS) + " |",
              "|" + "---|" * (2 + len(TABLE_FREQS))]
    for t, s, name, ips, x, rate, (stereo, trim, maxlen, norm) in rows:
        h = impulses.loaded(x, stereo, trim, maxlen, norm)[:, 0]
        d = _db(h, rate, TABLE_FREQS)
        lines.append("| %d, %d | %s | %s |" % (t, s, len(h), " | ".join(_dbtext(v) for v in d)))
    return "\n".join(lines) + "\n"


def plot(resdir, path, typeface):
    rows = used_files(resdir)
    W, H = 1500, 900
    cols = 3
    pw, ph = 460, 360
    ox, oy = 60, 70
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, W, H)
    ctx = cairo.Context(surf)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    texts = []
    fmin, fmax, dbmin, dbmax = 10.0, 40000.0, -24.0, 6.0

    def fx(f, x0):
        return x0 + pw * (math.log10(f) - math.log10(fmin)) / (math.log10(fmax) - math.log10(fmin))

    def fy(db, y0):
        return y0 + ph * (dbmax - np.clip(db, dbmin - 2, dbmax + 2)) / (dbmax - dbmin)

    for t in range(6):
        x0 = ox + (t % cols) * (pw + 20)
        y0 = oy + (t // cols) * (ph + 60)
        ctx.set_source_rgb(0.96, 0.96, 0.96)
        ctx.rectangle(x0, y0, pw, ph)
        ctx.fill()
        ctx.set_line_width(1)
        for f in (20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000):
            ctx.set_source_rgb(0.82, 0.82, 0.82)
            ctx.move_to(fx(f, x0), y0)
            ctx.line_to(fx(f, x0), y0 + ph)
            ctx.stroke()
            if f in (20, 100, 1000, 10000):
                texts.append((("%dk" % (f // 1000)) if f >= 1000 else str(f), fx(f, x0), y0 + ph + 12, 13, "ma"))
        for db in range(-24, 7, 6):
            ctx.set_source_rgb(0.6 if db == 0 else 0.82, 0.6 if db == 0 else 0.82, 0.6 if db == 0 else 0.82)
            ctx.move_to(x0, fy(db, y0))
            ctx.line_to(x0 + pw, fy(db, y0))
            ctx.stroke()
            if t % cols == 0:
                texts.append(("%+d" % db if db else "0", x0 - 8, fy(db, y0), 13, "rm"))
        texts.append(("Type %d (button %s)" % (t, BUTTONS[t]), x0 + 8, y0 + 8, 16, "la"))
        ctx.save()
        ctx.rectangle(x0, y0, pw, ph)
        ctx.clip()
        legend_y = y0 + ph - 44
        for tt, s, name, ips, x, rate, (stereo, trim, maxlen, norm) in rows:
            if tt != t:
                continue
            f = np.geomspace(fmin, min(fmax, rate / 2 * 0.999), 320)
            d = _db(x[:, 0], rate, f)
            d -= _db(x[:, 0], rate, [1000.0])[0]
            col = SPEED_COLOURS[s]
            ctx.set_source_rgb(*col)
            ctx.set_line_width(2.2)
            for i, (ff, dd) in enumerate(zip(f, d)):
                (ctx.line_to if i else ctx.move_to)(fx(ff, x0), fy(dd, y0))
            ctx.stroke()
            label = "speed %d: %s (%s ips)" % (s, name, _ips(ips))
            if maxlen:
                h = impulses.loaded(x, stereo, trim, maxlen, norm)[:, 0]
                dl = _db(h, rate, f) - _db(h, rate, [1000.0])[0]
                ctx.set_dash([6, 4])
                ctx.set_line_width(1.6)
                for i, (ff, dd) in enumerate(zip(f, dl)):
                    (ctx.line_to if i else ctx.move_to)(fx(ff, x0), fy(dd, y0))
                ctx.stroke()
                ctx.set_dash([])
            texts.append((label, x0 + pw * 0.24, legend_y, 12, "la", col))
            legend_y += 17
        ctx.restore()
    texts.append(("Impulse responses of the twelve tape-machine models: magnitude, dB relative to 1 kHz "
                  "(dashed: the first frames that the model keeps)", W / 2, 24, 17, "ma"))
    surf.flush()
    from .raster import Canvas, cairo_to_premul

    c = Canvas(W, H)
    c.px = cairo_to_premul(surf, W, H)
    for item in texts:
        s, x, y, size, anchor = item[:5]
        col = item[5] if len(item) > 5 else (0.15, 0.15, 0.15)
        c.over(col, typeface.mask(W, H, s, x, y, size, anchor=anchor))
    from PIL import Image

    Image.fromarray(c.to_rgba8()[..., :3], "RGB").save(path, optimize=True)
