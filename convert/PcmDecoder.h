#pragma once

#include "SampleInfo.h"

#include <cstddef>
#include <cstdint>

// Turns the uncompressed stored values of one channel (plain, delta or byte
// delta) into 16-bit little-endian output values. The running sum of the delta
// encodings is kept between calls, so a channel may be decoded in steps;
// Reset() starts the next channel from 0.
class PcmDecoder {
public:
    explicit PcmDecoder(const SampleInfo& info);

    void Reset() { m_last = 0; }
    // Stored bytes per value: 1 for 8-bit data, 2 for 16-bit data.
    std::size_t ValueBytes() const { return m_bits / 8; }
    // Decodes `count` values from `in` (count * ValueBytes() bytes); each
    // output value takes 2 bytes, and successive ones lie `stride` bytes apart
    // (2 for mono, 4 for one channel of interleaved stereo).
    void Decode(const std::uint8_t* in, std::size_t count, std::uint8_t* out, std::size_t stride);

private:
    unsigned m_bits;
    SampleEncoding m_encoding;
    std::uint8_t m_flip; // 0x80 turns an unsigned value's top byte into a signed one
    bool m_bigEndian;
    std::uint16_t m_last = 0; // running sum: a 16-bit value, or an 8-bit one in the low byte
};
