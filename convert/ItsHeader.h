#pragma once

#include "LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The 80-byte header of an Impulse Tracker sample file (.its), the same record
// that describes each sample inside an .it module.
struct ItsHeader {
    // Bits of `flags`.
    static constexpr std::uint8_t kHasSample = 0x01;
    static constexpr std::uint8_t k16Bit = 0x02;
    static constexpr std::uint8_t kStereo = 0x04;
    static constexpr std::uint8_t kCompressed = 0x08;
    static constexpr std::uint8_t kLoop = 0x10;
    static constexpr std::uint8_t kSustainLoop = 0x20;
    static constexpr std::uint8_t kPingPongLoop = 0x40;
    static constexpr std::uint8_t kPingPongSustain = 0x80;
    // Bits of `cvt`.
    static constexpr std::uint8_t kCvtSigned = 0x01;
    static constexpr std::uint8_t kCvtBigEndian = 0x02;
    static constexpr std::uint8_t kCvtDelta = 0x04;
    static constexpr std::uint8_t kCvtByteDelta = 0x08;
    // The whole of `cvt` on 8-bit data: 4-bit ADPCM.
    static constexpr std::uint8_t kCvtAdpcm = 0xFF;

    FourCC magic;                     // 0x00 "IMPS"
    std::array<char, 12> dosFileName; // 0x04 8.3 name, blank or zero padded
    std::uint8_t zero;                // 0x10 terminator of the file name
    std::uint8_t globalVolume;        // 0x11 0..64
    std::uint8_t flags;               // 0x12 bit set, k* above
    std::uint8_t defaultVolume;       // 0x13 0..64
    std::array<char, 26> name;        // 0x14 code page 437, zero terminated
    std::uint8_t cvt;                 // 0x2E storage of the data, kCvt* above
    std::uint8_t defaultPan;          // 0x2F 0..64 in bits 0-6, bit 7 = used
    LeU32 length;                     // 0x30 frames
    LeU32 loopBegin;                  // 0x34 frame
    LeU32 loopEnd;                    // 0x38 frame after the loop
    LeU32 c5Speed;                    // 0x3C frames per second at C-5
    LeU32 sustainLoopBegin;           // 0x40 frame
    LeU32 sustainLoopEnd;             // 0x44 frame after the loop
    LeU32 samplePointer;              // 0x48 byte offset of the data in the file
    std::uint8_t vibratoSpeed;        // 0x4C 0..64
    std::uint8_t vibratoDepth;        // 0x4D 0..32
    std::uint8_t vibratoRate;         // 0x4E 0..255
    std::uint8_t vibratoType;         // 0x4F 0 sine, 1 ramp, 2 square, 3 random
};

static_assert(sizeof(ItsHeader) == 80);
static_assert(alignof(ItsHeader) == 1);
static_assert(std::is_trivially_copyable_v<ItsHeader>);
static_assert(offsetof(ItsHeader, flags) == 18);
static_assert(offsetof(ItsHeader, cvt) == 46);
static_assert(offsetof(ItsHeader, c5Speed) == 60);
static_assert(offsetof(ItsHeader, samplePointer) == 72);
