#pragma once

#include <cstddef>
#include <cstdint>

// Widens 8-bit samples to 16-bit little-endian ones: the 8-bit value in the
// high byte, zero in the low byte. `flip` is 0x80 for unsigned sources (their
// silence is 0x80) and 0 for signed ones. Input and output must not overlap;
// written as a plain byte loop so that the compiler vectorises it.
inline void Widen8To16(const std::uint8_t* __restrict in, std::size_t count,
                       std::uint8_t* __restrict out, std::uint8_t flip) {
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = 0;
        out[2 * i + 1] = static_cast<std::uint8_t>(in[i] ^ flip);
    }
}

// Turns unsigned 16-bit little-endian samples into signed ones in place by
// flipping the top bit of each high byte. An odd last byte is a low byte and
// stays as it is.
inline void FlipHighBytes(std::uint8_t* data, std::size_t bytes) {
    for (std::size_t i = 1; i < bytes; i += 2)
        data[i] ^= 0x80;
}
