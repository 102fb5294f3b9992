#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define ORVIK_WIDEN_SSE2 1
#endif

// Widens 8-bit samples to 16-bit little-endian ones: the 8-bit value in the
// high byte, zero in the low byte. `flip` is 0x80 for unsigned sources (their
// silence is 0x80) and 0 for signed ones. Input and output must not overlap.
//
// With SSE2, sixteen samples at a time: interleaving zero bytes below the
// input bytes is exactly the little-endian output. The byte loop finishes the
// rest and serves other hosts.
inline void Widen8To16(const std::uint8_t* __restrict in, std::size_t count,
                       std::uint8_t* __restrict out, std::uint8_t flip) {
    std::size_t i = 0;
#ifdef ORVIK_WIDEN_SSE2
    const __m128i flip16 = _mm_set1_epi8(static_cast<char>(flip));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i x =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), flip16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(zero, x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(zero, x));
    }
#endif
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
