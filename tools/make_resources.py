#!/usr/bin/python3
"""Writes the plug-in's embedded resources into resources/ and the pictures
that resources/README.md shows into docs/.

Run with Debian's Python, which has numpy, scipy, cairo and Pillow:

    /usr/bin/python3 tools/make_resources.py

The output is the same on every run. Parts can be written alone with
--only (font, impulses, knobs, meters, buttons, background, docs)."""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from resgen import buttons, font, impulses, irplot, knobs, meters, panel, raster  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESOURCES = os.path.join(ROOT, "resources")
DOCS = os.path.join(ROOT, "docs")
PARTS = ["font", "impulses", "knobs", "meters", "buttons", "background", "docs"]

# What the preview shows: the controls at their defaults, with some drive,
# compression and a signal on the meters so that every picture is seen.
PREVIEW_KNOBS = {"bias": 0.2, "comp": 3.0, "crosstalk": 0.3, "lpf": 20000.0, "hpf": 20.0,
                 "input": 0.0, "output": 0.0}
PREVIEW_TOGGLES = {"typeA": True, "gainlock": True, "speed": True, "power": True}
PREVIEW_LEVELS = (0.62, 0.55)


def update_readme(table):
    path = os.path.join(RESOURCES, "README.md")
    if not os.path.exists(path):
        return
    text = open(path, encoding="utf-8").read()
    new = re.sub(r"(<!-- impulse-response-table -->\n).*?(<!-- end -->)",
                 lambda m: m.group(1) + table + m.group(2), text, flags=re.S)
    with open(path, "w", encoding="utf-8") as f:
        f.write(new)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--only", default=",".join(PARTS), help="comma-separated parts to write")
    parts = ap.parse_args().only.split(",")
    os.makedirs(RESOURCES, exist_ok=True)
    os.makedirs(DOCS, exist_ok=True)
    face = raster.Typeface(font.install(RESOURCES) if "font" in parts else os.path.join(RESOURCES, font.NAME))
    if "impulses" in parts:
        impulses.write_all(RESOURCES)
    if "knobs" in parts:
        knobs.write_all(RESOURCES, raster.save_palette)
    if "meters" in parts:
        meters.write_all(RESOURCES, face, raster.save_palette)
    if "buttons" in parts:
        buttons.write_all(RESOURCES, face, raster.save_rgba, raster.save_palette)
    if "background" in parts:
        raster.save_palette(os.path.join(RESOURCES, "Tape_Machine_BG.png"), panel.Background(face).render())
    if "docs" in parts:
        panel.preview(RESOURCES, face, os.path.join(DOCS, "panel-preview.png"),
                      PREVIEW_KNOBS, PREVIEW_TOGGLES, PREVIEW_LEVELS)
        irplot.plot(RESOURCES, os.path.join(DOCS, "impulse-responses.png"), face)
        update_readme(irplot.tables(RESOURCES))


if __name__ == "__main__":
    main()
