// The format decision on header bytes alone: magics, their order, rates and
// the size limits of a WAVE file.

#include "SampleInfo.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace testfiles;

namespace {

struct MagicCase {
    const char* name;
    Bytes head;
    ConvertStatus status;
    SampleFormat format;
};

Bytes WithBytes(Bytes b, std::size_t at, const char* text) {
    std::memcpy(b.data() + at, text, std::strlen(text) + (std::strlen(text) < 4 ? 1 : 0));
    return b;
}

class MagicTest : public testing::TestWithParam<MagicCase> {};

TEST_P(MagicTest, DecidesByContent) {
    const auto& c = GetParam();
    SampleInfo info;
    ASSERT_EQ(ReadSampleInfo(c.head, c.head.size(), info), c.status);
    if (c.status == ConvertStatus::Ok) {
        EXPECT_EQ(info.format, c.format);
    }
}

const Bytes kBlank(80, 0);
const Bytes kIts = ItsFile(0, 1, 8363, {});
const Bytes kSt3 = St3File(8363, {});

INSTANTIATE_TEST_SUITE_P(
    Cases, MagicTest,
    testing::Values(
        MagicCase{"Imps", kIts, ConvertStatus::Ok, SampleFormat::ImpulseTracker},
        MagicCase{"Scrs", kSt3, ConvertStatus::Ok, SampleFormat::ScreamTracker3},
        // A header with both magics is read as Impulse Tracker, which is tested first.
        MagicCase{"BothMagics", WithBytes(kIts, 76, "SCRS"), ConvertStatus::Ok,
                  SampleFormat::ImpulseTracker},
        MagicCase{"LowerCaseImps", WithBytes(kBlank, 0, "imps"), ConvertStatus::InvalidFormat, {}},
        MagicCase{"LowerCaseScrs", WithBytes(kBlank, 76, "scrs"), ConvertStatus::InvalidFormat, {}},
        // "IMP" and a zero byte: the zero ends the text, so it is no magic.
        MagicCase{"ImpZero", WithBytes(kBlank, 0, "IMP"), ConvertStatus::InvalidFormat, {}},
        MagicCase{"ScrsAtZero", WithBytes(kBlank, 0, "SCRS"), ConvertStatus::InvalidFormat, {}},
        MagicCase{"ImpsAt76", WithBytes(kBlank, 76, "IMPS"), ConvertStatus::InvalidFormat, {}},
        MagicCase{"AllZero", kBlank, ConvertStatus::InvalidFormat, {}},
        // Shorter than a header: never decided from leftovers.
        MagicCase{
            "ShortImps", Bytes(kIts.begin(), kIts.begin() + 79), ConvertStatus::InvalidFormat, {}},
        MagicCase{"Empty", Bytes{}, ConvertStatus::InvalidFormat, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LayoutCase {
    const char* name;
    Bytes head;
    std::uint64_t fileSize;
    ConvertStatus status;
    std::uint32_t rate;
    std::uint32_t byteRate;
    std::uint64_t outputBytes;
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, RatesAndSizes) {
    const auto& c = GetParam();
    SampleInfo info;
    ASSERT_EQ(ReadSampleInfo(c.head, c.fileSize, info), c.status);
    if (c.status != ConvertStatus::Ok)
        return;
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.ByteRate(), c.byteRate);
    EXPECT_EQ(info.outputBytes, c.outputBytes);
    EXPECT_EQ(info.dataBytes, c.fileSize - 80);
}

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTest,
    testing::Values(
        LayoutCase{"Its8", ItsFile(0x01, 1, 44100, {}), 80 + 10, ConvertStatus::Ok, 44100, 88200,
                   20},
        // The C5 speed is frames per second for 16-bit samples too: not halved.
        LayoutCase{"Its16", ItsFile(0x03, 1, 44100, {}), 80 + 1000, ConvertStatus::Ok, 44100, 88200,
                   1000},
        LayoutCase{"Its16OddRate", ItsFile(0x03, 1, 14901, {}), 80 + 4, ConvertStatus::Ok, 14901,
                   29802, 4},
        LayoutCase{"Its16OddData", ItsFile(0x03, 1, 8000, {}), 80 + 1001, ConvertStatus::Ok, 8000,
                   16000, 1001},
        LayoutCase{"St3", St3File(44100, {}), 80 + 5, ConvertStatus::Ok, 44100, 88200, 10},
        // A rate of 0 would give a WAVE file that players refuse.
        LayoutCase{"ZeroRate", ItsFile(0x01, 1, 0, {}), 81, ConvertStatus::Ok, 8363, 16726, 2},
        LayoutCase{"HeaderOnly", ItsFile(0x01, 1, 8363, {}), 80, ConvertStatus::Ok, 8363, 16726, 0},
        LayoutCase{"HighestRate", ItsFile(0x01, 1, 0x7FFFFFFF, {}), 81, ConvertStatus::Ok,
                   0x7FFFFFFF, 0xFFFFFFFE, 2},
        // The byte rate would not fit its 32-bit field.
        LayoutCase{"RateTooHigh", ItsFile(0x01, 1, 0x80000000, {}), 81,
                   ConvertStatus::UnsupportedRate, 0, 0, 0},
        // The largest outputs whose RIFF size (output + 36) still fits 32 bits.
        LayoutCase{"Largest8Bit", ItsFile(0x01, 1, 8363, {}), 80 + (kMax32 - 36) / 2,
                   ConvertStatus::Ok, 8363, 16726, (kMax32 - 36) / 2 * 2},
        LayoutCase{"TooLarge8Bit", ItsFile(0x01, 1, 8363, {}), 80 + (kMax32 - 36) / 2 + 1,
                   ConvertStatus::SampleTooLarge, 0, 0, 0},
        LayoutCase{"Largest16Bit", ItsFile(0x03, 1, 8363, {}), 80 + kMax32 - 36, ConvertStatus::Ok,
                   8363, 16726, kMax32 - 36},
        LayoutCase{"TooLarge16Bit", ItsFile(0x03, 1, 8363, {}), 80 + kMax32 - 35,
                   ConvertStatus::SampleTooLarge, 0, 0, 0},
        LayoutCase{"Huge", St3File(8363, {}), std::uint64_t{1} << 40, ConvertStatus::SampleTooLarge,
                   0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A Scream Tracker header's own 16-bit and stereo bits are read; its data
// stays unsigned.
TEST(SampleInfo, St3ReadsItsOwnFlags) {
    Bytes head = St3File(22050, {});
    head[31] = 0x06;
    SampleInfo info;
    ASSERT_EQ(ReadSampleInfo(head, 100, info), ConvertStatus::Ok);
    EXPECT_EQ(info.bits, 16u);
    EXPECT_FALSE(info.isSigned);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.frames, 5u);
    EXPECT_EQ(info.ByteRate(), 22050u * 4);
}

} // namespace
