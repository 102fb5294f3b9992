// The code page 437 table behind sample names: every byte gives one well-formed
// UTF-8 character, no two bytes the same one, and known bytes the known ones.

#include "Cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Decodes one UTF-8 sequence of 1-3 bytes, or returns -1 if it is malformed.
long DecodeOne(const std::vector<std::uint8_t>& s) {
    if (s.size() == 1 && s[0] < 0x80)
        return s[0];
    if (s.size() == 2 && (s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
        const long c = ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
        return c >= 0x80 ? c : -1;
    }
    if (s.size() == 3 && (s[0] & 0xF0) == 0xE0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
        const long c = ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        return c >= 0x800 ? c : -1;
    }
    return -1;
}

long CodePointOf(std::uint8_t byte) {
    std::uint8_t out[kUtf8BytesPerCp437] = {};
    const std::size_t n = Cp437ToUtf8(std::span(&byte, 1), out);
    return DecodeOne(std::vector<std::uint8_t>(out, out + n));
}

TEST(Cp437, EveryByteIsOneDistinctCharacter) {
    std::set<long> seen;
    for (unsigned b = 0; b < 256; ++b) {
        const long c = CodePointOf(static_cast<std::uint8_t>(b));
        ASSERT_GE(c, 0) << "byte " << b;
        EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " repeats U+" << std::hex << c;
    }
}

TEST(Cp437, KnownCharacters) {
    const std::pair<std::uint8_t, long> known[] = {
        {'A', 'A'},     {' ', ' '},     {0x01, 0x263A}, {0x0E, 0x266B}, {0x7F, 0x2302},
        {0x80, 0x00C7}, {0x82, 0x00E9}, {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xC5, 0x253C},
        {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
    for (const auto& [byte, code] : known)
        EXPECT_EQ(CodePointOf(byte), code) << "byte " << int{byte};
}

} // namespace
