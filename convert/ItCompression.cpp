#include "ItCompression.h"

#include <type_traits>

namespace {

// The bits of a block, least significant bit of each byte first; a field's
// first bit becomes its lowest.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes)
        : m_next(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    // False, with nothing taken, when fewer than `width` bits are left.
    bool Read(unsigned width, std::uint32_t& value) {
        if (m_count < width) {
            while (m_count <= 56 && m_next != m_end) {
                m_bits |= std::uint64_t{*m_next++} << m_count;
                m_count += 8;
            }
            if (m_count < width)
                return false;
        }
        value = static_cast<std::uint32_t>(m_bits & ((std::uint64_t{1} << width) - 1));
        m_bits >>= width;
        m_count -= width;
        return true;
    }

private:
    const std::uint8_t* m_next;
    const std::uint8_t* m_end;
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
};

// The widths of the 8-bit and the 16-bit variant. Widths 1-6 escape to a
// width change with one value and a short code after it; widths from 7 up to
// below the widest reserve a window of values around 2^(w-1) as codes; the
// widest width marks a change with its top bit.
template <unsigned Bits> struct Params;
template <> struct Params<8> {
    using Value = std::uint8_t;
    static constexpr unsigned kWidest = 9;
    static constexpr unsigned kCodeBits = 3; // after an escape at widths 1-6
    static constexpr std::uint32_t kHalfWindow = 4;
};
template <> struct Params<16> {
    using Value = std::uint16_t;
    static constexpr unsigned kWidest = 17;
    static constexpr unsigned kCodeBits = 4;
    static constexpr std::uint32_t kHalfWindow = 8;
};

// Code c selects width c + 1, skipping the current width, which needs no code.
unsigned ChangedWidth(unsigned width, std::uint32_t code) {
    const unsigned next = code + 1;
    return next >= width ? next + 1 : next;
}

template <unsigned Bits>
std::size_t DecodeBlock(std::span<const std::uint8_t> block, bool it215, std::size_t frames,
                        std::uint8_t* out, std::size_t stride) {
    using P = Params<Bits>;
    using Value = typename P::Value;
    BitReader reader(block);
    unsigned width = P::kWidest;
    Value once = 0, twice = 0; // the first and the second integral
    std::size_t done = 0;
    while (done < frames && width <= P::kWidest) {
        std::uint32_t v;
        if (!reader.Read(width, v))
            break;
        const std::uint32_t top = std::uint32_t{1} << (width - 1);
        if (width <= 6) {
            if (v == top) {
                std::uint32_t code;
                if (!reader.Read(P::kCodeBits, code))
                    break;
                width = ChangedWidth(width, code);
                continue;
            }
        } else if (width < P::kWidest) {
            // Unsigned arithmetic: values below the window wrap far above it.
            const std::uint32_t code = v - (top - P::kHalfWindow);
            if (code < 2 * P::kHalfWindow) {
                width = ChangedWidth(width, code);
                continue;
            }
        } else if (v & top) {
            // Anything above the widest width is damage; the loop ends on it.
            width = (v & ~top) + 1;
            continue;
        }
        // A delta: sign-extended from `width` bits, taken modulo 2^Bits. At the
        // widest width the top bit is clear, and the low Bits bits are the
        // value itself.
        const std::uint32_t delta = (width < P::kWidest && (v & top)) ? v - 2 * top : v;
        once = static_cast<Value>(once + delta);
        twice = static_cast<Value>(twice + once);
        const Value sample = it215 ? twice : once;
        std::uint8_t* const at = out + done * stride;
        if constexpr (Bits == 8) {
            at[0] = 0;
            at[1] = sample;
        } else {
            at[0] = static_cast<std::uint8_t>(sample);
            at[1] = static_cast<std::uint8_t>(sample >> 8);
        }
        ++done;
    }
    for (std::size_t i = done; i < frames; ++i) {
        out[i * stride] = 0;
        out[i * stride + 1] = 0;
    }
    return done;
}

} // namespace

std::size_t DecodeItBlock(std::span<const std::uint8_t> block, unsigned bits, bool it215,
                          std::size_t frames, std::uint8_t* out, std::size_t stride) {
    return bits == 16 ? DecodeBlock<16>(block, it215, frames, out, stride)
                      : DecodeBlock<8>(block, it215, frames, out, stride);
}
