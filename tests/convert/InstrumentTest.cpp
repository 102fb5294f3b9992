// Built IT instruments, each showing one thing an SFZ file must carry: read
// with ReadInstrument, written with SfzText and read back by the tests' SFZ
// reader, key by key.

#include "Instrument.h"
#include "Container.h"
#include "ContainerFiles.h"
#include "Sfz.h"
#include "SfzReader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testfiles;

namespace {

// A sample of `frames` 8-bit frames at 8363 Hz, at full volume unless told.
Bytes Sample(std::uint8_t flags, std::uint32_t frames, const std::string& name,
             std::uint8_t volume = 64, std::uint8_t globalVolume = 64) {
    // Bit 0x01 is forced into the flags whatever the caller passes. The two volumes then overwrite
    // the header bytes ItSample built: global volume at 0x11 and volume at 0x13.
    Bytes h = ItSample(static_cast<std::uint8_t>(flags | 0x01), 0x01, 8363, frames, name);
    h[0x11] = globalVolume;
    h[0x13] = volume;
    return h;
}

// Writes a loop's begin and end as two 32-bit values at `at` and `at + 4`. The default 0x34 holds
// the loop whose end the SFZ writes one frame lower: 2..6 becomes loop_start 2, loop_end 5. The
// sustain case writes a second pair at 0x40, and the region takes that pair.
Bytes Looped(Bytes h, std::uint32_t begin, std::uint32_t end, std::size_t at = 0x34) {
    Put32(h, at, begin);
    Put32(h, at + 4, end);
    return h;
}

// A key with an empty `sample` must lie in no region. Any other key must lie in exactly one
// region, whose pitch CheckInstrument compares to `cents` within one cent.
struct KeyExpect {
    int key;
    std::string sample; // empty: plays nothing
    double cents = 0;   // above the sample's pitch: 100 x (note played - 60)
};

struct InstrumentCase {
    const char* what;
    std::vector<InstrumentSpec> instruments;
    std::vector<Slot> samples;
    // A 1-based number, as ReadInstrument takes it.
    std::uint32_t instrument; // the one checked
    std::vector<KeyExpect> keys;
    // An opcode given an empty value must be absent from the region; CheckInstrument reads it with
    // Get and expects nothing back.
    sfz::Opcodes region; // of the last key's region, the group's included; "" for none
};

// The three loop cases share one set of samples through cases.back().samples, so the second and
// third read the same module as the first and only check different keys.
std::vector<InstrumentCase> Cases() {
    // Eight frames whose data bytes are all 1, at the default full volumes.
    const Slot plain{Sample(0, 8, "Plain"), Bytes(8, 1)};
    std::vector<InstrumentCase> cases;

    InstrumentSpec transposing;
    // Judged by the expected keys, keys 0-59 play sample 1 twelve semitones up, 60-118 play it as
    // is, and 119 plays it 119 down. Key 0 plays note 12: 100 × (12 - 60) = -4800. The region of
    // key 119 reaches its -6000 through pitch_keycenter 127 and transpose -52: 119 - 52 - 127 =
    // -60 semitones.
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
    // Keys 0-23 map to nothing, 24-35 to slot 9 where only two samples exist, and 36-47 to slot 2,
    // which has zero frames and no data. Only 48-119 may play: key 48 is 100 × (48 - 60) = -1200
    // cents.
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
    // Keys 0-39 play sample 1, 40-79 sample 2 and 80-119 sample 3. Each case below checks one key
    // from its own range: 39 gives 100 × (39 - 60) = -2100.
    loops.Map(0, 39, 1).Map(40, 79, 2).Map(80, 119, 3);
    cases.push_back({"a forward loop",
                     {loops},
                     {{Looped(Sample(0x10, 8, "Fwd"), 2, 6), Bytes(8, 1)},
                      {Looped(Sample(0x50, 8, "Ping"), 1, 10), Bytes(8, 1)},
                      {Looped(Looped(Sample(0xF0, 8, "Both"), 0, 4, 0x40), 4, 8), Bytes(8, 1)}},
                     1,
                     {{39, "01 - Fwd.wav", -2100}},
                     {{"loop_mode", "loop_continuous"}, {"loop_start", "2"}, {"loop_end", "5"}}});
    // Loop 1..10 runs past the 8-frame sample, so loop_end is the last frame, 7, rather than 9.
    cases.push_back({"a ping-pong loop, its end cut to the sample",
                     {loops},
                     cases.back().samples,
                     1,
                     {{40, "02 - Ping.wav", -2000}},
                     {{"loop_mode", "loop_continuous"},
                      {"loop_start", "1"},
                      {"loop_end", "7"},
                      {"loop_type", "alternate"}}});
    // The inner Looped writes 0..4 at 0x40 and the outer writes 4..8 at 0x34. The region keeps
    // only the first pair, 0..4 as loop_start 0 and loop_end 3, under loop_mode loop_sustain.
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
    // One map covering all keys, copied into `unpanned` so the two instruments differ only in pan.
    left.Map(0, 119, 1);
    left.pan = 0;
    InstrumentSpec unpanned = left;
    // With pan 0xA0 the second instrument's region is expected to carry no pan opcode at all.
    unpanned.pan = 0xA0;
    const Slot quiet{Sample(0, 8, "Quiet", 32, 32), Bytes(8, 1)};
    // Both cases build the same two-instrument module and check one instrument each, so the
    // sample's volume must show in either region.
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
    // The sample header's byte 0x2F carries 48 with bit 0x80 set. The expected region takes this
    // pan over `left`'s hard left: 48 on a 0-64 scale gives 48/64 × 200 - 100 = 50.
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
    // Flags 0x05 with sustain begin and end at point 3 make (30, 48) the held level. Traced at
    // 0.02 s a tick: ampeg_start 50 is 32/64, attack is ticks 0-10 (0.2 s), and hold is 10-20 at
    // 64. Decay is 20-30 down to 48, a sustain of 75. Release is 30-50 down to 0 (0.4 s), which
    // ends before the 2.56 s fade.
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
    // Flags 0x01 with no sustain: the level starts at 64, so no ampeg_start is written. The decay
    // covers the envelope's 10 ticks (0.2 s) plus the 2.56 s fade that starts at its end: 2.76 s
    // down to sustain 0.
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
    // A single point at 32 leaves a flat envelope. Its level and the instrument's global volume 64
    // end up in the region's volume, -12.04 dB, a quarter in amplitude. That leaves ampeg_sustain
    // at 100.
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
    // envelopeFlags stays as InstrumentSpec leaves it, and the expected opcodes show no envelope.
    // Only the fade-out acts after the key. By the 2.56 s for fade-out 8, fade-out 32 is four
    // times faster: 2.56 / 4 = 0.64 s.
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

// Reads instrument `number` of `path` and checks its SFZ text key by key,
// then the region of the last key listed.
void CheckInstrument(const fs::path& path, std::uint32_t count, std::uint32_t number,
                     const std::vector<KeyExpect>& keys, const sfz::Opcodes& region) {
    Container container;
    // The module must open and hold exactly `count` instruments before the one asked for is read.
    ASSERT_EQ(Container::Open(path, container), ConvertStatus::Ok);
    ASSERT_EQ(InstrumentCount(container), count);
    const auto instrument = ReadInstrument(container, number);
    ASSERT_TRUE(instrument);
    // The SFZ text is rendered with the module's file name and parsed back by the tests' reader,
    // so each check below runs against what an SFZ player would read.
    const sfz::File file = sfz::Parse(SfzText(*instrument, path.filename().string()));
    // The message after << is only evaluated when the check fails, so front() runs only on a
    // non-empty list.
    EXPECT_TRUE(file.problems.empty()) << file.problems.front();
    for (const KeyExpect& k : keys) {
        SCOPED_TRACE("key " + std::to_string(k.key));
        // At returns every region whose key range covers the key, so overlapping ranges would show
        // up as a size above one.
        const auto regions = file.At(k.key);
        if (k.sample.empty()) {
            EXPECT_TRUE(regions.empty());
            continue;
        }
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0]->Get("sample"), k.sample);
        // The one-cent tolerance lets tune -1 stand for the -1.03 cents of the XM low-rate case.
        EXPECT_NEAR(regions[0]->CentsAt(k.key), k.cents, 1.0);
    }
    // keys must not be empty. Only the last key's region, group opcodes included, is checked
    // against `region`.
    const auto regions = file.At(keys.back().key);
    ASSERT_EQ(regions.size(), 1u);
    for (const auto& [opcode, value] : region) {
        if (value.empty())
            EXPECT_FALSE(regions[0]->Get(opcode)) << opcode;
        else
            EXPECT_EQ(regions[0]->Get(opcode), value) << opcode;
    }
}

TEST(Instrument, BuiltCases) {
    for (const InstrumentCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // Each case writes m.it in its own temporary directory. The count passed on is the number
        // of instruments built, so a module that drops or adds one fails at the count.
        TempDir dir;
        WriteFile(dir / "m.it", ItModuleWithInstruments(c.instruments, c.samples));
        CheckInstrument(dir / "m.it", static_cast<std::uint32_t>(c.instruments.size()),
                        c.instrument, c.keys, c.region);
    }
}

// An XM module of one instrument and the changes to its bytes a case makes:
// `settings` at its sample map (offset 33 of the instrument header), and
// each sample header.
struct XmCase {
    const char* what;
    XmInstrument instrument;
    // Called once on the built module before it is written. It gets the file, the sample-map
    // offset and the offset of the first sample header, computed from headerSize.
    std::function<void(Bytes& file, std::size_t settings, std::size_t firstSampleHeader)> change;
    std::vector<KeyExpect> keys;
    sfz::Opcodes region;
};

// The instrument header after the module header (60 + 276 bytes) and its
// one pattern (9 + 4).
constexpr std::size_t kXmInstrumentAt = 349;

// An envelope of (tick, level) points at `settings`, with its flags.
void PutXmEnvelope(Bytes& file, std::size_t settings,
                   const std::vector<std::pair<int, int>>& points, std::uint8_t flags,
                   std::uint8_t sustain, std::uint16_t fadeout) {
    // Points go in as 16-bit pairs, tick then level, four bytes apart from settings + 96. The
    // point count, the sustain point's index, the flags and the fade-out follow at fixed offsets
    // from the same base.
    for (std::size_t i = 0; i < points.size(); ++i) {
        Put16(file, settings + 96 + 4 * i, static_cast<std::uint16_t>(points[i].first));
        Put16(file, settings + 98 + 4 * i, static_cast<std::uint16_t>(points[i].second));
    }
    file[settings + 192] = static_cast<std::uint8_t>(points.size());
    file[settings + 194] = sustain;
    file[settings + 200] = flags;
    Put16(file, settings + 206, fadeout);
}

std::vector<XmCase> XmCases() {
    // Eight 8-bit frames holding 1 to 8 before delta coding, with flags 0.
    const XmSample plain{XmDelta8({1, 2, 3, 4, 5, 6, 7, 8}), 0, "Plain"};
    // Leaves the module exactly as XmModule built it.
    const auto none = [](Bytes&, std::size_t, std::size_t) {};
    std::vector<XmCase> cases;

    XmSample high = plain;
    high.name = "High";
    high.relativeNote = 12;
    cases.push_back({"notes 1-48 to one sample, 49-96 to one an octave up; keys 12-107",
                     {{plain, high}},
                     [](Bytes& f, std::size_t settings, std::size_t) {
                         // Sets map bytes 48-95 to 1, so notes 49-96 use the second sample while
                         // 1-48 keep the zeros for the first. Note 1 sounds at key 12, so note 49
                         // is key 60. Keys below 12 and from 108 on stay unmapped.
                         std::fill_n(f.begin() + static_cast<std::ptrdiff_t>(settings) + 48, 48, 1);
                     },
                     {{0, ""},
                      {11, ""},
                      {12, "01 - Plain.wav", -4800},
                      {59, "01 - Plain.wav", -100},
                      {108, ""},
                      {60, "02 - High.wav", 0},
                      {107, "02 - High.wav", 4700}},
                     {{"lokey", "60"},
                      {"hikey", "107"},
                      {"pitch_keycenter", "60"},
                      {"tune", ""},
                      {"loop_mode", "no_loop"},
                      {"volume", "0"},
                      {"pan", "0"}}});

    // Four octaves down: 522.69 Hz, written at 523 Hz, 1.03 cents too high.
    XmSample low = plain;
    low.name = "Low";
    // Forty-eight semitones down from plain's rate. The written rate is rounded, and the rounding
    // is expected back as tune -1.
    low.relativeNote = -48;
    cases.push_back({"a rate below 866 Hz: its rounding in tune",
                     {{low}},
                     none,
                     {{60, "01 - Low.wav", -1.03}},
                     {{"pitch_keycenter", "60"}, {"tune", "-1"}}});

    // A header size of 40 leaves no room for a sample map, so the second sample is never reached
    // and every key from 12 to 107 plays the first.
    cases.push_back({"a header without a sample map: every note the first sample",
                     {{plain, high}, 40},
                     none,
                     {{11, ""}, {12, "01 - Plain.wav", -4800}, {107, "01 - Plain.wav", 4700}},
                     {{"lokey", "12"}, {"hikey", "107"}, {"ampeg_release", "0"}}});

    // 16-bit data, so loop offsets are bytes: 4 is frame 2, and 40 bytes reach past the eighth
    // frame, giving loop_end 7.
    XmSample pingPong{XmDelta16({1, 2, 3, 4, 5, 6, 7, 8}), 0x12, "Ping"};
    pingPong.loopStart = 4;   // bytes: frame 2
    pingPong.loopLength = 40; // past the end: cut to frame 8
    cases.push_back({"a 16-bit ping-pong loop, volume 32 and pan right",
                     {{pingPong}},
                     [](Bytes& f, std::size_t, std::size_t sample) {
                         // Byte 12 of the sample header is set to 32 of 64, half amplitude: -6.02
                         // dB. Byte 15 is set to 255 on a 0-255 pan: 255/256 × 200 - 100 = 99.22.
                         f[sample + 12] = 32;
                         f[sample + 15] = 0xFF;
                     },
                     {{60, "01 - Ping.wav", 0}},
                     {{"loop_mode", "loop_continuous"},
                      {"loop_start", "2"},
                      {"loop_end", "7"},
                      {"loop_type", "alternate"},
                      {"volume", "-6.02"},
                      {"pan", "99.22"}}});

    // At 125 BPM a tick is 0.02 s; fade-out 256 takes 512/65536 a tick: 2.56 s.
    cases.push_back(
        {"an envelope with a sustain point",
         {{plain}},
         [](Bytes& f, std::size_t settings, std::size_t) {
             // Flags 0x03 with sustain point 2 hold at (20, 32). The rise from 0 needs no
             // ampeg_start: attack is ticks 0-10, decay 10-20 to 32/64 = 50, and release 20-40 is
             // 0.4 s.
             PutXmEnvelope(f, settings, {{0, 0}, {10, 64}, {20, 32}, {40, 0}}, 0x03, 2, 256);
         },
         {{60, "01 - Plain.wav", 0}},
         {{"ampeg_start", ""},
          {"ampeg_attack", "0.2"},
          {"ampeg_hold", "0"},
          {"ampeg_decay", "0.2"},
          {"ampeg_sustain", "50"},
          {"ampeg_release", "0.4"},
          {"volume", "0"}}});
    cases.push_back({"an envelope without one: held at its end, the fade after the key",
                     {{plain}},
                     [](Bytes& f, std::size_t settings, std::size_t) {
                         // The peak of 32 goes into volume as -6.02 dB. The fall to 16 is half of
                         // that peak: sustain 50 after a 0.2 s decay. The release is the 2.56 s
                         // fade-out alone.
                         PutXmEnvelope(f, settings, {{0, 32}, {10, 16}}, 0x01, 0, 256);
                     },
                     {{60, "01 - Plain.wav", 0}},
                     {{"ampeg_attack", "0"},
                      {"ampeg_decay", "0.2"},
                      {"ampeg_sustain", "50"},
                      {"ampeg_release", "2.56"},
                      {"volume", "-6.02"}}});
    cases.push_back({"no envelope: silent at key-off, whatever the fade-out",
                     {{plain}},
                     [](Bytes& f, std::size_t settings, std::size_t) {
                         // Flags 0x00 switch the envelope off, and the sound stops at key-off
                         // despite fade-out 256.
                         PutXmEnvelope(f, settings, {{0, 0}, {5, 64}}, 0x00, 0, 256);
                     },
                     {{60, "01 - Plain.wav", 0}},
                     {{"ampeg_sustain", "100"}, {"ampeg_release", "0"}, {"volume", "0"}}});
    return cases;
}

TEST(Instrument, BuiltXmCases) {
    for (const XmCase& c : XmCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Bytes file = XmModule({c.instrument});
        // Offsets are from the instrument header's start: its sample map sits 33 bytes in, and the
        // first sample header follows the header's full size. The bytes are changed before the
        // file is written.
        c.change(file, kXmInstrumentAt + 33, kXmInstrumentAt + c.instrument.headerSize);
        WriteFile(dir / "m.xm", file);
        CheckInstrument(dir / "m.xm", 1, 1, c.keys, c.region);
    }
}

TEST(Instrument, OneWithoutSamplesPlaysNothing) {
    TempDir dir;
    // `none` maps no key at all, and `emptyOnly` maps every key to the zero-frame sample. Each
    // must still be read as an instrument, one that plays nothing.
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

TEST(Instrument, AnXmInstrumentWithoutSamplesPlaysNothing) {
    TempDir dir;
    // No samples (a 29-byte header), an empty sample only, then one that
    // plays: the numbers stay the module's.
    WriteFile(dir / "m.xm",
              XmModule({{{}, 29}, {{{{}, 0, "Empty"}}}, {{{XmDelta8({1, 2}), 0, "A"}}}}));
    Container container;
    ASSERT_EQ(Container::Open(dir / "m.xm", container), ConvertStatus::Ok);
    // The two silent instruments still count, so the third keeps number 3.
    ASSERT_EQ(InstrumentCount(container), 3u);
    for (std::uint32_t n : {1u, 2u}) {
        const auto instrument = ReadInstrument(container, n);
        ASSERT_TRUE(instrument);
        EXPECT_FALSE(instrument->Plays()) << "instrument " << n;
    }
    const auto third = ReadInstrument(container, 3);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->Plays());
    EXPECT_EQ(third->number, 3u);
    ASSERT_EQ(third->samples.size(), 1u);
    // The prefix is 02 because the second instrument's empty sample takes number 01.
    EXPECT_EQ(third->samples[0].file, "02 - A.wav");
}

TEST(Instrument, AnInstrumentFileNamesItsOwnSamples) {
    TempDir dir;
    InstrumentSpec spec;
    spec.name = "Piano=1";
    // Keys 0-59 play the second sample and 60-119 the first, which is why "Low" comes out as
    // region 0.
    spec.Map(0, 59, 2).Map(60, 119, 1);
    WriteFile(dir / "p.iti", ItInstrument({{Sample(0, 4, "High"), Bytes(4, 1)},
                                           {Sample(0, 4, "Low $x"), Bytes(4, 1)}},
                                          spec));
    Container container;
    ASSERT_EQ(Container::Open(dir / "p.iti", container), ConvertStatus::Ok);
    ASSERT_EQ(InstrumentCount(container), 1u);
    const auto instrument = ReadInstrument(container, 1);
    ASSERT_TRUE(instrument);
    // '=' in the instrument name becomes '_' in the file name, as '$' becomes '_' in the sample
    // file name below.
    EXPECT_EQ(InstrumentFileName(1, 1, instrument->name), "01 - Piano_1.sfz");
    const sfz::File file = sfz::Parse(SfzText(*instrument, "p.iti"));
    ASSERT_EQ(file.regions.size(), 2u);
    EXPECT_EQ(file.regions[0].Get("sample"), "02 - Low _x.wav");
    EXPECT_EQ(file.regions[1].Get("sample"), "01 - High.wav");
    EXPECT_EQ(file.regions[1].Get("lokey"), "60");
}

TEST(Instrument, ModulesInSampleModeAndS3mHaveNone) {
    TempDir dir;
    // An IT module built without instruments and an S3M module both report zero instruments, each
    // read in its own Container.
    WriteFile(dir / "s.it", ItModule({{Sample(0, 4, "A"), Bytes(4, 1)}}));
    WriteFile(dir / "s.s3m", S3mModule({{S3mSample(1, 0, 8363, 2, "Hat"), {0x80, 0x90}}}, 2));
    for (const char* name : {"s.it", "s.s3m"}) {
        Container container;
        ASSERT_EQ(Container::Open(dir / name, container), ConvertStatus::Ok);
        EXPECT_EQ(InstrumentCount(container), 0u) << name;
    }
}

} // namespace
