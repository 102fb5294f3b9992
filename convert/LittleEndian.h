#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// An unsigned little-endian number of N bytes as it lies on disk. It holds
// bytes and converts with shifts, so it has alignment 1 and reads the same on
// any host byte order.
template <std::size_t N> struct LeUInt {
    static_assert(N == 2 || N == 4);
    using Value = std::conditional_t<N == 2, std::uint16_t, std::uint32_t>;

    std::array<std::uint8_t, N> bytes{};

    constexpr Value get() const {
        Value v = 0;
        for (std::size_t i = 0; i < N; ++i)
            v = static_cast<Value>(v | (Value{bytes[i]} << (8 * i)));
        return v;
    }
    constexpr void set(Value v) {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
};

using LeU16 = LeUInt<2>;
using LeU32 = LeUInt<4>;

static_assert(sizeof(LeU16) == 2 && alignof(LeU16) == 1);
static_assert(sizeof(LeU32) == 4 && alignof(LeU32) == 1);

// A four-character code. A magic matches only when all four bytes equal the
// literal exactly, so case differences or a zero byte never match.
using FourCC = std::array<char, 4>;

constexpr bool MagicIs(const FourCC& code, const char (&literal)[5]) {
    for (std::size_t i = 0; i < 4; ++i)
        if (code[i] != literal[i])
            return false;
    return true;
}

constexpr FourCC MakeFourCC(const char (&literal)[5]) {
    return {literal[0], literal[1], literal[2], literal[3]};
}
