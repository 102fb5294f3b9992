// Modules and instruments built byte by byte: what each sample slot gives,
// the names of the files, and what a damaged container still yields.

#include "Container.h"
#include "BitWriter.h"
#include "ContainerConvert.h"
#include "ContainerFiles.h"
#include "PathText.h"
#include "SampleFileName.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <set>

using namespace testfiles;

namespace {

// ---------------------------------------------------------------- names

struct NameCase {
    const char* what;
    std::uint32_t number, highest;
    std::string name; // code page 437 bytes
    std::string expected;
};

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
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.name.data());
        EXPECT_EQ(SampleFileName(c.number, c.highest, std::span(bytes, c.name.size())), c.expected);
    }
}

TEST(SampleFileName, LongNamesStayWithinTheLimitOnWholeCharacters) {
    // 200 letters of two UTF-8 bytes each: cut, never inside a character.
    const std::vector<std::uint8_t> name(200, 0x82);
    const std::string file = SampleFileName(1, 2, name);
    EXPECT_LE(file.size(), kMaxFileNameBytes);
    ASSERT_TRUE(file.ends_with("\xC3\xA9.wav")) << file;
    EXPECT_TRUE(file.starts_with("01 - \xC3\xA9"));
    // A cut that would leave a trailing blank drops it too.
    std::vector<std::uint8_t> spaced(300, 'a');
    spaced[245] = ' ';
    const std::string cut = SampleFileName(1, 2, spaced);
    EXPECT_LE(cut.size(), kMaxFileNameBytes);
    EXPECT_FALSE(cut.ends_with(" .wav")) << cut;
}

TEST(ContainerFolderName, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"song.it", "song"},      {"/music/Song.S3M", "Song"}, {"a.b.iti", "a.b"},
        {"song", "song.samples"}, {".it", ".it.samples"}, // a hidden file's name has no extension
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ContainerFolderName(in), fs::path(out)) << in;
}

// ---------------------------------------------------------------- cases

struct WrittenFile {
    std::string name;
    unsigned channels;
    std::uint32_t rate;
    std::vector<std::int16_t> pcm; // interleaved
};

struct ContainerCase {
    const char* what;
    Bytes file;
    std::vector<WrittenFile> written;
    std::uint32_t empty = 0, adlib = 0;
    std::vector<std::pair<std::uint32_t, ConvertStatus>> failures{};
    std::uint32_t missing = 0;
};

std::vector<std::int16_t> Pcm(const Bytes& data) {
    std::vector<std::int16_t> pcm(data.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(Get16(data, 2 * i));
    return pcm;
}

std::vector<ContainerCase> Cases() {
    const Bytes bytes8{0x80, 0x81, 0x7F};
    const Bytes bytes16{0x00, 0x80, 0x01, 0x00};
    // IT compressed, 8-bit stereo: left deltas 1, 2, 3, right -1, -1, -1.
    Bytes stereo = Counted(WidestWidthBlock({1, 2, 3}, 8));
    Append(stereo, Counted(WidestWidthBlock({-1, -1, -1}, 8)));
    const Bytes ramp = Ramp(4);

    std::vector<ContainerCase> cases;
    cases.push_back(
        {"S3M unsigned, 8- and 16-bit",
         S3mModule({{S3mSample(1, 0, 8363, 3, "Kick"), bytes8},
                    {S3mSample(1, 4, 22050, 2, "Bass"), bytes16}},
                   2),
         {{"01 - Kick.wav", 1, 8363, {0, 256, -256}}, {"02 - Bass.wav", 1, 22050, {0, -32767}}}});
    cases.push_back({"S3M signed, 8- and 16-bit",
                     S3mModule({{S3mSample(1, 0, 0, 3, "Kick"), bytes8},
                                {S3mSample(1, 4, 22050, 2, "Bass"), bytes16}},
                               1),
                     {{"01 - Kick.wav", 1, 8363, {-32768, -32512, 32512}},
                      {"02 - Bass.wav", 1, 22050, {-32768, 1}}}});
    cases.push_back({"S3M stereo, left then right",
                     S3mModule({{S3mSample(1, 2, 8363, 2), {0x80, 0x81, 0x7F, 0x80}}}, 2),
                     {{"01.wav", 2, 8363, {0, -256, 256, 0}}}});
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
    cases.push_back({"IT stereo compressed, rate 0 read as 8363",
                     ItModule({{ItSample(0x0D, 0x01, 0, 3, "Pad"), stereo}}),
                     {{"01 - Pad.wav", 2, 8363, {256, -256, 768, -512, 1536, -768}}}});
    cases.push_back({"IT empty slots: no flag, no length, no header",
                     ItModule({{ItSample(0x00, 0x01, 8363, 4), ramp},
                               {ItSample(0x01, 0x01, 8363, 0), {}},
                               {},
                               {ItSample(0x03, 0x01, 44100, 2, "Snare"), ramp}}),
                     {{"04 - Snare.wav", 1, 44100, Pcm(ramp)}},
                     3});
    cases.push_back({"IT unsigned 8-bit",
                     ItModule({{ItSample(0x01, 0x00, 8363, 3), bytes8}}),
                     {{"01.wav", 1, 8363, {0, 256, -256}}}});
    cases.push_back(
        {"IT instrument with several samples",
         ItInstrument({{ItSample(0x01, 0x01, 11025, 2, "Low"), {0x01, 0xFF}},
                       {ItSample(0x03, 0x01, 44100, 2, "High"), ramp},
                       {ItSample(0x00, 0x01, 8363, 0, "unused"), {}}}),
         {{"01 - Low.wav", 1, 11025, {256, -256}}, {"02 - High.wav", 1, 44100, Pcm(ramp)}},
         1});
    cases.push_back({"names with refused characters and code page 437 letters",
                     ItModule({{ItSample(0x01, 0x01, 8363, 1, "AC/DC \x84: \x94l?"), {0x01}}}),
                     {{"01 - AC_DC \xC3\xA4_ \xC3\xB6l_.wav", 1, 8363, {256}}}});
    cases.push_back({"two samples with one name",
                     ItModule({{ItSample(0x01, 0x01, 8363, 1, "Snare"), {0x01}},
                               {ItSample(0x01, 0x01, 8363, 1, "Snare"), {0x02}}}),
                     {{"01 - Snare.wav", 1, 8363, {256}}, {"02 - Snare.wav", 1, 8363, {512}}}});
    {
        // The first sample's data pointer lies past the end; the second is
        // still written.
        Bytes file = ItModule({{ItSample(0x01, 0x01, 8363, 2, "Lost"), {0x01, 0x02}},
                               {ItSample(0x01, 0x01, 8363, 1, "Kept"), {0x03}}});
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
        cases.push_back({"data cut short by the end",
                         file,
                         {{"01.wav", 1, 8363, {256}}, {"02.wav", 1, 8363, {256, 512, 768}}}});
    }
    {
        // Both table entries name the same header: two files, one each.
        Bytes file = ItModule({{ItSample(0x01, 0x01, 8363, 1, "Twin"), {0x05}}, {}});
        Put32(file, 0xC4, Get32(file, 0xC0));
        cases.push_back({"two slots sharing one header",
                         file,
                         {{"01 - Twin.wav", 1, 8363, {1280}}, {"02 - Twin.wav", 1, 8363, {1280}}}});
    }
    {
        Bytes file = ItModule({{ItSample(0x01, 0x80, 8363, 1), {0x01}}});
        cases.push_back(
            {"an external sample", file, {}, 0, 0, {{1, ConvertStatus::UnsupportedEncoding}}});
    }
    return cases;
}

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
            const auto bytes = ReadFile(dir / "out" / Utf8ToPath(w.name));
            ASSERT_TRUE(bytes) << w.name << " not written";
            const auto wave = ParseWave(*bytes);
            ASSERT_TRUE(wave);
            EXPECT_EQ(wave->channels, w.channels) << w.name;
            EXPECT_EQ(wave->sampleRate, w.rate) << w.name;
            EXPECT_EQ(Pcm(wave->data), w.pcm) << w.name;
        }
        if (fs::exists(dir / "out"))
            for (const auto& e : fs::directory_iterator(dir / "out"))
                names.insert(PathToUtf8(e.path().filename()));
        EXPECT_EQ(names, expectedNames);
        EXPECT_TRUE(fs::exists(dir / "in.mod"));
    }
}

// Counts that the file cannot hold: the table is cut to the file, the rest
// is reported as missing, and every slot read from the cut table either
// gives a sample or a known failure.
TEST(Container, LyingCountsStayBounded) {
    Bytes it = ItModule({{ItSample(0x01, 0x01, 8363, 1, "Real"), {0x01}}});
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
        EXPECT_LE(container.Count(), std::max<std::size_t>(file.size() / 2, 255));
        SampleConverter converter;
        const ContainerResult result =
            ConvertContainer(converter, dir / "in", dir / "out", {.removeSource = true});
        EXPECT_EQ(result.written, 1u);
        EXPECT_TRUE(fs::exists(dir / "out" / "01 - Real.wav"));
        EXPECT_EQ(result.firstMissing + result.missing, container.Claimed() + 1u);
        for (const auto& f : result.failures)
            EXPECT_FALSE(StatusMessage(f.status).empty()) << f.number;
        EXPECT_FALSE(result.Complete());
        EXPECT_TRUE(fs::exists(dir / "in")) << "a container with unread samples was deleted";
    }
}

TEST(Container, TooShortOrNoContainer) {
    const std::pair<const char*, Bytes> cases[] = {
        {"IT module cut inside its header", Bytes{'I', 'M', 'P', 'M', 0, 0}},
        {"instrument cut inside its header",
         [] {
             Bytes b(300, 0);
             std::copy_n("IMPI", 4, b.begin());
             return b;
         }()},
        {"a single sample", ItsFile(0x01, 0x01, 8363, Ramp(8))},
        {"nothing known", Ramp(200)},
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
    EXPECT_EQ(ConvertContainer(converter, "/nonexistent/x.it", "/nonexistent/x", {}).status,
              ConvertStatus::ErrorOpeningInput);
}

TEST(Container, DetectsByContentOnly) {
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
    };
    for (const auto& [what, head, kind] : cases)
        EXPECT_EQ(DetectContainer(head), kind) << what;
}

// Loops and names reach the WAVE files of a container's samples.
TEST(Container, KeepLoopsWritesTheSamplesLoopsAndName) {
    Bytes header = ItSample(0x11, 0x01, 22050, 8, "Loop\\me");
    Put32(header, 52, 2);
    Put32(header, 56, 6);
    TempDir dir;
    WriteFile(dir / "in.it", ItModule({{header, Ramp(8)}}));
    SampleConverter converter;
    const auto result = ConvertContainer(converter, dir / "in.it", dir / "in", {.keepLoops = true});
    ASSERT_EQ(result.written, 1u);
    const auto wave = ParseWave(*ReadFile(dir / "in" / "01 - Loop_me.wav"));
    ASSERT_TRUE(wave);
    ASSERT_TRUE(wave->chunks.count("smpl"));
    const Bytes& smpl = wave->chunks.at("smpl");
    EXPECT_EQ(Get32(smpl, 28), 1u); // one loop
    EXPECT_EQ(Get32(smpl, 36 + 8), 2u);
    EXPECT_EQ(Get32(smpl, 36 + 12), 5u); // last frame played
    ASSERT_TRUE(wave->chunks.count("LIST"));
    const Bytes& list = wave->chunks.at("LIST");
    // The name as the tracker wrote it, backslash and all.
    EXPECT_EQ(std::string(list.begin() + 12, list.begin() + 19), "Loop\\me");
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
        const auto result = ConvertContainer(
            converter, dir / "song.it", dir / "song", {.removeSource = true},
            [&](const ContainerSample& sample, const fs::path& target, ConvertOptions& options) {
                asked.push_back(sample.number);
                EXPECT_TRUE(options.removeSource);
                EXPECT_EQ(target.parent_path(), dir / "song");
                return !(c.skipSecond && sample.number == 2);
            });
        EXPECT_EQ(asked, (std::vector<std::uint32_t>{1, 2}));
        EXPECT_EQ(fs::exists(dir / "song.it"), !c.removed);
        EXPECT_EQ(result.Complete(), c.removed);
        EXPECT_TRUE(fs::is_regular_file(dir / "song" / "01 - A.wav"));
        if (c.blockSecond) {
            ASSERT_EQ(result.failures.size(), 1u);
            EXPECT_EQ(result.failures[0].number, 2u);
            EXPECT_EQ(result.failures[0].status, ConvertStatus::ErrorOpeningOutput);
        }
    }
}

} // namespace
