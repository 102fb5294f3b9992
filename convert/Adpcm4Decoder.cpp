/*
 * Expands nibble-coded steps into 16-bit samples whose low byte is always zero and whose high byte
 * is the running value.
 */
#include "Adpcm4Decoder.h"

#include <algorithm>

Adpcm4Decoder::Adpcm4Decoder(std::span<const std::uint8_t, kTableBytes> table) {
    std::copy(table.begin(), table.end(), m_table.begin());
}

void Adpcm4Decoder::Decode(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    std::uint8_t value = m_value;
    for (std::size_t i = 0; i < count; ++i) {
        // Even i takes the low nibble of byte i / 2, and odd i takes its high nibble.
        const unsigned nibble = (i & 1) ? in[i / 2] >> 4 : in[i / 2] & 0x0F;
        value = static_cast<std::uint8_t>(value + m_table[nibble]);
        out[2 * i] = 0;
        out[2 * i + 1] = value;
    }
    m_value = value;
}
