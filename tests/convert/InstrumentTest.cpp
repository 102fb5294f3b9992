// Built IT instruments, each showing one thing an SFZ file must carry: read
// with ReadInstrument, written with SfzText and read back by the tests' SFZ
// reader, key by key.

#include "Instrument.h"
#include "Container.h"
#include "ContainerFiles.h"
#include "Sfz.h"
#include "SfzReader.h"

#include <gtest/gtest.h>

using namespace testfiles;

namespace {

// A sample of `frames` 8-bit frames at 8363 Hz, at full volume unless told.
Bytes Sample(std::uint8_t flags, std::uint32_t frames, const std::string& name,
             std::uint8_t volume = 64, std::uint8_t globalVolume = 64) {
    Bytes h = ItSample(static_cast<std::uint8_t>(flags | 0x01), 0x01, 8363, frames, name);
    h[0x11] = globalVolume;
    h[0x13] = volume;
    return h;
}

Bytes Looped(Bytes h, std::uint32_t begin, std::uint32_t end, std::size_t at = 0x34) {
    Put32(h, at, begin);
    Put32(h, at + 4, end);
    return h;
}

struct KeyExpect {
    int key;
    std::string sample; // empty: plays nothing
    double cents = 0;   // above the sample's pitch: 100 x (note played - 60)
};

struct InstrumentCase {
    const char* what;
    std::vector<InstrumentSpec> instruments;
    std::vector<Slot> samples;
    std::uint32_t instrument; // the one checked
    std::vector<KeyExpect> keys;
    sfz::Opcodes region; // of the last key's region, the group's included; "" for none
};

std::vector<InstrumentCase> Cases() {
    const Slot plain{Sample(0, 8, "Plain"), Bytes(8, 1)};
    std::vector<InstrumentCase> cases;

    InstrumentSpec transposing;
    transposing.Map(0, 59, 1, 12).Map(60, 118, 1).Map(119, 119, 1, -119);
    cases.push_back({"a note-sample table that transposes",
                     {transposing},
                     {plain},
                     1,
                     {{0, "01 - Plain.wav", -4800},
                      {59, "01 - Plain.wav", 1100},
                      {60, "01 - Plain.wav", 0},
                      {118, "01 - Plain.wav", 5800},
                      {119, "01 - Plain.wav", -6000}},
                     {{"pitch_keycenter", "127"}, {"transpose", "-52"}}});

    InstrumentSpec gaps;
    gaps.Map(24, 35, 9).Map(36, 47, 2).Map(48, 119, 1);
    cases.push_back({"keys that map to no sample, a missing slot or an empty one",
                     {gaps},
                     {plain, {ItSample(0x00, 0x01, 8363, 0, "Empty"), {}}},
                     1,
                     {{0, ""},
                      {23, ""},
                      {24, ""},
                      {35, ""},
                      {36, ""},
                      {47, ""},
                      {48, "01 - Plain.wav", -1200},
                      {119, "01 - Plain.wav", 5900}},
                     {{"lokey", "48"}, {"hikey", "119"}}});

    InstrumentSpec loops;
    loops.Map(0, 39, 1).Map(40, 79, 2).Map(80, 119, 3);
    cases.push_back({"a forward loop",
                     {loops},
                     {{Looped(Sample(0x10, 8, "Fwd"), 2, 6), Bytes(8, 1)},
                      {Looped(Sample(0x50, 8, "Ping"), 1, 10), Bytes(8, 1)},
                      {Looped(Looped(Sample(0xF0, 8, "Both"), 0, 4, 0x40), 4, 8), Bytes(8, 1)}},
                     1,
                     {{39, "01 - Fwd.wav", -2100}},
                     {{"loop_mode", "loop_continuous"}, {"loop_start", "2"}, {"loop_end", "5"}}});
    cases.push_back({"a ping-pong loop, its end cut to the sample",
                     {loops},
                     cases.back().samples,
                     1,
                     {{40, "02 - Ping.wav", -2000}},
                     {{"loop_mode", "loop_continuous"},
                      {"loop_start", "1"},
                      {"loop_end", "7"},
                      {"loop_type", "alternate"}}});
    cases.push_back({"a sustain loop with a normal loop: the sustain loop",
                     {loops},
                     cases.back().samples,
                     1,
                     {{80, "03 - Both.wav", 2000}},
                     {{"loop_mode", "loop_sustain"},
                      {"loop_start", "0"},
                      {"loop_end", "3"},
                      {"loop_type", "alternate"}}});

    // Sample 1 at volume 32 and global volume 32: -12.04 dB in both; the
    // first instrument pans it hard left, the second leaves it to the channel.
    InstrumentSpec left;
    left.Map(0, 119, 1);
    left.pan = 0;
    InstrumentSpec unpanned = left;
    unpanned.pan = 0xA0;
    const Slot quiet{Sample(0, 8, "Quiet", 32, 32), Bytes(8, 1)};
    cases.push_back({"a sample used by two instruments: the first",
                     {left, unpanned},
                     {quiet},
                     1,
                     {{60, "01 - Quiet.wav", 0}},
                     {{"volume", "-12.04"}, {"pan", "-100"}}});
    cases.push_back({"a sample used by two instruments: the second",
                     {left, unpanned},
                     {quiet},
                     2,
                     {{60, "01 - Quiet.wav", 0}},
                     {{"volume", "-12.04"}, {"pan", ""}}});
    Bytes panned = Sample(0, 8, "Right");
    panned[0x2F] = 0x80 | 48;
    cases.push_back({"the sample's own pan before the instrument's",
                     {left},
                     {{panned, Bytes(8, 1)}},
                     1,
                     {{60, "01 - Right.wav", 0}},
                     {{"pan", "50"}, {"volume", "0"}}});

    // At 125 BPM a tick is 0.02 s; fade-out 8 takes 512/65536 a tick: 2.56 s.
    InstrumentSpec held;
    held.Map(0, 119, 1);
    held.envelopeFlags = 0x05;
    held.envelope = {{0, 32}, {10, 64}, {20, 64}, {30, 48}, {50, 0}};
    held.sustainBegin = held.sustainEnd = 3;
    held.fadeout = 8;
    cases.push_back({"an envelope with a sustain point",
                     {held},
                     {plain},
                     1,
                     {{60, "01 - Plain.wav", 0}},
                     {{"ampeg_start", "50"},
                      {"ampeg_attack", "0.2"},
                      {"ampeg_hold", "0.2"},
                      {"ampeg_decay", "0.2"},
                      {"ampeg_sustain", "75"},
                      {"ampeg_release", "0.4"},
                      {"volume", "0"}}});

    InstrumentSpec falling = held;
    falling.envelopeFlags = 0x01;
    falling.envelope = {{0, 64}, {10, 32}};
    cases.push_back({"an envelope without one: the fade starts at its end",
                     {falling},
                     {plain},
                     1,
                     {{60, "01 - Plain.wav", 0}},
                     {{"ampeg_start", ""},
                      {"ampeg_attack", "0"},
                      {"ampeg_hold", "0"},
                      {"ampeg_decay", "2.76"},
                      {"ampeg_sustain", "0"},
                      {"ampeg_release", "0"}}});

    InstrumentSpec half = falling;
    half.envelope = {{0, 32}};
    half.fadeout = 0;
    half.globalVolume = 64;
    cases.push_back({"an envelope's peak and the instrument's volume in the region's",
                     {half},
                     {plain},
                     1,
                     {{60, "01 - Plain.wav", 0}},
                     {{"volume", "-12.04"}, {"ampeg_sustain", "100"}, {"ampeg_release", "100"}}});

    InstrumentSpec off;
    off.Map(0, 119, 1);
    off.fadeout = 32;
    off.envelope = {{0, 0}, {5, 64}}; // off: its points count for nothing
    cases.push_back({"no envelope: the fade-out after the key",
                     {off},
                     {plain},
                     1,
                     {{60, "01 - Plain.wav", 0}},
                     {{"ampeg_decay", "0"},
                      {"ampeg_sustain", "100"},
                      {"ampeg_release", "0.64"},
                      {"volume", "0"}}});
    return cases;
}

TEST(Instrument, BuiltCases) {
    for (const InstrumentCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "m.it", ItModuleWithInstruments(c.instruments, c.samples));
        Container container;
        ASSERT_EQ(Container::Open(dir / "m.it", container), ConvertStatus::Ok);
        ASSERT_EQ(InstrumentCount(container), c.instruments.size());
        const auto instrument = ReadInstrument(container, c.instrument);
        ASSERT_TRUE(instrument);
        const sfz::File file = sfz::Parse(SfzText(*instrument, "m.it"));
        EXPECT_TRUE(file.problems.empty()) << file.problems.front();
        for (const KeyExpect& k : c.keys) {
            SCOPED_TRACE("key " + std::to_string(k.key));
            const auto regions = file.At(k.key);
            if (k.sample.empty()) {
                EXPECT_TRUE(regions.empty());
                continue;
            }
            ASSERT_EQ(regions.size(), 1u);
            EXPECT_EQ(regions[0]->Get("sample"), k.sample);
            EXPECT_NEAR(regions[0]->CentsAt(k.key), k.cents, 1.0);
        }
        // The region of the last key listed.
        const auto regions = file.At(c.keys.back().key);
        ASSERT_EQ(regions.size(), 1u);
        for (const auto& [opcode, value] : c.region) {
            if (value.empty())
                EXPECT_FALSE(regions[0]->Get(opcode)) << opcode;
            else
                EXPECT_EQ(regions[0]->Get(opcode), value) << opcode;
        }
    }
}

TEST(Instrument, OneWithoutSamplesPlaysNothing) {
    TempDir dir;
    InstrumentSpec none;
    none.name = "Silent";
    InstrumentSpec emptyOnly;
    emptyOnly.Map(0, 119, 2);
    WriteFile(dir / "m.it", ItModuleWithInstruments(
                                {none, emptyOnly}, {{Sample(0, 8, "A"), Bytes(8, 1)},
                                                    {ItSample(0x00, 0x01, 8363, 0, "Empty"), {}}}));
    Container container;
    ASSERT_EQ(Container::Open(dir / "m.it", container), ConvertStatus::Ok);
    for (std::uint32_t n : {1u, 2u}) {
        const auto instrument = ReadInstrument(container, n);
        ASSERT_TRUE(instrument);
        EXPECT_FALSE(instrument->Plays()) << "instrument " << n;
    }
}

TEST(Instrument, AnInstrumentFileNamesItsOwnSamples) {
    TempDir dir;
    InstrumentSpec spec;
    spec.name = "Piano=1";
    spec.Map(0, 59, 2).Map(60, 119, 1);
    WriteFile(dir / "p.iti", ItInstrument({{Sample(0, 4, "High"), Bytes(4, 1)},
                                           {Sample(0, 4, "Low $x"), Bytes(4, 1)}},
                                          spec));
    Container container;
    ASSERT_EQ(Container::Open(dir / "p.iti", container), ConvertStatus::Ok);
    ASSERT_EQ(InstrumentCount(container), 1u);
    const auto instrument = ReadInstrument(container, 1);
    ASSERT_TRUE(instrument);
    EXPECT_EQ(InstrumentFileName(1, 1, instrument->name), "01 - Piano_1.sfz");
    const sfz::File file = sfz::Parse(SfzText(*instrument, "p.iti"));
    ASSERT_EQ(file.regions.size(), 2u);
    EXPECT_EQ(file.regions[0].Get("sample"), "02 - Low _x.wav");
    EXPECT_EQ(file.regions[1].Get("sample"), "01 - High.wav");
    EXPECT_EQ(file.regions[1].Get("lokey"), "60");
}

TEST(Instrument, ModulesInSampleModeAndS3mHaveNone) {
    TempDir dir;
    WriteFile(dir / "s.it", ItModule({{Sample(0, 4, "A"), Bytes(4, 1)}}));
    WriteFile(dir / "s.s3m", S3mModule({{S3mSample(1, 0, 8363, 2, "Hat"), {0x80, 0x90}}}, 2));
    for (const char* name : {"s.it", "s.s3m"}) {
        Container container;
        ASSERT_EQ(Container::Open(dir / name, container), ConvertStatus::Ok);
        EXPECT_EQ(InstrumentCount(container), 0u) << name;
    }
}

} // namespace
