#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// 4-bit ADPCM of 8-bit samples: a table of 16 signed steps, then one byte per
// two values, low nibble first. Each nibble picks a step that is added to a
// running 8-bit value (wrapping), which starts at 0. The running value is kept
// between calls, so the data may be decoded in steps.
class Adpcm4Decoder {
public:
    static constexpr std::size_t kTableBytes = 16;

    explicit Adpcm4Decoder(std::span<const std::uint8_t, kTableBytes> table);

    // Decodes `count` values from the (count + 1) / 2 bytes at `in` to mono
    // 16-bit little-endian output. Every call but the last must ask for an
    // even count, since a byte holds two values.
    void Decode(const std::uint8_t* in, std::size_t count, std::uint8_t* out);

private:
    std::array<std::uint8_t, kTableBytes> m_table;
    std::uint8_t m_value = 0;
};
