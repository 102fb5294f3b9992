#pragma once

#include "LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The 80-byte header of a Scream Tracker 3 sample file (.st3/.s3i), the same
// record as an instrument inside an .s3m module.
struct St3Header {
    // Bits of `flags`.
    static constexpr std::uint8_t kLoop = 0x01;
    static constexpr std::uint8_t kStereo = 0x02;
    static constexpr std::uint8_t k16Bit = 0x04;
    // Values of `type` and `pack`.
    static constexpr std::uint8_t kTypeSample = 1;
    static constexpr std::uint8_t kPackNone = 0;
    static constexpr std::uint8_t kPackAdpcm4 = 4;

    std::uint8_t type;                     // 0x00 1 = PCM sample, 2..7 = AdLib
    std::array<char, 12> dosFileName;      // 0x01 8.3 name
    std::array<std::uint8_t, 3> memSeg;    // 0x0D data offset / 16: high byte, then low word
    LeU32 length;                          // 0x10 frames
    LeU32 loopBegin;                       // 0x14 frame
    LeU32 loopEnd;                         // 0x18 frame after the loop
    std::uint8_t volume;                   // 0x1C 0..64
    std::uint8_t reserved1;                // 0x1D
    std::uint8_t pack;                     // 0x1E 0 = PCM, 4 = 4-bit ADPCM
    std::uint8_t flags;                    // 0x1F bit set, k* above
    LeU32 c2Speed;                         // 0x20 frames per second at C-4
    std::array<std::uint8_t, 4> reserved2; // 0x24
    LeU16 gusAddress;                      // 0x28 in memory only
    LeU16 sbLoopFlags;                     // 0x2A in memory only
    LeU32 lastPosition;                    // 0x2C in memory only
    std::array<char, 28> name;             // 0x30 zero terminated
    FourCC magic;                          // 0x4C "SCRS" (PCM) or "SCRI" (AdLib)
};

static_assert(sizeof(St3Header) == 80);
static_assert(alignof(St3Header) == 1);
static_assert(std::is_trivially_copyable_v<St3Header>);
static_assert(offsetof(St3Header, c2Speed) == 32);
static_assert(offsetof(St3Header, magic) == 76);
