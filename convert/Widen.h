#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Widens 8-bit samples to 16-bit little-endian ones: the 8-bit value in the
// high byte, zero in the low byte. `flip` is 0x80 for unsigned sources (their
// silence is 0x80) and 0 for signed ones. Input and output must not overlap.
//
// On little-endian hosts four samples go at a time through 64-bit words, which
// is fast at any optimisation level (GCC does not vectorise the byte loop at
// -O2); the byte loop finishes the rest and serves other hosts.
inline void Widen8To16(const std::uint8_t* __restrict in, std::size_t count,
                       std::uint8_t* __restrict out, std::uint8_t flip) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint32_t flip4 = flip * 0x01010101u;
        for (; i + 4 <= count; i += 4) {
            std::uint32_t x;
            std::memcpy(&x, in + i, 4);
            // Spread bytes b0 b1 b2 b3 to the odd bytes of a 64-bit word.
            std::uint64_t y = x ^ flip4;
            y = (y | (y << 16)) & 0x0000FFFF0000FFFFull;
            y = (y | (y << 8)) & 0x00FF00FF00FF00FFull;
            y <<= 8;
            std::memcpy(out + 2 * i, &y, 8);
        }
    }
    for (; i < count; ++i) {
        out[2 * i] = 0;
        out[2 * i + 1] = static_cast<std::uint8_t>(in[i] ^ flip);
    }
}

// Turns unsigned 16-bit little-endian samples into signed ones in place by
// flipping the top bit of each high byte (the odd bytes). An odd last byte is
// a low byte and stays as it is. Eight bytes at a time: the mask puts the
// flipped bits where the host's byte order loads the odd bytes.
inline void FlipHighBytes(std::uint8_t* data, std::size_t bytes) {
    constexpr std::uint64_t kMask =
        std::endian::native == std::endian::little ? 0x8000800080008000u : 0x0080008000800080u;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        word ^= kMask;
        std::memcpy(data + i, &word, sizeof word);
    }
    for (i += 1; i < bytes; i += 2)
        data[i] ^= 0x80;
}
