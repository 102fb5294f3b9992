// Uncompressed encodings value by value: signed and unsigned, both byte
// orders, delta and byte delta, and the state they carry between steps.

#include "PcmDecoder.h"
#include "Adpcm4Decoder.h"
#include "TestFiles.h"
#include "Widen.h"

#include <gtest/gtest.h>

using namespace testfiles;

namespace {

SampleInfo Stored(unsigned bits, bool isSigned, bool bigEndian,
                  SampleEncoding encoding = SampleEncoding::Pcm) {
    SampleInfo info;
    info.bits = bits;
    info.isSigned = isSigned;
    info.bigEndian = bigEndian;
    info.encoding = encoding;
    return info;
}

std::vector<std::uint16_t> Values(const Bytes& out, std::size_t stride = 2) {
    std::vector<std::uint16_t> v;
    for (std::size_t i = 0; i + 1 < out.size(); i += stride)
        v.push_back(Get16(out, i));
    return v;
}

struct PcmCase {
    const char* name;
    SampleInfo info;
    Bytes in;
    std::vector<std::uint16_t> expected;
};

class PcmDecoderTest : public testing::TestWithParam<PcmCase> {};

TEST_P(PcmDecoderTest, Decodes) {
    const auto& c = GetParam();
    PcmDecoder decoder(c.info);
    const std::size_t count = c.in.size() / decoder.ValueBytes();
    Bytes out(2 * count, 0xAA);
    decoder.Decode(c.in.data(), count, out.data(), 2);
    EXPECT_EQ(Values(out), c.expected);
}

using E = SampleEncoding;

INSTANTIATE_TEST_SUITE_P(
    Cases, PcmDecoderTest,
    testing::Values(
        PcmCase{"Signed8", Stored(8, true, false), {0x7F, 0x80, 0x00}, {0x7F00, 0x8000, 0x0000}},
        PcmCase{"Unsigned8", Stored(8, false, false), {0x80, 0x00, 0xFF}, {0x0000, 0x8000, 0x7F00}},
        // Sums of 8-bit differences wrap at 8 bits: 3 + 0xFF = 2, 2 + 0x80 = 0x82.
        PcmCase{"Delta8",
                Stored(8, true, false, E::Delta),
                {0x01, 0x02, 0xFF, 0x80},
                {0x0100, 0x0300, 0x0200, 0x8200}},
        // Delta replaces the signed/unsigned reading.
        PcmCase{
            "Delta8Unsigned", Stored(8, false, false, E::Delta), {0x01, 0x02}, {0x0100, 0x0300}},
        PcmCase{"Signed16", Stored(16, true, false), {0x34, 0x12, 0x00, 0x80}, {0x1234, 0x8000}},
        PcmCase{"Unsigned16", Stored(16, false, false), {0x34, 0x12, 0x00, 0x80}, {0x9234, 0x0000}},
        PcmCase{"BigEndian16", Stored(16, true, true), {0x12, 0x34, 0x80, 0x00}, {0x1234, 0x8000}},
        PcmCase{"BigEndianUnsigned16",
                Stored(16, false, true),
                {0x12, 0x34, 0x80, 0x00},
                {0x9234, 0x0000}},
        // 1, then 1 + 0xFFFF = 0, then 0x8000.
        PcmCase{"Delta16",
                Stored(16, true, false, E::Delta),
                {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80},
                {0x0001, 0x0000, 0x8000}},
        PcmCase{"DeltaBigEndian16",
                Stored(16, false, true, E::Delta),
                {0x00, 0x01, 0xFF, 0xFF},
                {0x0001, 0x0000}},
        // Differences over every byte: 0x34, 0x34 + 0xDE = 0x12 -> 0x1234;
        // then 0x13, 0x14 -> 0x1413.
        PcmCase{"ByteDelta16",
                Stored(16, true, false, E::ByteDelta),
                {0x34, 0xDE, 0x01, 0x01},
                {0x1234, 0x1413}}),
    [](const auto& info) { return std::string(info.param.name); });

// Data decoded in steps gives what one call gives: the running sums carry
// over; Reset() starts the next channel from 0. The stride leaves the other
// channel's slots alone.
TEST(PcmDecoder, StepsCarryTheRunningSum) {
    for (const auto encoding : {E::Delta, E::ByteDelta}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        const SampleInfo info = Stored(16, true, false, encoding);
        const Bytes in = Ramp(40);
        PcmDecoder whole(info);
        Bytes once(40);
        whole.Decode(in.data(), 20, once.data(), 2);

        PcmDecoder stepped(info);
        Bytes twice(80, 0xAA);
        stepped.Decode(in.data(), 7, twice.data(), 4);
        stepped.Decode(in.data() + 14, 13, twice.data() + 28, 4);
        EXPECT_EQ(Values(twice, 4), Values(once));
        for (std::size_t i = 2; i < twice.size(); i += 4)
            EXPECT_EQ(Get16(twice, i), 0xAAAA);

        stepped.Reset();
        Bytes again(40);
        stepped.Decode(in.data(), 20, again.data(), 2);
        EXPECT_EQ(again, once);
    }
}

// The in-place flip of unsigned 16-bit data, word-wise with a byte tail:
// every odd byte flips, every even one stays, whatever the length.
TEST(FlipHighBytes, EveryLength) {
    for (std::size_t n = 0; n <= 35; ++n) {
        SCOPED_TRACE(n);
        const Bytes in = Ramp(n);
        Bytes data = in;
        FlipHighBytes(data.data(), data.size());
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(data[i], (i % 2 == 1) ? in[i] ^ 0x80 : in[i]) << i;
    }
}

// Widening in blocks of sixteen with a byte tail: every length around the
// block size, both silences, and no byte written past the output.
TEST(Widen8To16, EveryLength) {
    for (const std::uint8_t flip : {0x00, 0x80}) {
        for (std::size_t n = 0; n <= 50; ++n) {
            SCOPED_TRACE(std::to_string(n) + (flip ? " unsigned" : " signed"));
            const Bytes in = Ramp(n);
            Bytes out(2 * n + 2, 0xEE);
            Widen8To16(in.data(), n, out.data(), flip);
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(out[2 * i], 0) << i;
                EXPECT_EQ(out[2 * i + 1], in[i] ^ flip) << i;
            }
            EXPECT_EQ(out[2 * n], 0xEE);
            EXPECT_EQ(out[2 * n + 1], 0xEE);
        }
    }
}

// Steps 0..7 and -8..-1, so nibble n adds n (n < 8) or n - 16.
constexpr std::array<std::uint8_t, 16> kTable = {0,    1,    2,    3,    4,    5,    6,    7,
                                                 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

struct AdpcmCase {
    const char* name;
    std::array<std::uint8_t, 16> table;
    Bytes in;
    std::size_t count;
    std::vector<std::uint16_t> expected;
};

class Adpcm4Test : public testing::TestWithParam<AdpcmCase> {};

TEST_P(Adpcm4Test, Decodes) {
    const auto& c = GetParam();
    Adpcm4Decoder decoder(c.table);
    Bytes out(2 * c.count);
    decoder.Decode(c.in.data(), c.count, out.data());
    EXPECT_EQ(Values(out), c.expected);
}

constexpr std::array<std::uint8_t, 16> kBigSteps = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F,
                                                    0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};

INSTANTIATE_TEST_SUITE_P(
    Cases, Adpcm4Test,
    testing::Values(
        // Low nibble first: steps 1, 2, 3, -1 give 1, 3, 6, 5.
        AdpcmCase{"LowNibbleFirst", kTable, {0x21, 0xF3}, 4, {0x0100, 0x0300, 0x0600, 0x0500}},
        // An odd count uses only the low nibble of the last byte.
        AdpcmCase{"OddCount", kTable, {0x21, 0xF3}, 3, {0x0100, 0x0300, 0x0600}},
        // The running value wraps at 8 bits: 0x7F, 0xFE, 0x7D.
        AdpcmCase{"Wraps", kBigSteps, {0x00, 0x00}, 3, {0x7F00, 0xFE00, 0x7D00}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Adpcm4, StepsCarryTheRunningValue) {
    const Bytes in = Ramp(10);
    Adpcm4Decoder whole(kTable);
    Bytes once(40);
    whole.Decode(in.data(), 20, once.data());
    Adpcm4Decoder stepped(kTable);
    Bytes twice(40);
    stepped.Decode(in.data(), 6, twice.data());
    stepped.Decode(in.data() + 3, 14, twice.data() + 12);
    EXPECT_EQ(twice, once);
}

} // namespace
