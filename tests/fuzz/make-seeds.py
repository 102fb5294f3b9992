#!/usr/bin/env python3
"""Writes the small hand-made seed inputs of the fuzzer into seeds/.

Each seed is one kind of source the converter must handle: plain, odd,
compressed, stereo, pointed-to data, or a header that is almost right."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "seeds")


def its(flags=1, cvt=1, c5=8363, data=b"", length=0, pointer=0, loop=(0, 0), name=b""):
    h = bytearray(80)
    h[0:4] = b"IMPS"
    h[17] = 64
    h[18] = flags
    h[19] = 64
    h[20:20 + len(name)] = name
    h[46] = cvt
    struct.pack_into("<IIIIIII", h, 48, length, loop[0], loop[1], c5, 0, 0, pointer)
    return bytes(h) + data


def st3(c2=8363, data=b"", flags=0, length=0, memseg=0, magic=b"SCRS", typ=1, pack=0):
    h = bytearray(80)
    h[0] = typ
    h[13] = (memseg >> 16) & 0xFF
    struct.pack_into("<H", h, 14, memseg & 0xFFFF)
    struct.pack_into("<I", h, 16, length)
    h[30] = pack
    h[31] = flags
    struct.pack_into("<I", h, 32, c2)
    h[76:80] = magic
    return bytes(h) + data


ramp = bytes((i * 7 + 3) & 0xFF for i in range(64))
seeds = {
    "its8-signed": its(data=ramp),
    "its8-unsigned": its(cvt=0, data=ramp),
    "its16-odd": its(flags=3, c5=14901, data=ramp + b"\x01"),
    "its-header-only": its(),
    "its-short": its()[:79],
    "its-rate-zero": its(c5=0, data=ramp[:8]),
    "both-magics": its(data=ramp[:8])[:76] + b"SCRS" + ramp[:8],
    "its-length-pointer": its(length=16, pointer=96, data=bytes(16) + ramp, loop=(2, 12), flags=0x11,
                              name=b"Kick drum \x82"),
    "its-delta": its(cvt=5, data=ramp),
    "its16-bigendian": its(flags=3, cvt=3, data=ramp),
    "its-stereo": its(flags=5, length=32, data=ramp),
    "its-adpcm": its(cvt=0xFF, length=32, data=bytes(range(16)) + ramp[:16]),
    # The worked examples of the block compression: 8-bit, then 16-bit.
    "its-it214-8": its(flags=9, length=4, data=bytes([3, 0, 2, 0x11, 0x1D])),
    "its-it215-8": its(flags=9, cvt=5, length=4, data=bytes([3, 0, 2, 0x11, 0x1D])),
    "its-it214-16": its(flags=11, length=2, data=bytes([6, 0, 0x0B, 0, 0xD1, 7, 6, 1])),
    "its-compressed-truncated": its(flags=9, length=100, data=bytes([200, 0, 2, 0x11])),
    "st3-plain": st3(data=ramp),
    "st3-16-stereo": st3(flags=6, length=8, data=ramp[:32]),
    "st3-memseg": st3(memseg=6, length=8, data=bytes(16) + ramp[:8]),
    "st3-scri-pcm": st3(magic=b"SCRI", data=ramp[:8]),
    "st3-scri-adlib": st3(magic=b"SCRI", typ=2, data=ramp[:8]),
    "st3-adpcm": st3(pack=4, length=16, data=bytes(range(16)) + ramp[:8]),
}

# Containers: whole modules and instruments whose sample headers point at
# their data.
def it_module(samples, claimed=None):
    """samples: list of (80-byte IMPS header, data); pointers are filled in."""
    n = len(samples)
    out = bytearray(0xC0)
    out[0:4] = b"IMPM"
    struct.pack_into("<H", out, 0x24, n if claimed is None else claimed)
    table = len(out)
    out += bytes(4 * n)
    heads = []
    for i, (h, _) in enumerate(samples):
        heads.append(len(out))
        struct.pack_into("<I", out, table + 4 * i, len(out))
        out += h[:80]
    for at, (_, data) in zip(heads, samples):
        struct.pack_into("<I", out, at + 0x48, len(out))
        out += data
    return bytes(out)


def impi(name=b"", keys=(), fadeout=0, envelope=(), sustain=None):
    """An IT 2.x instrument header; keys: (first, last, sample, shift) runs;
    envelope: (tick, level) points, held at point `sustain`."""
    out = bytearray(554)
    out[0:4] = b"IMPI"
    struct.pack_into("<H", out, 0x14, fadeout)
    out[0x18] = 128
    out[0x19] = 0xA0
    out[0x20:0x20 + len(name)] = name
    for first, last, sample, shift in keys:
        for k in range(first, last + 1):
            out[0x40 + 2 * k] = k + shift
            out[0x41 + 2 * k] = sample
    if envelope:
        out[0x130] = 0x05 if sustain is not None else 0x01
        out[0x131] = len(envelope)
        out[0x134] = out[0x135] = sustain or 0
        for i, (tick, level) in enumerate(envelope):
            out[0x136 + 3 * i] = level
            struct.pack_into("<H", out, 0x137 + 3 * i, tick)
    return bytes(out)


def it_module_instruments(instruments, samples):
    """An IT module in instrument mode: the instrument headers, then the
    samples as it_module lays them out."""
    out = bytearray(0xC0)
    out[0:4] = b"IMPM"
    struct.pack_into("<HH", out, 0x22, len(instruments), len(samples))
    struct.pack_into("<HHH", out, 0x28, 0x214, 0x214, 4)
    out[0x33] = 125
    table = len(out)
    out += bytes(4 * (len(instruments) + len(samples)))
    for i, h in enumerate(instruments):
        struct.pack_into("<I", out, table + 4 * i, len(out))
        out += h
    heads = []
    for i, (h, _) in enumerate(samples):
        heads.append(len(out))
        struct.pack_into("<I", out, table + 4 * (len(instruments) + i), len(out))
        out += h[:80]
    for at, (_, data) in zip(heads, samples):
        struct.pack_into("<I", out, at + 0x48, len(out))
        out += data
    return bytes(out)


def iti(samples):
    out = bytearray(554)
    out[0:4] = b"IMPI"
    out[0x1E] = len(samples)
    for h, _ in samples:
        out += h[:80]
    for i, (_, data) in enumerate(samples):
        struct.pack_into("<I", out, 554 + 80 * i + 0x48, len(out))
        out += data
    return bytes(out)


def s3m_module(samples, ffi=2):
    """samples: list of (80-byte SCRS header, data)."""
    n = len(samples)
    out = bytearray(0x60)
    out[0x1D] = 16
    struct.pack_into("<HH", out, 0x22, n, 0)
    struct.pack_into("<H", out, 0x2A, ffi)
    out[44:48] = b"SCRM"
    table = len(out)
    out += bytes(2 * n)
    heads = []
    for i, (h, _) in enumerate(samples):
        out += bytes(-len(out) % 16)
        heads.append(len(out))
        struct.pack_into("<H", out, table + 2 * i, len(out) // 16)
        out += h[:80]
    for at, (_, data) in zip(heads, samples):
        out += bytes(-len(out) % 16)
        para = len(out) // 16
        out[at + 13] = para >> 16
        struct.pack_into("<H", out, at + 14, para & 0xFFFF)
        out += data
    return bytes(out)


def head(sample):
    return sample[:80]


seeds.update({
    "it-module": it_module([
        (head(its(length=64, name=b"Kick")), ramp),
        (head(its(flags=0, length=0)), b""),
        (head(its(flags=0x0D, length=4)), bytes([3, 0, 2, 0x11, 0x1D, 3, 0, 2, 0x11, 0x1D])),
        (head(its(flags=3, length=32, name=b"a/b:c\x82")), ramp),
    ]),
    # "Lead" plays "Low" an octave up below C-5 and "High", looped, from
    # C-5 on; "Empty" plays nothing.
    "it-module-instruments": it_module_instruments(
        [impi(b"Lead", [(0, 59, 1, 12), (60, 119, 2, 0)], fadeout=8,
              envelope=[(0, 64), (10, 48), (30, 0)], sustain=1),
         impi(b"Empty")],
        [(head(its(length=64, name=b"Low")), ramp),
         (head(its(flags=0x11, length=32, loop=(8, 32), name=b"High")), ramp[:32])]),
    "it-module-lying-count": it_module([(head(its(length=8)), ramp[:8])], claimed=0xFFFF),
    "it-module-pointer-past-end": it_module([(head(its(length=8)), b"")]),
    "s3m-module-unsigned": s3m_module([
        (head(st3(length=64)), ramp),
        (head(st3(typ=2)), b""),
        (head(st3(typ=0)), b""),
        (head(st3(flags=6, length=8)), ramp[:32]),
    ]),
    "s3m-module-signed": s3m_module([(head(st3(length=64)), ramp)], ffi=1),
    "iti-instrument": iti([
        (head(its(length=64, name=b"One")), ramp),
        (head(its(flags=3, length=16, name=b"Two")), ramp[:32]),
        (head(its(flags=0)), b""),
    ]),
})


# FastTracker 2 and ProTracker-family containers.
def xm_sample(data, typ=0, length=None, loop=(0, 0), finetune=0, relnote=0, name=b"", packing=0):
    h = bytearray(40)
    struct.pack_into("<III", h, 0, len(data) if length is None else length, loop[0], loop[1])
    h[12] = 64
    h[13] = finetune & 0xFF
    h[14] = typ
    h[16] = relnote & 0xFF
    h[17] = packing
    h[18:18 + len(name)] = name
    return bytes(h), data


def xm_module(instruments, version=0x0104):
    """instruments: list of (header size, [xm_sample(...)])."""
    out = bytearray(60 + 276)
    out[0:17] = b"Extended Module: "
    out[37] = 0x1A
    struct.pack_into("<HIHHHHHHHH", out, 58, version, 276, 1, 0, 4, 1, len(instruments), 0, 6, 125)
    # Up to version 1.03: the instruments, then the patterns, then all data.
    old = version <= 0x0103
    pattern = (struct.pack("<IBBH", 8, 0, 63, 4) if version <= 0x0102
               else struct.pack("<IBHH", 9, 0, 64, 4)) + b"\x80" * 4
    if not old:
        out += pattern
    for size, samples in instruments:
        h = bytearray(size)
        struct.pack_into("<I", h, 0, size)
        struct.pack_into("<H", h, 27, len(samples))
        if size >= 33:
            struct.pack_into("<I", h, 29, 40)
        out += h
        out += b"".join(sh for sh, _ in samples)
        if not old:
            out += b"".join(d for _, d in samples)
    if old:
        out += pattern
        out += b"".join(d for _, samples in instruments for _, d in samples)
    return bytes(out)


def xi(samples):
    out = bytearray(298)
    out[0:21] = b"Extended Instrument: "
    out[43] = 0x1A
    struct.pack_into("<H", out, 64, 0x0102)
    struct.pack_into("<H", out, 296, len(samples))
    out += b"".join(sh for sh, _ in samples)
    out += b"".join(d for _, d in samples)
    return bytes(out)


def mod(samples, signature=b"M.K.", channels=4, order=0):
    """samples: list of (data, finetune, loop start words, loop words); 15 without a signature."""
    slots = 31 if signature else 15
    out = bytearray(1084 if signature else 600)
    out[0:5] = b"Built"
    for i, (data, finetune, loop_start, loop_words) in enumerate(samples[:slots]):
        r = 20 + 30 * i
        out[r:r + 4] = b"smp%d" % (i % 10)
        struct.pack_into(">HBBHH", out, r + 22, len(data) // 2, finetune, 64, loop_start, loop_words)
    song = 20 + 30 * slots
    out[song] = 1
    out[song + 2] = order
    if signature:
        out[1080:1084] = signature
    out += bytes(256 * channels * (order + 1))
    out += b"".join(data for data, *_ in samples)
    return bytes(out)


seeds.update({
    "xm-module": xm_module([
        (263, [xm_sample(ramp[:16], typ=1, loop=(2, 8), finetune=-44, relnote=-21, name=b"Lead"),
               xm_sample(b""),
               xm_sample(ramp[:32], typ=0x12, loop=(4, 16))]),
        (29, []),
        (243, [xm_sample(ramp[:16], typ=0x20, name=b"Stereo"),
               xm_sample(bytes(range(16)) + ramp[:4], length=8, packing=0xAD)]),
    ]),
    "xm-module-old-layout": xm_module([(263, [xm_sample(ramp[:8])])], version=0x0102),
    "xm-module-length-past-end": xm_module([(263, [xm_sample(ramp[:8], length=0x7FFFFFFF),
                                                    xm_sample(ramp[:8])])]),
    "xi-instrument": xi([xm_sample(b""), xm_sample(ramp[:16], typ=0x10, name=b"Low")]),
    "mod-module": mod([(ramp[:16], 0x08, 1, 4), (b"", 0, 0, 1), (ramp[:8], 0x07, 0, 1)]),
    "mod-flt8": mod([(ramp[:8], 0, 0, 0)], signature=b"FLT8", channels=8, order=2),
    "mod-15-samples": mod([(ramp[:8], 0, 2, 2)], signature=b"", order=0),
    "mod-length-past-end": mod([(ramp[:8], 0, 0, 0)])[:-4],
})

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
print(f"wrote {len(seeds)} seeds to {OUT}")
