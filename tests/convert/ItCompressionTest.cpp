// IT 2.14/2.15 block decoding on hand-made blocks: the worked examples, each
// kind of width change, wrapping, and damaged blocks that must end quietly
// without reading or writing outside their bounds.

#include "ItCompression.h"
#include "BitWriter.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace testfiles;

namespace {

struct ItCase {
    const char* name;
    unsigned bits;
    bool it215;
    Bytes block;
    std::size_t frames;
    std::vector<int> expected; // 16-bit output values
    std::size_t decoded;       // values taken from the stream; the rest silent
};

class ItBlockTest : public testing::TestWithParam<ItCase> {};

// Each case runs mono and as one channel of a stereo pair: the other
// channel's slots and the bytes after the block's values stay untouched.
TEST_P(ItBlockTest, Decodes) {
    const auto& c = GetParam();
    for (const std::size_t stride : {2u, 4u}) {
        SCOPED_TRACE(stride == 2 ? "mono" : "stereo");
        Bytes out((c.frames + 1) * stride, 0xAA);
        EXPECT_EQ(DecodeItBlock(c.block, c.bits, c.it215, c.frames, out.data(), stride), c.decoded);
        std::vector<int> values;
        for (std::size_t i = 0; i < c.frames; ++i)
            values.push_back(static_cast<std::int16_t>(Get16(out, i * stride)));
        EXPECT_EQ(values, c.expected);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const bool written = i < c.frames * stride && i % stride < 2;
            if (!written) {
                ASSERT_EQ(out[i], 0xAA) << "byte " << i << " written";
            }
        }
    }
}

BitWriter Bits() {
    return BitWriter();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ItBlockTest,
    testing::Values(
        // The worked examples: width 9 -> 3, deltas 0, +1, +2, -1.
        ItCase{"Example8Bit214", 8, false, {0x02, 0x11, 0x1D}, 4, {0, 256, 768, 512}, 4},
        ItCase{"Example8Bit215", 8, true, {0x02, 0x11, 0x1D}, 4, {0, 256, 1024, 1536}, 4},
        // Width 17 -> 12, deltas +1000, -2000.
        ItCase{"Example16Bit214",
               16,
               false,
               {0x0B, 0x00, 0xD1, 0x07, 0x06, 0x01},
               2,
               {1000, -1000},
               2},
        ItCase{"Example16Bit215", 16, true, {0x0B, 0x00, 0xD1, 0x07, 0x06, 0x01}, 2, {1000, 0}, 2},
        // Width 9 -> 8; at 8, raw 127 lies in the window 124..131: code 3,
        // width 4; at 4, 5 is a delta and 15 is -1.
        ItCase{"Width8Window",
               8,
               false,
               Bits().Put(0x107, 9).Put(127, 8).Put(5, 4).Put(15, 4).Bytes(),
               2,
               {5 * 256, 4 * 256},
               2},
        // Just outside the window: 123 and 132 (-124) are deltas.
        ItCase{"Width8OutsideWindow",
               8,
               false,
               Bits().Put(0x107, 9).Put(123, 8).Put(132, 8).Bytes(),
               2,
               {123 * 256, -1 * 256},
               2},
        // At width 3, 4 escapes; code 5 gives 6, which is >= 3, so width 7.
        ItCase{"EscapeSkipsCurrentWidth",
               8,
               false,
               Bits().Put(0x102, 9).Put(4, 3).Put(5, 3).Put(10, 7).Put(127, 7).Bytes(),
               2,
               {10 * 256, 9 * 256},
               2},
        // Width 1 codes only 0; its escape with code 0 selects width 2.
        ItCase{"Width1",
               8,
               false,
               Bits().Put(0x100, 9).Put(0, 1).Put(1, 1).Put(0, 3).Put(1, 2).Bytes(),
               2,
               {0, 256},
               2},
        // The running value wraps at 8 bits: 127 + 1 = -128.
        ItCase{"Wraps8Bit", 8, false, Bits().Put(127, 9).Put(1, 9).Bytes(), 2, {32512, -32768}, 2},
        // 16-bit: width 17 -> 16; at 16 the window is 0x7FF8..0x8007; code
        // 2 gives width 3.
        ItCase{"Width16Window",
               16,
               false,
               Bits().Put(0x1000F, 17).Put(0x7FFA, 16).Put(3, 3).Bytes(),
               1,
               {3},
               1},
        // At widths 1-6 a 16-bit escape reads 4 bits: width 6 -> 16.
        ItCase{"Escape16BitCode",
               16,
               false,
               Bits().Put(0x10005, 17).Put(32, 6).Put(14, 4).Put(0x8008, 16).Bytes(),
               1,
               {-32760},
               1},
        ItCase{"Wraps16Bit",
               16,
               false,
               Bits().Put(0x7FFF, 17).Put(1, 17).Bytes(),
               2,
               {32767, -32768},
               2},
        // The block holds more than asked for: only `frames` values come out.
        ItCase{"StopsAtFrames", 8, false, {0x02, 0x11, 0x1D}, 2, {0, 256}, 2},
        // Damage: the bits run out after two values; the rest is silence.
        ItCase{"EndsEarly", 8, false, {0x02, 0x11}, 4, {0, 256, 0, 0}, 2},
        // A width change to 10 bits (8-bit data) or 18 (16-bit) ends the block.
        ItCase{"BadWidth8Bit",
               8,
               false,
               Bits().Put(5, 9).Put(0x109, 9).Put(3, 9).Bytes(),
               3,
               {1280, 0, 0},
               1},
        ItCase{
            "BadWidth16Bit", 16, false, Bits().Put(0x10011, 17).Put(3, 17).Bytes(), 2, {0, 0}, 0},
        ItCase{"EmptyBlock", 8, false, {}, 3, {0, 0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The decoder sees only its block: bytes after it, even if they lie in the
// same buffer, are never read.
TEST(ItBlock, ReadsOnlyItsBlock) {
    const Bytes buffer{0x02, 0x11, 0x1D};
    Bytes out(8, 0xAA);
    EXPECT_EQ(DecodeItBlock(std::span(buffer.data(), 2), 8, false, 4, out.data(), 2), 2u);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 1, 0, 0, 0, 0}));
}

// A full block codes 32 KiB of output: 16384 values of 16-bit data.
TEST(ItBlock, FullBlocksHoldTheirFrameCount) {
    EXPECT_EQ(ItBlockFrames(8), 32768u);
    EXPECT_EQ(ItBlockFrames(16), 16384u);
    std::vector<int> deltas(ItBlockFrames(16), 1);
    const Bytes block = WidestWidthBlock(deltas, 16);
    Bytes out(2 * deltas.size());
    ASSERT_EQ(DecodeItBlock(block, 16, false, deltas.size(), out.data(), 2), deltas.size());
    EXPECT_EQ(Get16(out, 0), 1u);
    EXPECT_EQ(Get16(out, out.size() - 2), 16384u);
}

} // namespace
