// Modules and instruments built byte by byte: what each sample slot gives,
// the names of the files, and what a damaged container still yields.

#include "Container.h"
#include "BitWriter.h"
#include "ContainerConvert.h"
#include "ContainerFiles.h"
#include "ConvertSample.h"
#include "PathText.h"
#include "SampleFileName.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <set>

using namespace testfiles;

namespace {

// ---------------------------------------------------------------- names

struct NameCase {
    // Label shown by SCOPED_TRACE, so a failing row names its case.
    const char* what;
    // The highest number sets the zero-padded width, which is at least two digits: 7 of 120
    // becomes "007", while 1 of 5 becomes "01".
    std::uint32_t number, highest;
    std::string name; // code page 437 bytes
    std::string expected;
};

// Each row runs raw name bytes through SampleFileName and compares the UTF-8 file name. The rows
// cover padding, code page 437 conversion, refused and control characters, trimming, reserved
// device names, and characters an SFZ reader would take for syntax.
TEST(SampleFileName, Table) {
    const NameCase cases[] = {
        {"two digits at least", 1, 5, "Kick", "01 - Kick.wav"},
        {"width of the highest number", 7, 120, "Kick", "007 - Kick.wav"},
        {"wide numbers unpadded", 65535, 65535, "x", "65535 - x.wav"},
        {"no name, no separator", 3, 12, "", "03.wav"},
        {"code page 437 letters", 2, 9, "Caf\x82 \x9B\xE1",
         "02 - Caf\xC3\xA9 \xC2\xA2\xC3\x9F.wav"},
        {"refused characters", 1, 2, "a/b\\c:d*e?f\"g<h>i|j", "01 - a_b_c_d_e_f_g_h_i_j.wav"},
        {"control characters", 1, 2, std::string("a\x01\x0D\x1F\x7Fz"), "01 - a____z.wav"},
        {"trailing dots and blanks go", 1, 2, "drum. . ..", "01 - drum.wav"},
        {"trailing no-break space goes", 1, 2, "drum\xFF", "01 - drum.wav"},
        {"inner dots stay", 1, 2, "v1.2 mix", "01 - v1.2 mix.wav"},
        {"only dots: no name", 4, 9, "...", "04.wav"},
        {"reserved device name", 1, 2, "con", "01 - con_.wav"},
        {"reserved device with port", 1, 2, "LPT1", "01 - LPT1_.wav"},
        {"reserved name before a dot", 1, 2, "Aux.x", "01 - Aux.x_.wav"},
        {"near a device name", 1, 2, "CONS", "01 - CONS.wav"},
        {"COM0 is no device", 1, 2, "COM0", "01 - COM0.wav"},
        // What SFZ readers would take for syntax in `sample=NAME`.
        {"opcode's equals sign", 1, 2, "x-=y", "01 - x-_y.wav"},
        {"variable's dollar", 1, 2, "$bass $", "01 - _bass _.wav"},
        {"directive after the separator", 1, 2, "#define x", "01 - _define x.wav"},
        {"directive inside the name", 1, 2, "a #include b", "01 - a _include b.wav"},
        {"hash without a blank before", 1, 2, "a#define", "01 - a#define.wav"},
        {"hash starting no directive", 1, 2, "#1 #def", "01 - #1 #def.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SampleFileName takes unsigned bytes, so the string's chars are viewed as uint8_t in
        // place. The length comes from c.name.size(), so embedded control bytes count.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.name.data());
        EXPECT_EQ(SampleFileName(c.number, c.highest, std::span(bytes, c.name.size())), c.expected);
    }
}

// The whole file name, number prefix and ".wav" included, must fit kMaxFileNameBytes, and the cut
// must fall between characters.
TEST(SampleFileName, LongNamesStayWithinTheLimitOnWholeCharacters) {
    // 200 letters of two UTF-8 bytes each: cut, never inside a character.
    const std::vector<std::uint8_t> name(200, 0x82);
    // Each input byte becomes a two-byte UTF-8 character, so the 200-byte name would need 400
    // bytes before the cut.
    const std::string file = SampleFileName(1, 2, name);
    EXPECT_LE(file.size(), kMaxFileNameBytes);
    // Ending on a complete character just before ".wav" shows that the cut dropped whole
    // characters and left no lone lead byte.
    ASSERT_TRUE(file.ends_with("\xC3\xA9.wav")) << file;
    EXPECT_TRUE(file.starts_with("01 - \xC3\xA9"));
    // A cut that would leave a trailing blank drops it too.
    std::vector<std::uint8_t> spaced(300, 'a');
    // A single blank deep in a long run of letters; wherever the cut falls, the name must not end
    // on a blank before ".wav".
    spaced[245] = ' ';
    const std::string cut = SampleFileName(1, 2, spaced);
    EXPECT_LE(cut.size(), kMaxFileNameBytes);
    EXPECT_FALSE(cut.ends_with(" .wav")) << cut;
}

// Expected folders are the name without its last extension, with trailing dots and blanks trimmed
// ("x..it" gives "x"). A name of the form mod.NAME gives NAME in either case of the prefix. When
// that leaves nothing usable, or there is no extension, the folder is the whole name plus
// ".samples".
TEST(ContainerFolderName, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"song.it", "song"},
        {"/music/Song.S3M", "Song"},
        {"a.b.iti", "a.b"},
        {"song", "song.samples"},
        {".it", ".it.samples"}, // a hidden file's name has no extension
        // Stems that would leave the folder or change with the platform.
        {"...it", "...it.samples"},
        {"..it", "..it.samples"},
        {". .s3m", ". .s3m.samples"},
        {"x..it", "x"},
        {"x. .iti", "x"},
        {"mod.intro", "intro"},
        {"MOD.Intro", "Intro"},
        {"mod.a.b", "mod.a"},
        {"song.mod", "song"},
        {"mod. ", "mod. .samples"}, // the prefix's name is trimmed like any other
    };
    // Both sides are fs::path, so the comparison is between paths, not raw strings.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ContainerFolderName(in), fs::path(out)) << in;
}

// ---------------------------------------------------------------- cases

struct WrittenFile {
    // UTF-8 file name; it goes through Utf8ToPath before the file is read.
    std::string name;
    unsigned channels;
    std::uint32_t rate;
    std::vector<std::int16_t> pcm; // interleaved
};

// One module or instrument built in memory, with everything ConvertContainer must report for it:
// the files written with their audio, the counts of empty and AdLib slots, the failures by sample
// number, and the missing count.
struct ContainerCase {
    const char* what;
    Bytes file;
    std::vector<WrittenFile> written;
    // Slots that hold no audio. The MOD cases count every unused slot of the 31 or 15 that the
    // format has.
    std::uint32_t empty = 0, adlib = 0;
    // Sample number and status of each sample that could not be written, in the order the result
    // lists them.
    std::vector<std::pair<std::uint32_t, ConvertStatus>> failures{};
    std::uint32_t missing = 0;
};

// Reads WAVE data as little-endian 16-bit values through Get16; size/2 rounds down, so an odd
// trailing byte is dropped.
std::vector<std::int16_t> Pcm(const Bytes& data) {
    std::vector<std::int16_t> pcm(data.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(Get16(data, 2 * i));
    return pcm;
}

// Bytes of no format, the same on every run.
Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::uint32_t x = seed;
    for (auto& b : bytes) {
        // A linear congruential step with a fixed seed, so each seed gives the same bytes on every
        // run.
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat with short
        // periods.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

// XM and MOD modules and XI instruments. Every file is named in.mod by the
// test below, so an XM among them is also an XM named .mod.
void AddXmModCases(std::vector<ContainerCase>& cases) {
    // Absolute 8-bit values; XmDelta8 stores them as deltas, and the expected PCM shows them
    // widened by 256, so 16 becomes 4096.
    const std::vector<int> up{16, 32, 0};
    // Kick's relative note 12 doubles 8363 to 16726. Bass's finetune -44 (in 128ths of a semitone)
    // and relative note -21 give 8363 × 2^(-21.34/12) ≈ 2437, and its 16-bit values pass
    // unchanged.
    cases.push_back(
        {"XM 8- and 16-bit delta, rates from relative note and finetune",
         XmModule({{{{XmDelta8(up), 0, "Kick", 0, 12},
                     {XmDelta16({1000, 2000, -1000, -32768}), 0x10, "Bass", -44, -21}}}}),
         {{"01 - Kick.wav", 1, 16726, {4096, 8192, 0}},
          {"02 - Bass.wav", 1, 2437, {1000, 2000, -1000, -32768}}}});
    {
        // Each channel is delta-coded from 0 on its own, left block then right. The converter
        // interleaves them, so left 1, 2, 3 and right -1, -2, -3 become 256, -256, 512, -512, 768,
        // -768.
        Bytes stereo8 = XmDelta8({1, 2, 3});
        Append(stereo8, XmDelta8({-1, -2, -3}));
        Bytes stereo16 = XmDelta16({100, 200});
        Append(stereo16, XmDelta16({-100, 300}));
        cases.push_back({"XM stereo: left frames, then right, each from 0",
                         XmModule({{{{stereo8, 0x20, "Pad"}, {stereo16, 0x30, "Str"}}}}),
                         {{"01 - Pad.wav", 2, 8363, {256, -256, 512, -512, 768, -768}},
                          {"02 - Str.wav", 2, 8363, {100, -100, 200, 300}}}});
    }
    // Instrument 1 holds A, an empty sample and C; instrument 2 has no samples and a 29-byte
    // header; instrument 3 holds D. The empty sample keeps number 2, so C is 03 and D is 04, and
    // the trailing 1 counts it as empty.
    cases.push_back(
        {"XM numbering: an empty sample keeps its number, an instrument without samples takes none",
         XmModule({{{{XmDelta8({1}), 0, "A"}, {{}, 0, "Empty"}, {XmDelta8({3}), 0, "C"}}},
                   {{}, 29},
                   {{{XmDelta8({4}), 0, "D"}}}}),
         {{"01 - A.wav", 1, 8363, {256}},
          {"03 - C.wav", 1, 8363, {768}},
          {"04 - D.wav", 1, 8363, {1024}}},
         1});
    // Three header sizes in a row; B is found only if each instrument's stated header size is used
    // to reach the next.
    cases.push_back(
        {"XM instrument headers of 243, 33 and 29 bytes",
         XmModule({{{{XmDelta8({1}), 0, "A"}}, 243}, {{}, 33}, {{{XmDelta8({2, 3}), 0, "B"}}, 29}}),
         {{"01 - A.wav", 1, 8363, {256}}, {"02 - B.wav", 1, 8363, {512, 768}}}});
    {
        // Sample 1 claims 100 bytes and the file ends after 3 of them:
        // clipped; sample 2's data would start beyond the end.
        XmSample cut{XmDelta8({1, 2, 3}), 0, "Cut"};
        // Cut claims 100 bytes but only 3 follow, so its data is clipped to 256, 512, 768. Lost's
        // 2 bytes would start past the end, so it fails as SampleOutsideFile.
        cut.length = 100;
        XmSample lost{{}, 0, "Lost"};
        lost.length = 2;
        cases.push_back({"XM sample length past the end",
                         XmModule({{{cut, lost}}}),
                         {{"01 - Cut.wav", 1, 8363, {256, 512, 768}}},
                         0,
                         0,
                         {{2, ConvertStatus::SampleOutsideFile}}});
    }
    // Both versions must yield A and B, each with its own data.
    for (const std::uint16_t version : {0x0102, 0x0103})
        cases.push_back(
            {version == 0x0102 ? "XM 1.02: instruments, patterns, then all data"
                               : "XM 1.03: instruments, patterns, then all data",
             XmModule({{{{XmDelta8({1, 2}), 0, "A"}}}, {{{XmDelta8({3}), 0, "B"}}}}, version),
             {{"01 - A.wav", 1, 8363, {256, 512}}, {"02 - B.wav", 1, 8363, {768}}}});
    // Sample 1 is empty and counted once. The files keep the samples' positions in the XI
    // instrument, and Low's relative note 12 gives 16726.
    cases.push_back({"XI instrument: positions in the instrument",
                     XiInstrument({{{}, 0, "Empty"},
                                   {XmDelta16({-5, 5}), 0x10, "Low", 0, 12},
                                   {XmDelta8({-1}), 0, "High"}}),
                     {{"02 - Low.wav", 1, 16726, {-5, 5}}, {"03 - High.wav", 1, 8363, {-256}}},
                     1});
    // Signed 8-bit bytes widened by 256: 0x01 gives 256 and 0x80 gives -32768.
    const Bytes twoBytes{0x01, 0x80};
    // MOD finetune is in eighths of a semitone: -8 gives 8363 × 2^(-1/12) ≈ 7894 and +7 gives 8363
    // × 2^(7/96) ≈ 8797. With 31 slots and three written, 28 count as empty.
    cases.push_back(
        {"MOD finetunes -8 and +7, an empty slot, signed 8-bit data",
         ModModule({{twoBytes, "Low", 0x08}, {}, {twoBytes, "High", 0x07}, {{0x7F, 0xFF}, "Zero"}},
                   "M.K.", 1024),
         {{"01 - Low.wav", 1, 7894, {256, -32768}},
          {"03 - High.wav", 1, 8797, {256, -32768}},
          {"04 - Zero.wav", 1, 8363, {32512, -256}}},
         28});
    // A module without a signature has 15 slots: two are written and 13 are empty. The colon in
    // each name becomes an underscore.
    cases.push_back(
        {"15-sample Soundtracker module",
         ModModule({{twoBytes, "st-01:kick"}, {}, {{0x10, 0x20}, "st-01:snare"}}, "", 2 * 1024, 1),
         {{"01 - st-01_kick.wav", 1, 8363, {256, -32768}},
          {"03 - st-01_snare.wav", 1, 8363, {4096, 8192}}},
         13});
}

std::vector<ContainerCase> Cases() {
    // Read three ways below: unsigned they give 0, 256, -256 after subtracting 128; signed they
    // give -32768, -32512, 32512.
    const Bytes bytes8{0x80, 0x81, 0x7F};
    // Two little-endian 16-bit values, 0x8000 and 0x0001: unsigned they give 0 and -32767, signed
    // -32768 and 1.
    const Bytes bytes16{0x00, 0x80, 0x01, 0x00};
    // IT compressed, 8-bit stereo: left deltas 1, 2, 3, right -1, -1, -1.
    Bytes stereo = Counted(WidestWidthBlock({1, 2, 3}, 8));
    Append(stereo, Counted(WidestWidthBlock({-1, -1, -1}, 8)));
    const Bytes ramp = Ramp(4);

    std::vector<ContainerCase> cases;
    // In these cases the last argument of S3mModule is 2 for unsigned and 1 for signed samples, as
    // the expected PCM of the two cases shows.
    cases.push_back(
        {"S3M unsigned, 8- and 16-bit",
         S3mModule({{S3mSample(1, 0, 8363, 3, "Kick"), bytes8},
                    {S3mSample(1, 4, 22050, 2, "Bass"), bytes16}},
                   2),
         {{"01 - Kick.wav", 1, 8363, {0, 256, -256}}, {"02 - Bass.wav", 1, 22050, {0, -32767}}}});
    // Kick's rate of 0 is read as 8363.
    cases.push_back({"S3M signed, 8- and 16-bit",
                     S3mModule({{S3mSample(1, 0, 0, 3, "Kick"), bytes8},
                                {S3mSample(1, 4, 22050, 2, "Bass"), bytes16}},
                               1),
                     {{"01 - Kick.wav", 1, 8363, {-32768, -32512, 32512}},
                      {"02 - Bass.wav", 1, 22050, {-32768, 1}}}});
    // Stereo S3M stores all left frames before the right: 0x80, 0x81 then 0x7F, 0x80, interleaved
    // as 0, -256, 256, 0.
    cases.push_back({"S3M stereo, left then right",
                     S3mModule({{S3mSample(1, 2, 8363, 2), {0x80, 0x81, 0x7F, 0x80}}}, 2),
                     {{"01.wav", 2, 8363, {0, -256, 256, 0}}}});
    // Five slots: an empty header, no header, the "FM organ" AdLib slot, a sample of length 0, and
    // Hat. Three count as empty, one as AdLib, and only slot 5 is written, with 0x90 and 0x70
    // becoming 4096 and -4096.
    cases.push_back({"S3M empty slots and an AdLib instrument",
                     S3mModule({{S3mSample(0, 0, 0, 0), {}},
                                {},
                                {S3mSample(2, 0, 8363, 0, "FM organ"), {}},
                                {S3mSample(1, 0, 8363, 0, "no length"), {}},
                                {S3mSample(1, 0, 8363, 2, "Hat"), {0x90, 0x70}}},
                               2),
                     {{"05 - Hat.wav", 1, 8363, {4096, -4096}}},
                     3,
                     1});
    // Compressed deltas accumulate per channel, giving left 1, 3, 6 and right -1, -2, -3, which
    // are widened by 256 and interleaved.
    cases.push_back({"IT stereo compressed, rate 0 read as 8363",
                     ItModule({{ItSample(0x0D, 0x01, 0, 3, "Pad"), stereo}}),
                     {{"01 - Pad.wav", 2, 8363, {256, -256, 768, -512, 1536, -768}}}});
    // Slots that all point at one compressed header (a hostile file's
    // thousands): each gives the same sample, its blocks found once.
    Bytes shared = ItModule({{ItSample(0x0D, 0x01, 0, 3, "Pad"), stereo},
                             {ItSample(0x0D, 0x01, 0, 3, "Pad"), stereo},
                             {ItSample(0x0D, 0x01, 0, 3, "Pad"), stereo}});
    // The 4-byte table entries at 0xC4 and 0xC8 take the first entry's value, so all three slots
    // point at the first header.
    Put32(shared, 0xC4, Get32(shared, 0xC0));
    Put32(shared, 0xC8, Get32(shared, 0xC0));
    // Each slot still writes its own file under its own number.
    cases.push_back({"IT slots sharing one compressed header",
                     shared,
                     {{"01 - Pad.wav", 2, 8363, {256, -256, 768, -512, 1536, -768}},
                      {"02 - Pad.wav", 2, 8363, {256, -256, 768, -512, 1536, -768}},
                      {"03 - Pad.wav", 2, 8363, {256, -256, 768, -512, 1536, -768}}}});
    // The first slot has flag 0, the second length 0, and the third no header; all three count as
    // empty, and only Snare, number 04, is written.
    cases.push_back({"IT empty slots: no flag, no length, no header",
                     ItModule({{ItSample(0x00, 0x01, 8363, 4), ramp},
                               {ItSample(0x01, 0x01, 8363, 0), {}},
                               {},
                               {ItSample(0x03, 0x01, 44100, 2, "Snare"), ramp}}),
                     {{"04 - Snare.wav", 1, 44100, Pcm(ramp)}},
                     3});
    // The same bytes as the S3M case with 0x00 as the second argument read as unsigned.
    cases.push_back({"IT unsigned 8-bit",
                     ItModule({{ItSample(0x01, 0x00, 8363, 3), bytes8}}),
                     {{"01.wav", 1, 8363, {0, 256, -256}}}});
    // Numbers run within the instrument, and the unused sample of length 0 counts as empty.
    cases.push_back(
        {"IT instrument with several samples",
         ItInstrument({{ItSample(0x01, 0x01, 11025, 2, "Low"), {0x01, 0xFF}},
                       {ItSample(0x03, 0x01, 44100, 2, "High"), ramp},
                       {ItSample(0x00, 0x01, 8363, 0, "unused"), {}}}),
         {{"01 - Low.wav", 1, 11025, {256, -256}}, {"02 - High.wav", 1, 44100, Pcm(ramp)}},
         1});
    // The slash, colon and question mark become underscores, and the code page 437 letters become
    // UTF-8.
    cases.push_back({"names with refused characters and code page 437 letters",
                     ItModule({{ItSample(0x01, 0x01, 8363, 1, "AC/DC \x84: \x94l?"), {0x01}}}),
                     {{"01 - AC_DC \xC3\xA4_ \xC3\xB6l_.wav", 1, 8363, {256}}}});
    // Names may repeat because the number prefix keeps the files apart.
    cases.push_back({"two samples with one name",
                     ItModule({{ItSample(0x01, 0x01, 8363, 1, "Snare"), {0x01}},
                               {ItSample(0x01, 0x01, 8363, 1, "Snare"), {0x02}}}),
                     {{"01 - Snare.wav", 1, 8363, {256}}, {"02 - Snare.wav", 1, 8363, {512}}}});
    {
        // The first sample's data pointer lies past the end; the second is
        // still written.
        Bytes file = ItModule({{ItSample(0x01, 0x01, 8363, 2, "Lost"), {0x01, 0x02}},
                               {ItSample(0x01, 0x01, 8363, 1, "Kept"), {0x03}}});
        // Reads the first header's offset from the table and writes an offset 100 bytes past the
        // end of the file, 0x48 bytes into that header.
        Put32(file, Get32(file, 0xC0) + 0x48, static_cast<std::uint32_t>(file.size() + 100));
        cases.push_back({"a data pointer past the end",
                         file,
                         {{"02 - Kept.wav", 1, 8363, {768}}},
                         0,
                         0,
                         {{1, ConvertStatus::SampleOutsideFile}}});
    }
    {
        Bytes file = ItModule(
            {{ItSample(0x01, 0x01, 8363, 1), {0x01}}, {ItSample(0x01, 0x01, 8363, 1), {0x03}}});
        Put32(file, 0xC4, static_cast<std::uint32_t>(file.size() - 40)); // header cut by the end
        // Only the first sample is written; the second fails as SampleOutsideFile while the
        // container as a whole still converts.
        cases.push_back({"a header pointer past the end",
                         file,
                         {{"01.wav", 1, 8363, {256}}},
                         0,
                         0,
                         {{2, ConvertStatus::SampleOutsideFile}}});
    }
    {
        // Sample 2 claims 100 frames, the file holds 3: clipped.
        Bytes file = ItModule({{ItSample(0x01, 0x01, 8363, 1), {0x01}},
                               {ItSample(0x01, 0x01, 8363, 100), {0x01, 0x02, 0x03}}});
        // 100 frames claimed over 3 bytes: the data is clipped to the 3 frames present, with no
        // failure reported.
        cases.push_back({"data cut short by the end",
                         file,
                         {{"01.wav", 1, 8363, {256}}, {"02.wav", 1, 8363, {256, 512, 768}}}});
    }
    {
        // Both table entries name the same header: two files, one each.
        Bytes file = ItModule({{ItSample(0x01, 0x01, 8363, 1, "Twin"), {0x05}}, {}});
        // Only the first slot has a header. Its table entry is copied into the second, so the
        // sample, 0x05 widened to 1280, is written twice.
        Put32(file, 0xC4, Get32(file, 0xC0));
        cases.push_back({"two slots sharing one header",
                         file,
                         {{"01 - Twin.wav", 1, 8363, {1280}}, {"02 - Twin.wav", 1, 8363, {1280}}}});
    }
    {
        Bytes file = ItModule({{ItSample(0x01, 0x80, 8363, 1), {0x01}}});
        // An external sample yields no file and UnsupportedEncoding for sample 1, while the
        // container itself still converts.
        cases.push_back(
            {"an external sample", file, {}, 0, 0, {{1, ConvertStatus::UnsupportedEncoding}}});
    }
    AddXmModCases(cases);
    return cases;
}

// Every case is saved as in.mod whatever its kind, so the reader must tell IT, S3M, XM, XI and MOD
// apart by content. The output folder must hold exactly the expected files, each parsed as WAVE
// with its channels, rate and PCM.
TEST(Container, BuiltCases) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "in.mod", c.file);
        SampleConverter converter;
        const ContainerResult result = ConvertContainer(converter, dir / "in.mod", dir / "out", {});
        ASSERT_EQ(result.status, ConvertStatus::Ok);
        EXPECT_EQ(result.empty, c.empty);
        EXPECT_EQ(result.adlib, c.adlib);
        EXPECT_EQ(result.missing, c.missing);
        std::vector<std::pair<std::uint32_t, ConvertStatus>> failures;
        for (const auto& f : result.failures)
            failures.emplace_back(f.number, f.status);
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(result.written, c.written.size());

        std::set<std::string> expectedNames, names;
        for (const auto& w : c.written) {
            expectedNames.insert(w.name);
            // Names in the table are UTF-8, so they go through Utf8ToPath to find the non-ASCII
            // files.
            const auto bytes = ReadFile(dir / "out" / Utf8ToPath(w.name));
            ASSERT_TRUE(bytes) << w.name << " not written";
            const auto wave = ParseWave(*bytes);
            ASSERT_TRUE(wave);
            EXPECT_EQ(wave->channels, w.channels) << w.name;
            EXPECT_EQ(wave->sampleRate, w.rate) << w.name;
            EXPECT_EQ(Pcm(wave->data), w.pcm) << w.name;
        }
        // The folder may be absent when nothing was written, so it is listed only if it exists.
        // Names go back through PathToUtf8 to compare with the table.
        if (fs::exists(dir / "out"))
            for (const auto& e : fs::directory_iterator(dir / "out"))
                names.insert(PathToUtf8(e.path().filename()));
        EXPECT_EQ(names, expectedNames);
        // Without removeSource the source is kept.
        EXPECT_TRUE(fs::exists(dir / "in.mod"));
    }
}

// IT compressed, 8-bit mono, `blocks` full blocks of one byte each: each
// stands for 32,768 values (the first nine bits run out at once, so all are
// silence), 64 KiB of output from three bytes of file.
Bytes DenseBlocks(std::size_t blocks) {
    Bytes data;
    for (std::size_t i = 0; i < blocks; ++i)
        Append(data, Counted({0x00}));
    return data;
}

// The header claims exactly 32,768 frames per block, so the length matches what the blocks decode
// to, and only their proportion to the file is tested.
Bytes DenseSample(std::size_t blocks, const std::string& name) {
    return ItSample(0x09, 0x01, 8363, static_cast<std::uint32_t>(32768 * blocks), name);
}

// What a file decodes to stays within DecodeAllowance of its size: a sample
// whose blocks stand for far more is refused, alone or in a module (whose
// other samples are still written), and slots that share one sample's data
// are written until their output together reaches the allowance; the rest
// are refused and the module stays.
TEST(Container, DecodedOutputStaysInProportionToTheFile) {
    // 200 blocks × 32,768 values × 2 bytes = 13,107,200 bytes, or 12.5 MiB, from 200 × 3 = 600
    // bytes of blocks.
    constexpr std::size_t kDense = 200; // 12.5 MiB from 600 bytes
    Bytes loose = DenseSample(kDense, "");
    Put32(loose, 72, 80);
    Append(loose, DenseBlocks(kDense));
    {
        TempDir dir;
        WriteFile(dir / "in.its", loose);
        // A lone sample over the allowance fails as a whole, and no partial output file is left
        // behind.
        EXPECT_FALSE(ConvertSample(dir / "in.its", dir / "out.wav", {}));
        EXPECT_EQ(LastError, "Decoded data out of proportion to the file");
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.its"});
    }
    {
        TempDir dir;
        // The dense sample fails as OutOfProportion while Kick is written. With a failure,
        // removeSource still keeps in.it.
        WriteFile(dir / "in.it", ItModule({{DenseSample(kDense, "Dense"), DenseBlocks(kDense)},
                                           {ItSample(0x01, 0x01, 8363, 2, "Kick"), {1, 2}}}));
        SampleConverter converter;
        const ContainerResult result =
            ConvertContainer(converter, dir / "in.it", dir / "out", {.removeSource = true});
        EXPECT_EQ(result.written, 1u);
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0].number, 1u);
        EXPECT_EQ(result.failures[0].status, ConvertStatus::OutOfProportion);
        EXPECT_TRUE(fs::exists(dir / "out" / "02 - Kick.wav"));
        EXPECT_TRUE(fs::exists(dir / "in.it"));
    }
    {
        // 40 slots pointing at one header of 8 blocks: 512 KiB each.
        constexpr std::uint32_t kSlots = 40;
        // Each slot gets its own 8-block header and data; the loop below then points every table
        // entry at the first header. All 40 decode the same blocks: 8 × 32,768 frames × 2 bytes =
        // 524,288 bytes, 512 KiB each.
        const std::vector<Slot> slots(kSlots, {DenseSample(8, "Pad"), DenseBlocks(8)});
        Bytes shared = ItModule(slots);
        for (std::uint32_t i = 1; i < kSlots; ++i)
            Put32(shared, 0xC0 + 4 * i, Get32(shared, 0xC0));
        // How many 512 KiB outputs fit this file's allowance; the two asserts make the case both
        // write more than one and refuse some.
        const std::uint64_t fitting = DecodeAllowance(shared.size()) / (512 << 10);
        ASSERT_GT(fitting, 1u);
        ASSERT_LT(fitting, kSlots);
        TempDir dir;
        WriteFile(dir / "in.it", shared);
        SampleConverter converter;
        const ContainerResult result =
            ConvertContainer(converter, dir / "in.it", dir / "out", {.removeSource = true});
        EXPECT_EQ(result.written, fitting);
        ASSERT_EQ(result.failures.size(), kSlots - fitting);
        // Slots are written in order, so the first refusal is the slot right after the last one
        // that fits.
        EXPECT_EQ(result.failures.front().number, fitting + 1);
        for (const auto& failure : result.failures)
            EXPECT_EQ(failure.status, ConvertStatus::OutOfProportion) << failure.number;
        std::uint64_t written = 0;
        // Sums the data sizes of the WAVE files written, which must come to exactly that whole
        // number of slots and no more.
        for (const auto& file : fs::directory_iterator(dir / "out"))
            written += ParseWave(*ReadFile(file.path()))->dataSize;
        EXPECT_EQ(written, fitting * (512 << 10));
        EXPECT_TRUE(fs::exists(dir / "in.it"));
    }
}

// Counts that the file cannot hold: the table is cut to the file, the rest
// is reported as missing, and every slot read from the cut table either
// gives a sample or a known failure.
TEST(Container, LyingCountsStayBounded) {
    Bytes it = ItModule({{ItSample(0x01, 0x01, 8363, 1, "Real"), {0x01}}});
    // Each file gets a count far beyond what its tables can hold: 65535 for the IT and S3M modules
    // and 255 for the instrument.
    Put16(it, 0x24, 0xFFFF);
    Bytes s3m = S3mModule({{S3mSample(1, 0, 8363, 1, "Real"), {0x81}}}, 2);
    Put16(s3m, 0x22, 0xFFFF);
    Bytes iti = ItInstrument({{ItSample(0x01, 0x01, 8363, 1, "Real"), {0x01}}});
    iti[0x1E] = 0xFF;
    for (const Bytes& file : {it, s3m, iti}) {
        TempDir dir;
        WriteFile(dir / "in", file);
        Container container;
        ASSERT_EQ(Container::Open(dir / "in", container), ConvertStatus::Ok);
        // The number of slots read stays within max(size/2, 255), whatever the count claims.
        EXPECT_LE(container.Count(), std::max<std::size_t>(file.size() / 2, 255));
        SampleConverter converter;
        const ContainerResult result =
            ConvertContainer(converter, dir / "in", dir / "out", {.removeSource = true});
        EXPECT_EQ(result.written, 1u);
        EXPECT_TRUE(fs::exists(dir / "out" / "01 - Real.wav"));
        // Missing slots run from firstMissing through Claimed: with Claimed 65535 and firstMissing
        // 300, missing must be 65236.
        EXPECT_EQ(result.firstMissing + result.missing, container.Claimed() + 1u);
        for (const auto& f : result.failures)
            EXPECT_FALSE(StatusMessage(f.status).empty()) << f.number;
        // Unread slots leave the result incomplete, so removeSource keeps the source.
        EXPECT_FALSE(result.Complete());
        EXPECT_TRUE(fs::exists(dir / "in")) << "a container with unread samples was deleted";
    }
}

TEST(Container, TooShortOrNoContainer) {
    // None of these opens as a container, so ConvertContainer reports InvalidFormat and makes no
    // output folder.
    const std::pair<const char*, Bytes> cases[] = {
        {"IT module cut inside its header", Bytes{'I', 'M', 'P', 'M', 0, 0}},
        {"instrument cut inside its header",
         [] {
             // 300 zero bytes behind the instrument magic, cut inside its header.
             Bytes b(300, 0);
             std::copy_n("IMPI", 4, b.begin());
             return b;
         }()},
        {"a single sample", ItsFile(0x01, 0x01, 8363, Ramp(8))},
        {"nothing known", Ramp(200)},
        {"random 2 KB", RandomBytes(2048, 7)},
        {"XM cut inside its header",
         [] {
             // An XM with no instruments, cut to 70 bytes.
             Bytes b = XmModule({});
             b.resize(70);
             return b;
         }()},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        WriteFile(dir / "in", bytes);
        Container container;
        EXPECT_EQ(Container::Open(dir / "in", container), ConvertStatus::InvalidFormat);
        SampleConverter converter;
        const auto result = ConvertContainer(converter, dir / "in", dir / "out", {});
        EXPECT_EQ(result.status, ConvertStatus::InvalidFormat);
        EXPECT_FALSE(fs::exists(dir / "out")) << "a folder made for nothing";
    }
    SampleConverter converter;
    // An input that cannot be opened gives ErrorOpeningInput, not InvalidFormat.
    EXPECT_EQ(ConvertContainer(converter, "/nonexistent/x.it", "/nonexistent/x", {}).status,
              ConvertStatus::ErrorOpeningInput);
}

// DetectContainer decides from the head bytes and their count alone. Magics are case-sensitive,
// and S3M's "SCRM" counts only at offset 44 of a file long enough, not inside a single sample's
// name. A 15-sample MOD is recognized only with both a sample and its pattern.
TEST(Container, DetectsByContentOnly) {
    // 80 zero bytes with "SCRM" at offset 44 are enough for an S3M module.
    Bytes s3m(80, 0);
    std::copy_n("SCRM", 4, s3m.begin() + 44);
    Bytes st3WithScrm = St3File(8363, {});
    std::copy_n("SCRM", 4, st3WithScrm.begin() + 44);
    Bytes itsWithScrm = ItsFile(0x01, 0x01, 8363, {});
    std::copy_n("SCRM", 4, itsWithScrm.begin() + 44);
    const std::tuple<const char*, Bytes, std::optional<ContainerKind>> cases[] = {
        {"IT module", Bytes{'I', 'M', 'P', 'M'}, ContainerKind::ItModule},
        {"IT instrument", Bytes{'I', 'M', 'P', 'I'}, ContainerKind::ItInstrument},
        {"S3M module", s3m, ContainerKind::S3mModule},
        {"magic in another case", Bytes{'i', 'm', 'p', 'm'}, std::nullopt},
        {"S3M magic too early in a short file", Bytes(44, 0), std::nullopt},
        {"an .st3 sample whose name holds SCRM", st3WithScrm, std::nullopt},
        {"an .its sample whose name holds SCRM", itsWithScrm, std::nullopt},
        {"XM module", XmModule({}), ContainerKind::XmModule},
        {"XI instrument", XiInstrument({}), ContainerKind::XmInstrument},
        {"MOD signature", ModModule({}, "M.K.", 0), ContainerKind::ModModule},
        {"MOD signature in the wrong case", ModModule({}, "m.k.", 0), std::nullopt},
        {"15-sample module", ModModule({{Bytes(2, 1), "kick"}}, "", 1024),
         ContainerKind::ModModule},
        {"15-sample module without any sample", ModModule({}, "", 1024), std::nullopt},
        {"15-sample module without its pattern", ModModule({{Bytes(2, 1), "kick"}}, "", 0),
         std::nullopt},
        {"random 2 KB", RandomBytes(2048, 1), std::nullopt},
        {"text", Bytes(2048, 'a'), std::nullopt},
    };
    // The whole buffer is passed as the head, together with its size.
    for (const auto& [what, head, kind] : cases)
        EXPECT_EQ(DetectContainer(head, head.size()), kind) << what;
}

// Each ProTracker-family signature gives its channels, and so the size of
// the patterns before the data; Startrekker's 8 channels number their
// patterns in pairs.
TEST(Container, ModSignatureFamilies) {
    // Each signature with the channel count the reader must derive from it. That count sizes the
    // patterns, and so places the sample data that follows them.
    const std::pair<const char*, unsigned> signatures[] = {
        {"M.K.", 4},  {"M!K!", 4}, {"M&K!", 4}, {"N.T.", 4}, {"FLT4", 4},  {"FLT8", 8},
        {"4CHN", 4},  {"6CHN", 6}, {"8CHN", 8}, {"2CHN", 2}, {"10CH", 10}, {"32CH", 32},
        {"16CN", 16}, {"CD61", 6}, {"CD81", 8}, {"FA04", 4}, {"FA06", 6},  {"FA08", 8},
        {"OKTA", 8},  {"OCTA", 8}, {"TDZ1", 1}, {"TDZ9", 9},
    };
    for (const auto& [signature, channels] : signatures) {
        SCOPED_TRACE(signature);
        // Only FLT8 numbers patterns in pairs, so its order value is 2 where the others use 1 to
        // name the second pattern.
        const bool paired = std::string(signature) == "FLT8";
        // Two patterns, the second named by the song's only order.
        const Bytes file = ModModule({{{0x01, 0x80}, "S"}}, signature, 2 * channels * 256,
                                     static_cast<std::uint8_t>(paired ? 2 : 1));
        TempDir dir;
        WriteFile(dir / "in.mod", file);
        SampleConverter converter;
        const ContainerResult result = ConvertContainer(converter, dir / "in.mod", dir / "out", {});
        ASSERT_EQ(result.status, ConvertStatus::Ok);
        EXPECT_EQ(result.written, 1u);
        EXPECT_TRUE(result.failures.empty());
        const auto bytes = ReadFile(dir / "out" / "01 - S.wav");
        ASSERT_TRUE(bytes);
        const auto wave = ParseWave(*bytes);
        ASSERT_TRUE(wave);
        EXPECT_EQ(Pcm(wave->data), (std::vector<std::int16_t>{256, -32768}));
    }
}

// Counts and sizes in an XM that the file cannot hold: the walk ends with
// the file and what the headers claim beyond it is reported. A lying sample
// count puts the data after all the headers it claims: beyond the end.
TEST(Container, XmLyingCountsStayBounded) {
    const XmInstrument real{{{XmDelta8({1}), 0, "Real"}}};
    Bytes instruments = XmModule({real});
    // The first file claims 65535 instruments, the second 65535 samples in its instrument, and the
    // third 65535 patterns whose headers give no size.
    Put16(instruments, 72, 0xFFFF);
    Bytes samples = XmModule({real});
    Put16(samples, 336 + 13 + 27, 0xFFFF); // the instrument after the 13-byte pattern
    Bytes patterns = XmModule({real});
    Put16(patterns, 70, 0xFFFF);
    Put32(patterns, 336, 0); // a pattern header that gives no size
    Put16(patterns, 336 + 7, 0);
    Bytes oldSamples = XmModule({real}, 0x0102);
    Put16(oldSamples, 336 + 27, 0xFFFF); // instruments first in version 1.02
    Bytes instrumentSize = XmModule({real, real});
    // Instrument 1's header size is set to 0xFFFFFFFF, which reaches past the end of the file.
    Put32(instrumentSize, 336 + 13, 0xFFFFFFFF);
    // Each row holds the file, the samples to be written and the count Container::Claimed must
    // report.
    const std::tuple<const char*, Bytes, std::uint32_t, std::uint32_t> cases[] = {
        {"65535 instruments", instruments, 1, 1},
        {"65535 samples in an instrument", samples, 0, 0xFFFF},
        {"65535 samples in an instrument of version 1.02", oldSamples, 0, 0xFFFF},
        {"65535 patterns of no size: the instrument is read as patterns", patterns, 0, 0},
        {"an instrument header larger than the file", instrumentSize, 0, 1},
    };
    for (const auto& [what, file, written, claimed] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        WriteFile(dir / "in.xm", file);
        Container container;
        ASSERT_EQ(Container::Open(dir / "in.xm", container), ConvertStatus::Ok);
        // Samples held stay within one per 40 bytes of file, whatever the headers claim.
        EXPECT_LE(container.Count(), file.size() / 40);
        EXPECT_EQ(container.Claimed(), claimed);
        SampleConverter converter;
        const ContainerResult result = ConvertContainer(converter, dir / "in.xm", dir / "out", {});
        EXPECT_EQ(result.written, written);
        // Whatever the headers claim beyond the samples held is reported as missing: claimed minus
        // held.
        EXPECT_EQ(result.missing, claimed - container.Count());
    }
}

// XM and XI instruments: which samples are each one's, the keyboard map,
// envelopes and fadeout where the header stores them, none where it does not.
TEST(Container, XmInstrumentSettings) {
    // Instrument 1 holds A and B; instrument 2 has no samples and a 29-byte header; instrument 3
    // holds C with a 243-byte header.
    Bytes xm = XmModule({{{{XmDelta8({1}), 0, "A"}, {XmDelta8({2}), 0, "B"}}},
                         {{}, 29},
                         {{{XmDelta8({3}), 0, "C"}}, 243}});
    const std::size_t first = 336 + 13; // after the header and the pattern
    // Clears the 22-byte name field four bytes into the header and writes "Piano" followed by two
    // blanks, which are trimmed on reading.
    std::fill_n(xm.begin() + first + 4, 22, 0);
    std::copy_n("Piano  ", 7, xm.begin() + first + 4);
    // Settings start 33 bytes into the instrument header: the keyboard map comes first, then
    // envelope points from 96, with the volume point count at 192, its flags at 200 and the
    // fadeout at 206, as the checks below read them back.
    const std::size_t settings = first + 33;
    xm[settings + 0] = 1;             // C-0 plays the second sample
    xm[settings + 95] = 0;            // B-7 the first
    Put16(xm, settings + 96 + 4, 10); // volume point 2: tick 10, value 32
    Put16(xm, settings + 96 + 6, 32);
    xm[settings + 192] = 2;
    xm[settings + 200] = 0x03;
    Put16(xm, settings + 206, 0x0400);
    Bytes xi = XiInstrument({{{}, 0, "Empty"}, {XmDelta8({1}), 0, "Low"}});
    // XI stores the name at offset 21 and its settings from 66, so keymap entry 50 and the fadeout
    // lie at 66 + 50 and 66 + 206.
    std::copy_n("Strings", 7, xi.begin() + 21);
    xi[66 + 50] = 1;
    Put16(xi, 66 + 206, 0x0123);

    TempDir dir;
    WriteFile(dir / "in.xm", xm);
    WriteFile(dir / "in.xi", xi);
    Container module;
    ASSERT_EQ(Container::Open(dir / "in.xm", module), ConvertStatus::Ok);
    // The instrument without samples still counts, giving 3.
    ASSERT_EQ(module.Instruments(), 3u);
    const auto piano = module.Instrument(1);
    ASSERT_TRUE(piano);
    // The name array is fixed-size, and only nameLength bytes of it are the name.
    EXPECT_EQ(std::string(piano->name.begin(), piano->name.begin() + piano->nameLength), "Piano");
    EXPECT_EQ(piano->firstSample, 1u);
    EXPECT_EQ(piano->samples, 2u);
    ASSERT_TRUE(piano->hasSettings);
    EXPECT_EQ(piano->keymap[0], 1);
    EXPECT_EQ(piano->volume.count, 2);
    EXPECT_EQ(piano->volume.points[2], 10);
    EXPECT_EQ(piano->volume.points[3], 32);
    EXPECT_EQ(piano->volume.flags, 0x03);
    EXPECT_EQ(piano->fadeout, 0x0400);
    const auto none = module.Instrument(2);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->samples, 0u);
    EXPECT_FALSE(none->hasSettings) << "a 29-byte header stores no settings";
    const auto third = module.Instrument(3);
    ASSERT_TRUE(third);
    // Numbers continue across instruments: A and B are 1 and 2, instrument 2 adds none, so C is 3.
    EXPECT_EQ(third->firstSample, 3u);
    EXPECT_EQ(third->samples, 1u);
    EXPECT_TRUE(third->hasSettings);
    // Past the last instrument, Instrument returns an empty value.
    EXPECT_FALSE(module.Instrument(4));

    Container instrument;
    ASSERT_EQ(Container::Open(dir / "in.xi", instrument), ConvertStatus::Ok);
    ASSERT_EQ(instrument.Instruments(), 1u);
    const auto strings = instrument.Instrument(1);
    ASSERT_TRUE(strings);
    EXPECT_EQ(std::string(strings->name.begin(), strings->name.begin() + strings->nameLength),
              "Strings");
    EXPECT_EQ(strings->firstSample, 1u);
    // The empty first sample still belongs to the instrument, so it holds two.
    EXPECT_EQ(strings->samples, 2u);
    EXPECT_EQ(strings->keymap[50], 1);
    EXPECT_EQ(strings->fadeout, 0x0123);
}

// Loops and names reach the WAVE files of a container's samples.
TEST(Container, KeepLoopsWritesTheSamplesLoopsAndName) {
    // The name holds one backslash; the loop's start and end, 2 and 6, go at header offsets 52 and
    // 56.
    Bytes header = ItSample(0x11, 0x01, 22050, 8, "Loop\\me");
    Put32(header, 52, 2);
    Put32(header, 56, 6);
    TempDir dir;
    WriteFile(dir / "in.it", ItModule({{header, Ramp(8)}}));
    SampleConverter converter;
    // The output folder is named in, beside in.it; keepLoops adds the smpl and LIST chunks.
    const auto result = ConvertContainer(converter, dir / "in.it", dir / "in", {.keepLoops = true});
    ASSERT_EQ(result.written, 1u);
    const auto wave = ParseWave(*ReadFile(dir / "in" / "01 - Loop_me.wav"));
    ASSERT_TRUE(wave);
    ASSERT_TRUE(wave->chunks.count("smpl"));
    const Bytes& smpl = wave->chunks.at("smpl");
    // In a WAVE smpl chunk the loop count sits at 28, and the first loop record starts at 36 with
    // its type, start and end at +4, +8 and +12.
    EXPECT_EQ(Get32(smpl, 28), 1u); // one loop
    EXPECT_EQ(Get32(smpl, 36 + 8), 2u);
    // An end of 6 means frames up to 5 play, so the chunk holds 5.
    EXPECT_EQ(Get32(smpl, 36 + 12), 5u); // last frame played
    ASSERT_TRUE(wave->chunks.count("LIST"));
    // The name is read 12 bytes into the LIST data, after the list type, the sub-chunk ID and its
    // size.
    const Bytes& list = wave->chunks.at("LIST");
    // The name as the tracker wrote it, backslash and all.
    EXPECT_EQ(std::string(list.begin() + 12, list.begin() + 19), "Loop\\me");
}

// XM and MOD loops reach the smpl chunk in frames: XM loops are in bytes of
// both channels, MOD loops in words (the Soundtracker's start in bytes),
// and a MOD loop of one word is none.
TEST(Container, XmAndModLoops) {
    struct LoopCase {
        const char* what;
        Bytes file;
        std::string wave;                                 // the first sample's file
        std::optional<std::array<std::uint32_t, 3>> loop; // type, first, last frame played
    };
    // 8-bit forward loop from byte 2 for 4 bytes: frames 2 to 5.
    XmSample forward{XmDelta8({1, 2, 3, 4, 5, 6, 7, 8}), 0x01, "Fwd"};
    forward.loopStart = 2;
    forward.loopLength = 4;
    // 16-bit ping-pong loop from byte 4 for 6 bytes: with 2-byte frames that is frames 2 to 4, and
    // the smpl type is 1.
    XmSample pingPong{XmDelta16({1, 2, 3, 4, 5, 6}), 0x12, "Ping"};
    pingPong.loopStart = 4;
    pingPong.loopLength = 6;
    XmSample stereo{XmDelta16({1, 2, 3, 4, 5, 6, 7, 8}), 0x31, "Wide"};
    stereo.loopStart = 4; // frame 1 of 4-byte frames
    // 8 bytes of 4-byte frames is 2 frames, so the loop covers frames 1 to 2.
    stereo.loopLength = 8;
    XmSample past{XmDelta8({1, 2, 3, 4}), 0x01, "Past"};
    past.loopStart = 1;
    // A loop from 1 running 100 bytes over 4 frames is cut to end at frame 3.
    past.loopLength = 100;
    XmSample off{XmDelta8({1, 2, 3, 4}), 0x00, "Off"};
    // With the loop flag off, a loop length alone gives no loop.
    off.loopLength = 2;
    const Bytes eight(8, 1);
    // In the MOD rows a start of 1 word is frame 2 and a length of 2 words is 4 frames, so frames
    // 2 to 5. The Soundtracker row stores the start as 2 bytes for the same loop, and a length of
    // 1 word gives no loop.
    const LoopCase cases[] = {
        {"XM forward", XmModule({{{forward}}}), "01 - Fwd.wav", {{{0, 2, 5}}}},
        {"XM 16-bit ping-pong", XmModule({{{pingPong}}}), "01 - Ping.wav", {{{1, 2, 4}}}},
        {"XM 16-bit stereo", XmModule({{{stereo}}}), "01 - Wide.wav", {{{0, 1, 2}}}},
        {"XM loop past the end, cut", XmModule({{{past}}}), "01 - Past.wav", {{{0, 1, 3}}}},
        {"XM loop switched off", XmModule({{{off}}}), "01 - Off.wav", std::nullopt},
        {"MOD loop in words",
         ModModule({{eight, "Loop", 0, 1, 2}}, "M.K.", 1024),
         "01 - Loop.wav",
         {{{0, 2, 5}}}},
        {"MOD loop of one word", ModModule({{eight, "One", 0, 1, 1}}, "M.K.", 1024), "01 - One.wav",
         std::nullopt},
        {"Soundtracker loop start in bytes",
         ModModule({{eight, "St", 0, 2, 2}}, "", 1024),
         "01 - St.wav",
         {{{0, 2, 5}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "in", c.file);
        SampleConverter converter;
        const auto result =
            ConvertContainer(converter, dir / "in", dir / "out", {.keepLoops = true});
        ASSERT_EQ(result.written, 1u);
        const auto bytes = ReadFile(dir / "out" / c.wave);
        ASSERT_TRUE(bytes);
        const auto wave = ParseWave(*bytes);
        ASSERT_TRUE(wave);
        ASSERT_TRUE(wave->chunks.count("LIST")) << "the name is kept";
        if (!c.loop) {
            // No loop may show as no smpl chunk or as one with a loop count of 0; both pass.
            EXPECT_TRUE(!wave->chunks.count("smpl") || Get32(wave->chunks.at("smpl"), 28) == 0);
            continue;
        }
        ASSERT_TRUE(wave->chunks.count("smpl"));
        const Bytes& smpl = wave->chunks.at("smpl");
        ASSERT_EQ(Get32(smpl, 28), 1u);
        EXPECT_EQ(Get32(smpl, 36 + 4), (*c.loop)[0]);
        EXPECT_EQ(Get32(smpl, 36 + 8), (*c.loop)[1]);
        EXPECT_EQ(Get32(smpl, 36 + 12), (*c.loop)[2]);
    }
}

// The container goes only when every sample is written; a sample skipped by
// the caller or a failed write keeps it, and what was written stays.
TEST(Container, RemoveSourceOnlyWhenEverySampleIsWritten) {
    const Bytes module = ItModule({{ItSample(0x01, 0x01, 8363, 1, "A"), {0x01}},
                                   {ItSample(0x01, 0x01, 8363, 1, "B"), {0x02}}});
    struct Case {
        const char* what;
        bool skipSecond;
        bool blockSecond; // a folder in the second target's place
        bool removed;
    };
    for (const Case c :
         {Case{"all written", false, false, true}, Case{"one skipped", true, false, false},
          Case{"one failed", false, true, false}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "song.it", module);
        if (c.blockSecond)
            fs::create_directories(dir / "song" / "02 - B.wav");
        std::vector<std::uint32_t> asked;
        SampleConverter converter;
        // The callback sees each sample, its target and the options before the write; returning
        // false skips that sample.
        const auto result = ConvertContainer(
            converter, dir / "song.it", dir / "song", {.removeSource = true},
            [&](const ContainerSample& sample, const fs::path& target, ConvertOptions& options) {
                asked.push_back(sample.number);
                EXPECT_TRUE(options.removeSource);
                EXPECT_EQ(target.parent_path(), dir / "song");
                return !(c.skipSecond && sample.number == 2);
            });
        // Both samples are offered, even when the second is skipped or will fail.
        EXPECT_EQ(asked, (std::vector<std::uint32_t>{1, 2}));
        // The source is removed only when every sample is written, and Complete() agrees with
        // that.
        EXPECT_EQ(fs::exists(dir / "song.it"), !c.removed);
        EXPECT_EQ(result.Complete(), c.removed);
        // The first file stays whether or not the source was removed.
        EXPECT_TRUE(fs::is_regular_file(dir / "song" / "01 - A.wav"));
        if (c.blockSecond) {
            ASSERT_EQ(result.failures.size(), 1u);
            EXPECT_EQ(result.failures[0].number, 2u);
            EXPECT_EQ(result.failures[0].status, ConvertStatus::ErrorOpeningOutput);
        }
    }
}

} // namespace
