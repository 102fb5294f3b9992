/*
 * Turns stored 8- or 16-bit values into 16-bit output by writing each value's low and high byte
 * `stride` bytes apart. Decode chooses a path by value width and then by encoding. The two delta
 * paths keep their running sum in m_last between calls.
 */
#include "PcmDecoder.h"

PcmDecoder::PcmDecoder(const SampleInfo& info)
    : m_bits(info.bits), m_encoding(info.encoding), m_flip(info.isSigned ? 0x00 : 0x80),
      m_bigEndian(info.bigEndian) {}

void PcmDecoder::Decode(const std::uint8_t* in, std::size_t count, std::uint8_t* out,
                        std::size_t stride) {
    const auto put = [out, stride](std::size_t i, std::uint8_t low, std::uint8_t high) {
        out[i * stride] = low;
        out[i * stride + 1] = high;
    };
    // `lo` and `hi` are the indexes of the low and high byte within a stored pair.
    const unsigned lo = m_bigEndian ? 1 : 0;
    const unsigned hi = 1 - lo;

    if (m_bits == 8) {
        if (m_encoding == SampleEncoding::Delta) {
            auto sum = static_cast<std::uint8_t>(m_last);
            for (std::size_t i = 0; i < count; ++i) {
                sum = static_cast<std::uint8_t>(sum + in[i]);
                // An 8-bit value becomes the high byte over a zero low byte, so 0x7F becomes
                // 0x7F00.
                put(i, 0, sum);
            }
            m_last = sum;
        } else {
            for (std::size_t i = 0; i < count; ++i)
                put(i, 0, static_cast<std::uint8_t>(in[i] ^ m_flip));
        }
        return;
    }

    switch (m_encoding) {
    case SampleEncoding::Delta: {
        std::uint16_t sum = m_last;
        for (std::size_t i = 0; i < count; ++i) {
            // For example, big-endian bytes 01 02 give 0x0102.
            const auto delta = static_cast<std::uint16_t>(in[2 * i + lo] | (in[2 * i + hi] << 8));
            sum = static_cast<std::uint16_t>(sum + delta);
            put(i, static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8));
        }
        m_last = sum;
        break;
    }
    case SampleEncoding::ByteDelta: {
        // The differences run over every byte; each summed pair is one value,
        // low byte first.
        auto sum = static_cast<std::uint8_t>(m_last);
        for (std::size_t i = 0; i < count; ++i) {
            // For example, with m_last at 0, the bytes 05 01 give low 0x05 and sum 0x06, so the
            // value is 0x0605.
            const auto low = static_cast<std::uint8_t>(sum + in[2 * i]);
            sum = static_cast<std::uint8_t>(low + in[2 * i + 1]);
            put(i, low, sum);
        }
        m_last = sum;
        break;
    }
    default:
        for (std::size_t i = 0; i < count; ++i)
            put(i, in[2 * i + lo], static_cast<std::uint8_t>(in[2 * i + hi] ^ m_flip));
        break;
    }
}
