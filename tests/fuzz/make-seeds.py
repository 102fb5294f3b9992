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

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
print(f"wrote {len(seeds)} seeds to {OUT}")
