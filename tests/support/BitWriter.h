#pragma once

// Packs fields least significant bit first, the bit order of IT compressed
// sample blocks, so tests can spell a block out field by field.

#include <cstdint>
#include <vector>

namespace testfiles {

class BitWriter {
public:
    BitWriter& Put(std::uint32_t value, unsigned width) {
        for (unsigned i = 0; i < width; ++i) {
            if (m_bit == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1)
                m_bytes.back() = static_cast<std::uint8_t>(m_bytes.back() | (1u << m_bit));
            m_bit = (m_bit + 1) % 8;
        }
        return *this;
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    unsigned m_bit = 0;
};

// A compressed block coding `deltas` at the widest width (9 bits for 8-bit
// data, 17 for 16-bit), where each field is a delta with its top bit clear.
inline std::vector<std::uint8_t> WidestWidthBlock(const std::vector<int>& deltas, unsigned bits) {
    BitWriter w;
    const unsigned width = bits + 1;
    const std::uint32_t mask = (1u << bits) - 1;
    for (const int d : deltas)
        w.Put(static_cast<std::uint32_t>(d) & mask, width);
    return w.Bytes();
}

// The block with its 16-bit little-endian byte count in front.
inline std::vector<std::uint8_t> Counted(const std::vector<std::uint8_t>& block) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(block.size()),
                                  static_cast<std::uint8_t>(block.size() >> 8)};
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

} // namespace testfiles
