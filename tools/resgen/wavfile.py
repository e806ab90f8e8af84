"""Minimal RIFF/WAVE PCM writer and reader. The writer emits only the fmt and
data chunks, so the output depends on nothing but the samples."""

import struct

import numpy as np

_PCM_GUID = bytes.fromhex("0100000000001000800000aa00389b71")


def write(path, samples, rate, bits, extensible=False):
    """samples: float array (frames, channels) in [-1, 1)."""
    samples = np.atleast_2d(np.asarray(samples, np.float64).T).T
    frames, channels = samples.shape
    full = float(2 ** (bits - 1))
    q = np.clip(np.rint(samples * full), -full, full - 1).astype(np.int64)
    if bits == 16:
        data = q.astype("<i2").tobytes()
    elif bits == 24:
        u = (q & 0xFFFFFF).astype("<u4").tobytes()
        data = b"".join(u[i:i + 3] for i in range(0, len(u), 4))
    else:
        raise ValueError(bits)
    block = channels * bits // 8
    if extensible:
        mask = 0x4 if channels == 1 else 0x3
        fmt = struct.pack("<HHIIHHHHI16s", 0xFFFE, channels, rate, rate * block, block, bits,
                          22, bits, mask, _PCM_GUID)
    else:
        fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    pad = b"\0" if len(data) % 2 else b""
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"data" + struct.pack("<I", len(data)) + data + pad)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def read(path):
    """Returns (samples (frames, channels) float64, rate, bits, extensible)."""
    b = open(path, "rb").read()
    assert b[:4] == b"RIFF" and b[8:12] == b"WAVE"
    i, fmt, data = 12, None, None
    while i + 8 <= len(b):
        tag, n = b[i:i + 4], struct.unpack("<I", b[i + 4:i + 8])[0]
        if tag == b"fmt ":
            fmt = b[i + 8:i + 8 + n]
        elif tag == b"data":
            data = b[i + 8:i + 8 + n]
        i += 8 + n + (n & 1)
    tag, channels, rate, _, block, bits = struct.unpack("<HHIIHH", fmt[:16])
    raw = np.frombuffer(data, np.uint8).reshape(-1, block // channels)
    if bits == 24:
        v = raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16)
        v = np.where(v >= 1 << 23, v - (1 << 24), v)
    else:
        v = raw.view("<i2").reshape(-1).astype(np.int32)
    return v.reshape(-1, channels) / float(2 ** (bits - 1)), rate, bits, tag == 0xFFFE
