"""The editor's layout: base bounds (x, y, w, h) of every control in the
967 x 440 window, the film strips and frame sizes they draw, and where each
knob's pointer sits for a value. The background is drawn at twice these
coordinates."""

import math

BASE_W, BASE_H = 967, 440

# name: (bounds, strip, frame size in the strip, size the frame is drawn at)
KNOBS = {
    "bias": ((740, 127, 78, 77), "Bias_x129.png", (156, 155), (78, 77)),
    "comp": ((740, 245, 78, 77), "Comp_x129.png", (156, 155), (78, 77)),
    "crosstalk": ((862, 191, 45, 60), "Crosswalk_x129.png", (101, 114), (50, 57)),
    "lpf": ((147, 245, 78, 77), "LowPass_x129.png", (156, 155), (78, 77)),
    "hpf": ((147, 127, 78, 77), "HighPass_x129.png", (156, 155), (78, 77)),
    "input": ((272, 172, 83, 83), "Input_129.png", (167, 166), (83, 83)),
    "output": ((614, 172, 83, 83), "Output_129.png", (167, 166), (83, 83)),
}

# name: (bounds, image)
BUTTONS = {
    "save": ((492, 405, 20, 20), "SAVE_21x21.png"),
    "delete": ((560, 405, 20, 20), "DEL_21x21.png"),
    "previous": ((425, 405, 20, 20), "BACK_21x21png"),
    "next": ((450, 405, 20, 20), "FWD_21x21.png"),
    "typeA": ((237, 335, 82, 39), "TypeA.png"),
    "typeB": ((320, 335, 82, 39), "TypeB.png"),
    "typeC": ((402, 335, 82, 39), "TypeC.png"),
    "typeD": ((485, 335, 82, 39), "TypeD.png"),
    "typeE": ((567, 335, 82, 39), "TypeE.png"),
    "typeF": ((650, 335, 82, 39), "TypeF.png"),
    "gainlock": ((294, 275, 36, 19), "Switch.png"),
    "speed": ((859, 341, 51, 26), "Speed.png"),
    "power": ((-3, 302, 103, 103), "Power.png"),
}

PRESET_BOX = (225, 405, 200, 20)
OVERSAMPLING_BOX = (740, 405, 70, 25)
METER = (395, 117, 176, 200)
METER_STRIPS = [((0, 0, 176, 95), "VU1_x76.png"), ((0, 105, 176, 95), "VU2_x76.png")]

# Knob ranges and how a value picks a frame: linear in the value, or, for
# the two filters, skewed so that the given centre lands on the middle frame.
RANGES = {
    "bias": (0.0, 0.5, None),
    "comp": (0.0, 10.0, None),
    "crosstalk": (0.0, 1.0, None),
    "lpf": (20.0, 20000.0, 5000.0),
    "hpf": (20.0, 20000.0, 1000.0),
    "input": (-24.0, 24.0, None),
    "output": (-24.0, 24.0, None),
}


def knob_position(name, value):
    """Proportion 0..1 of the knob's travel at which the value is shown."""
    lo, hi, centre = RANGES[name]
    p = (value - lo) / (hi - lo)
    if centre is not None:
        p = p ** (math.log(0.5) / math.log((centre - lo) / (hi - lo)))
    return p


def knob_frame(name, value):
    return int(math.ceil(knob_position(name, value) * 128.0 - 1e-9))


def knob_angle(name, value):
    """Pointer angle in radians, clockwise from straight up."""
    return math.radians(-135.0 + 270.0 * knob_position(name, value))


def knob_centre(name, centre_in_frame):
    (x, y, _, _), _, (fw, fh), (dw, dh) = KNOBS[name]
    return x + centre_in_frame[0] * dw / fw, y + centre_in_frame[1] * dh / fh
