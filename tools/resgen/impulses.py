"""Tape-machine impulse responses, synthesised from target magnitude responses.

Each response is described by a few physical traits of a tape machine at one
tape speed: the head bump (a low-frequency resonance whose frequency grows in
proportion to the tape speed, followed by a smaller dip and ripple), the
low-frequency roll-off below it, the high-frequency loss (gap and spacing loss,
stronger the slower the tape runs) and a gentle mid-band character of the
machine. The magnitude is turned into a minimum-phase response through the real
cepstrum, cut to the file's length with a short fade, and written as PCM.
"""

import numpy as np

from . import wavfile

N_FFT = 1 << 18

# Per machine: head-bump frequency factor, bump height (dB) and width (octaves),
# high-frequency corner factor, low-pass resonance, mid-band peaks (Hz, dB, oct).
MACHINES = {
    "A": dict(bump_scale=1.00, bump_db=2.0, bump_bw=1.0, hf_scale=1.00, hf_q=0.62,
              mids=[(180, 0.8, 1.6), (2800, -0.5, 1.2), (9000, 0.6, 1.0)]),
    "B": dict(bump_scale=0.90, bump_db=1.4, bump_bw=0.9, hf_scale=1.12, hf_q=0.58,
              mids=[(90, 0.3, 1.0), (1500, 0.25, 1.5), (5500, -0.7, 1.5)]),
    "C": dict(bump_scale=1.10, bump_db=2.6, bump_bw=1.1, hf_scale=0.95, hf_q=0.70,
              mids=[(600, -0.4, 2.0), (3500, 0.7, 1.3)]),
    "D": dict(bump_scale=1.20, bump_db=3.0, bump_bw=1.2, hf_scale=0.85, hf_q=0.75,
              mids=[(250, -1.0, 1.5), (1800, 1.4, 1.1)]),
    "E": dict(bump_scale=1.00, bump_db=2.2, bump_bw=1.0, hf_scale=1.15, hf_q=0.60,
              mids=[(70, 1.2, 1.5), (1200, -0.6, 1.4), (12000, 0.5, 1.0)]),
    "F": dict(bump_scale=1.15, bump_db=3.2, bump_bw=1.0, hf_scale=0.90, hf_q=0.80,
              mids=[(900, 1.0, 1.8), (6000, -0.8, 1.3)]),
    # an aligned reference machine: bump and tape losses only
    "ref": dict(bump_scale=1.05, bump_db=1.8, bump_bw=1.0, hf_scale=1.05, hf_q=0.68, mids=[]),
}

# Tape speed (ips): high-frequency corner (Hz) and spacing loss (dB per kHz).
SPEEDS = {3.75: (9000.0, 0.25), 7.5: (13500.0, 0.15), 15: (19000.0, 0.06), 30: (24000.0, 0.03)}

# Gain at 1 kHz of the two responses that the model loads without normalising,
# chosen so that the whole machine (pre-gain, hysteresis, post-gain, response)
# comes out near unity for moderate levels: the chain in front of the
# convolution gives about 0.51 for type A at speed 0 and about 2.2 for type B at
# speed 1.
UNNORMALISED_GAIN = {"typeA_75_ir.wav": 1.9, "studerA812_gain1_2.wav": 0.45}

# Loudest sample allowed in any file.
PEAK_LIMIT = 0.89

# file name, rate, channels, frames, bits, extensible, machine, speed (ips),
# variant tweaks, how the tape-machine model loads it (type, speed index,
# stereo, trim, max frames, normalise) or None when no model uses it.
FILES = [
    ("analysis.wav", 44100, 2, 16396, 24, False, "ref", 15, {}, None),
    ("B77 3_75_96.wav", 96000, 2, 35692, 24, False, "F", 3.75, {}, (5, 1, True, True, 10, True)),
    ("B77 7_5 _96.wav", 96000, 2, 31795, 24, False, "F", 7.5, {}, (5, 0, True, False, 10, True)),
    ("STUDER_A80_7.5 ips_1.wav", 44100, 2, 26460, 24, False, "C", 7.5,
     dict(bump_db=2.9, hf_scale=1.04), None),
    ("STUDER_A80_30 ips_1.wav", 44100, 2, 26460, 24, False, "C", 30, {}, None),
    ("Studer_A80_IR_7_5.wav", 44100, 1, 15165, 24, False, "C", 7.5, {}, (2, 0, True, True, 2, True)),
    ("Studer_A80_IR_15a.wav", 44100, 1, 14314, 24, False, "C", 15, {}, (2, 1, False, True, 2, True)),
    ("studerA812_gain1_2.wav", 44100, 2, 689, 24, False, "B", 15, {}, (1, 1, False, True, 0, False)),
    ("studerA812_gain4_2.wav", 44100, 2, 736, 24, False, "B", 7.5, {}, (1, 0, False, True, 0, True)),
    ("Teac_3_34_ips_2.wav", 44100, 2, 173, 24, False, "D", 3.75, {}, (3, 0, True, True, 0, True)),
    ("Teac_7_12_ips_2.wav", 44100, 2, 178, 24, False, "D", 7.5, {}, (3, 1, True, True, 0, True)),
    ("telefunken_m10 0_dc.wav", 44100, 2, 21736, 24, False, "E", 15,
     dict(bump_db=1.9, mids=[(1200, -0.3, 1.4)]), None),
    ("telefunken_m10 7_dc.wav", 44100, 2, 20606, 24, False, "E", 15,
     dict(bump_db=1.9, hf_scale=0.86, mids=[(1200, -0.3, 1.4)]), None),
    ("telefunken_m20 6_dc_96 30ips.wav", 44100, 2, 21784, 24, False, "E", 30, {}, (4, 1, False, True, 2, True)),
    ("telefunken_m20 6_dc_96.wav", 44100, 2, 21736, 24, False, "E", 15, {}, (4, 0, False, True, 2, True)),
    ("typeA_15_ir.wav", 96000, 1, 1024, 16, True, "A", 15, {}, (0, 1, True, True, 0, True)),
    ("typeA_75_ir.wav", 96000, 1, 1024, 16, True, "A", 7.5, {}, (0, 0, True, False, 0, False)),
]

# The right channel of a stereo response: a slightly different head (azimuth,
# gap) gives a nearby but not equal response.
RIGHT = dict(bump_freq=1.025, bump_db=-0.3, hf=0.97, mid=0.85)


def _peak(f, f0, db, bw):
    """Bell in log frequency, bw = width at half height in octaves."""
    s = bw / 2.3548
    return db * np.exp(-0.5 * (np.log2(np.maximum(f, 1e-3) / f0) / s) ** 2)


def _lp2_db(f, fc, q):
    x = f / fc
    return -10 * np.log10((1 - x * x) ** 2 + (x / q) ** 2)


def _hp2_db(f, fc, q):
    x = np.maximum(f, 1e-6) / fc
    return 10 * np.log10(x ** 4 / ((1 - x * x) ** 2 + (x / q) ** 2))


def traits(machine, ips, tweaks, right=False):
    m = dict(MACHINES[machine])
    m.update(tweaks)
    fc, spacing = SPEEDS[ips]
    t = dict(
        bump_f=3.3 * ips * m["bump_scale"],
        bump_db=m["bump_db"],
        bump_bw=m["bump_bw"],
        hf_fc=fc * m["hf_scale"],
        hf_q=m["hf_q"],
        spacing=spacing,
        mids=list(m["mids"]),
    )
    if right:
        t["bump_f"] *= RIGHT["bump_freq"]
        t["bump_db"] += RIGHT["bump_db"]
        t["hf_fc"] *= RIGHT["hf"]
        t["mids"] = [(f, g * RIGHT["mid"], b) for f, g, b in t["mids"]]
    return t


def target_db(f, t):
    fb = t["bump_f"]
    db = _hp2_db(f, 0.42 * fb, 0.75)
    db += _peak(f, fb, t["bump_db"], t["bump_bw"])
    db += _peak(f, 2.1 * fb, -0.45 * t["bump_db"], 0.8)
    db += _peak(f, 3.5 * fb, 0.2 * t["bump_db"], 0.6)
    db += _lp2_db(f, t["hf_fc"], t["hf_q"])
    db -= t["spacing"] * f / 1000.0
    for f0, g, bw in t["mids"]:
        db += _peak(f, f0, g, bw)
    return db


def minimum_phase(mag):
    """Minimum-phase impulse response (length N_FFT) for a magnitude sampled
    on the rfft grid, through the folded real cepstrum."""
    logm = np.log(np.maximum(mag, 1e-6))
    cep = np.fft.irfft(logm, N_FFT)
    fold = np.zeros(N_FFT)
    fold[0] = cep[0]
    fold[1:N_FFT // 2] = 2 * cep[1:N_FFT // 2]
    fold[N_FFT // 2] = cep[N_FFT // 2]
    return np.fft.irfft(np.exp(np.fft.rfft(fold)), N_FFT)


def response(h, rate, freqs):
    """Complex frequency response of h at the given frequencies (exact DFT)."""
    n = np.arange(len(h))
    return np.array([np.dot(h, np.exp(-2j * np.pi * f * n / rate)) for f in freqs])


def design(machine, ips, tweaks, rate, frames, right=False):
    f = np.fft.rfftfreq(N_FFT, 1.0 / rate)
    h = minimum_phase(10 ** (target_db(f, traits(machine, ips, tweaks, right)) / 20))[:frames].copy()
    # a half-Hann fade over the last part so short files end in silence
    # without a step; long ones have decayed long before it
    fade = max(8, frames // 4)
    h[-fade:] *= 0.5 * (1 + np.cos(np.pi * (np.arange(fade) + 1) / fade))
    return h


def build(name, rate, channels, frames, machine, ips, tweaks):
    chans = [design(machine, ips, tweaks, rate, frames, right=(c == 1)) for c in range(channels)]
    x = np.stack(chans, axis=1)
    g1k = abs(response(x[:, 0], rate, [1000.0])[0])
    if name in UNNORMALISED_GAIN:
        x *= UNNORMALISED_GAIN[name] / g1k
    else:
        x /= g1k
    peak = np.max(np.abs(x))
    if peak > PEAK_LIMIT:
        if name in UNNORMALISED_GAIN:
            raise ValueError("%s: the requested gain clips (peak %.3f)" % (name, peak))
        x *= PEAK_LIMIT / peak
    return x


def loaded(samples, stereo, trim, max_frames, normalise):
    """What the tape-machine model's convolution ends up with (at the file's
    rate): the first max_frames frames, one channel unless stereo, leading and
    trailing samples under -80 dB trimmed, scaled to an energy of 1/64 when
    normalised (the framework's convention)."""
    x = samples[: max_frames or len(samples), : 2 if stereo else 1]
    if trim:
        above = np.abs(x) >= 10 ** (-80 / 20)
        idx = np.nonzero(above.any(axis=1))[0]
        x = x[idx[0]: idx[-1] + 1] if len(idx) else x[:1] * 0
    if normalise:
        e = np.max(np.sum(x * x, axis=0))
        if e >= 1e-8:
            x = x * (0.125 / np.sqrt(e))
    return x


def write_all(outdir):
    import os

    for name, rate, ch, frames, bits, ext, machine, ips, tweaks, _ in FILES:
        x = build(name, rate, ch, frames, machine, ips, tweaks)
        wavfile.write(os.path.join(outdir, name), x, rate, bits, extensible=ext)
