// Every instrument of the corpus IT modules, key by key: the SFZ text, read
// back by the tests' own SFZ reader, plays at every key the sample the
// module's keyboard table names, at the tracker's pitch to the cent, with the
// sample's loop, volume and pan and the instrument's envelope. The expected
// values are worked out here from the modules' raw header bytes.

#include "Container.h"
#include "ContainerConvert.h"
#include "Corpus.h"
#include "Instrument.h"
#include "RunProgram.h"
#include "SampleFileName.h"
#include "Sf2Reader.h"
#include "Sfz.h"
#include "SfzReader.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>

using namespace testfiles;

namespace {

// The module's bytes and the offsets its tables give.
struct RawIt {
    // The whole module file; every offset below indexes into it, and Get16 and Get32 read fields
    // from it.
    Bytes b;
    // Header fields, read once by the constructor. orders, instruments and samples size the offset
    // tables that follow the 0xC0-byte header; cmwt picks the instrument layout that ReadEnvelope
    // and CheckInstrument read.
    std::uint32_t orders = 0, instruments = 0, samples = 0, cmwt = 0, flags = 0, tempo = 0;

    // Reading b[0x33] needs at least 0x34 bytes, so a shorter file is not expected here; each
    // corpus module is read whole first.
    explicit RawIt(Bytes bytes) : b(std::move(bytes)) {
        orders = Get16(b, 0x20);
        instruments = Get16(b, 0x22);
        samples = Get16(b, 0x24);
        cmwt = Get16(b, 0x2A);
        flags = Get16(b, 0x2C);
        tempo = b[0x33];
    }
    // Instrument n counts from 1, and its 32-bit offset sits in the table after the header and the
    // order list, which takes one byte per order. With 10 orders, instrument 1 is read at 0xC0 +
    // 10 and instrument 2 four bytes further.
    std::size_t Instrument(std::uint32_t n) const { return Get32(b, 0xC0 + orders + 4 * (n - 1)); }
    // Sample offsets come right after the instrument table, so they are shifted by four bytes per
    // instrument.
    std::size_t Sample(std::uint32_t n) const {
        return Get32(b, 0xC0 + orders + 4 * instruments + 4 * (n - 1));
    }
    bool SampleHasData(std::uint32_t n) const {
        // Sample number 0 is an empty keyboard slot, and numbers above the count point past the
        // table. Both count as silent, so callers need no check of their own.
        if (n == 0 || n > samples)
            return false;
        const std::size_t h = Sample(n);
        // A sample has data only when flag bit 1 is set and its 32-bit length at 0x30, which
        // CheckInstrument uses as the frame count, is nonzero.
        return (b[h + 0x12] & 1) != 0 && Get32(b, h + 0x30) != 0;
    }
};

// The envelope of (f): points, held point, loop, peak.
struct Envelope {
    // This is set only when the flag's enable bit is on and at least one point was read, so Adsr
    // never indexes an empty list.
    bool on = false;
    std::vector<std::pair<double, int>> points; // seconds, level
    // This is the index of the held point, kept only when it names an existing point.
    std::optional<std::size_t> sustain;
    // These are the first and last point indexes of the loop, kept only when first <= last and
    // last names an existing point.
    std::optional<std::pair<std::size_t, std::size_t>> loop;
};

// The envelope is read from instrument header h. Point times are stored in ticks and come out in
// seconds, multiplied by `tick`; levels are kept as stored.
Envelope ReadEnvelope(const RawIt& m, std::size_t h, double tick) {
    Envelope e;
    std::uint8_t flags = 0;
    std::size_t loopBegin = 0, loopEnd = 0, sustainBegin = 0;
    // The newer layout holds a point count and three-byte points: a level byte, then a 16-bit
    // tick.
    if (m.cmwt >= 0x200) {
        flags = m.b[h + 0x130];
        // The count is capped at 25, so a corrupt count cannot read beyond the point area.
        const std::size_t count = std::min<std::size_t>(m.b[h + 0x131], 25);
        loopBegin = m.b[h + 0x132];
        loopEnd = m.b[h + 0x133];
        sustainBegin = m.b[h + 0x134];
        for (std::size_t i = 0; i < count; ++i)
            e.points.emplace_back(Get16(m.b, h + 0x137 + 3 * i) * tick, m.b[h + 0x136 + 3 * i]);
    } else {
        // The older layout has no count. Two-byte points (tick, level) end at the first tick byte
        // of 0xFF, or after 25 points.
        flags = m.b[h + 0x11];
        loopBegin = m.b[h + 0x12];
        loopEnd = m.b[h + 0x13];
        sustainBegin = m.b[h + 0x14];
        for (std::size_t i = 0; i < 25 && m.b[h + 0x1F8 + 2 * i] != 0xFF; ++i)
            e.points.emplace_back(m.b[h + 0x1F8 + 2 * i] * tick, m.b[h + 0x1F9 + 2 * i]);
    }
    // Both layouts use the same flag bits: 1 enables the envelope, 2 its loop, and 4 its held
    // point.
    e.on = (flags & 1) && !e.points.empty();
    if ((flags & 4) && sustainBegin < e.points.size())
        e.sustain = sustainBegin;
    if ((flags & 2) && loopBegin <= loopEnd && loopEnd < e.points.size())
        e.loop.emplace(loopBegin, loopEnd);
    return e;
}

// These are the ampeg_ values one instrument's <group> must carry. The defaults (sustain 100, peak
// 64) describe a note at full level with no envelope.
struct ExpectedGroup {
    std::optional<double> start;
    // Times are in seconds and sustain is a percentage of the peak.
    double attack = 0, hold = 0, decay = 0, sustain = 100, release = 0;
    // The peak scales the region volume in the callers. 64 is full, so the default adds 0 dB.
    int peak = 64;
};

// Steps 1-5 of (f)'s ADSR, for an Impulse Tracker (`it`) or FastTracker 2
// instrument.
ExpectedGroup Adsr(const Envelope& e, double fade /* seconds, 0 none */, bool it) {
    ExpectedGroup g;
    // Without an envelope, an IT note fades out over its fade time, or over 100 s when it has
    // none. An FT2 note always gets release 0.
    if (!e.on) {
        g.release = !it ? 0 : fade > 0 ? fade : 100;
        return g;
    }
    // `s` is the point the note rests on: the held point, else the loop's first point, else the
    // last point.
    const std::size_t last = e.points.size() - 1;
    const std::size_t s = e.sustain ? *e.sustain : e.loop ? e.loop->first : last;
    int peak = 0;
    // The peak is the highest level up to the resting point, so a rise after it does not count.
    for (std::size_t i = 0; i <= s; ++i)
        peak = std::max(peak, e.points[i].second);
    g.peak = peak;
    // If the envelope stays at level 0 until it rests, the note is silent. Only sustain 0 and peak
    // 0 are reported; the times stay at zero.
    if (peak == 0) {
        g.sustain = 0;
        return g;
    }
    std::size_t a = 0;
    // This loop always stops, because the peak was taken from a point at or before s.
    while (e.points[a].second != peak)
        ++a;
    std::size_t b = a;
    // b is moved across the run of points that stay at the peak, up to s. Hold is the time from
    // the first to the last of them. For points (0,0), (0.1,64), (0.2,64), (0.4,32) with s = 3:
    // attack 0.1, hold 0.1, decay 0.2, sustain 50.
    while (b + 1 <= s && e.points[b + 1].second == peak)
        ++b;
    const auto t = [&](std::size_t i) { return e.points[i].first; };
    g.attack = t(a);
    g.hold = t(b) - t(a);
    // A start level is written only when the attack does not begin at point 0 and point 0 is above
    // zero. For example, (0,32) then (0.1,64) gives ampeg_start 50.
    if (a > 0 && e.points[0].second > 0)
        g.start = 100.0 * e.points[0].second / peak;
    g.decay = t(s) - t(b);
    g.sustain = 100.0 * e.points[s].second / peak;
    // An IT envelope that neither holds nor loops ends on its last point. Its fade then begins at
    // once, so the fade is added to the decay, which falls to 0.
    if (it && !e.sustain && !e.loop && fade > 0 && e.points[s].second > 0) {
        g.decay += fade;
        g.sustain = 0;
    }
    if (g.sustain == 0)
        return g;
    // A release the envelope never reaches stays at the 100 s ceiling.
    double release = 100;
    // The search for the first point after s that reaches zero ends at the loop's last point when
    // the loop reaches past s; past that point the envelope would wrap. For example, s at 0.3 s
    // followed by (0.5,0) gives a release of 0.2.
    const std::size_t end = e.loop && e.loop->second >= s ? e.loop->second : last;
    for (std::size_t i = s + 1; i <= end; ++i)
        if (e.points[i].second == 0) {
            release = std::min(release, t(i) - t(s));
            break;
        }
    if (fade > 0)
        release = std::min(release, !it || e.loop ? fade : t(last) - t(s) + fade);
    g.release = release;
    return g;
}

// Compares a time or level written with at most 4 decimals.
void ExpectWritten(const sfz::Region& r, const std::string& opcode, double expected) {
    const auto text = r.Get(opcode);
    ASSERT_TRUE(text) << opcode << " missing";
    // The tolerance is half of the fourth decimal place, plus 1e-9 so that a value rounded exactly
    // at the half still passes.
    EXPECT_NEAR(std::stod(*text), expected, 0.00005 + 1e-9) << opcode;
}

void ExpectGroup(const sfz::Region& r, const ExpectedGroup& g) {
    // ampeg_start must be absent whenever Adsr found no start level, not merely zero.
    if (g.start)
        ExpectWritten(r, "ampeg_start", *g.start);
    else
        EXPECT_FALSE(r.Get("ampeg_start"));
    ExpectWritten(r, "ampeg_attack", g.attack);
    ExpectWritten(r, "ampeg_hold", g.hold);
    ExpectWritten(r, "ampeg_decay", g.decay);
    ExpectWritten(r, "ampeg_sustain", g.sustain);
    ExpectWritten(r, "ampeg_release", g.release);
}

// Checks one instrument's SFZ text against the module's bytes.
void CheckInstrument(const RawIt& m, std::uint32_t n, const std::string& text,
                     const fs::path& folder) {
    // h is the instrument's header offset, from which the keyboard table, the envelope and the
    // fade are read.
    const std::size_t h = m.Instrument(n);
    // One tick lasts 2.5 / tempo seconds, so tempo 125 gives 0.02 s.
    const double tick = 2.5 / m.tempo;
    const bool newFormat = m.cmwt >= 0x200;
    // The newer layout scales its 16-bit fade field by 64, the older by 128.
    const double fadeUnits = newFormat ? Get16(m.b, h + 0x14) * 64.0 : Get16(m.b, h + 0x18) * 128.0;
    // The fade lasts as many ticks as it takes to bring 65536 down to zero, rounded up. A
    // newer-layout field of 256 gives 16384 per tick, hence 4 ticks, or 0.08 s at tempo 125.
    const double fade = fadeUnits > 0 ? std::ceil(65536 / fadeUnits) * tick : 0;
    const ExpectedGroup g = Adsr(ReadEnvelope(m, h, tick), fade, true);
    // Only the newer layout has an instrument global volume. It is capped at 128, and older
    // instruments count as full.
    const int globalVolume = newFormat ? std::min(128, int{m.b[h + 0x18]}) : 128;
    // The instrument pan counts only when its 0x80 bit is clear. The low seven bits are capped at
    // 64; otherwise the pan is left to the sample.
    const std::optional<int> instrumentPan =
        newFormat && (m.b[h + 0x19] & 0x80) == 0
            ? std::optional<int>(std::min(64, m.b[h + 0x19] & 0x7F))
            : std::nullopt;

    const sfz::File file = sfz::Parse(text);
    // The streamed message is built only when the check fails, so front() is reached only when
    // there are problems.
    EXPECT_TRUE(file.problems.empty()) << file.problems.front();
    ASSERT_FALSE(file.regions.empty());
    // All 128 MIDI keys are checked, including those above the table, so that a region reaching
    // past the table shows up.
    for (int key = 0; key < 128; ++key) {
        SCOPED_TRACE("key " + std::to_string(key));
        const auto regions = file.At(key);
        // The keyboard table holds two bytes per key, a note then a sample number, for keys 0 to
        // 119. Keys 120 to 127 count as slot 0, which is silent.
        const std::uint32_t s = key < 120 ? m.b[h + 0x41 + 2 * key] : 0;
        if (!m.SampleHasData(s)) {
            // The message is built only on failure, that is, only when a region exists.
            EXPECT_TRUE(regions.empty()) << "plays " << *regions[0]->Get("sample");
            continue;
        }
        ASSERT_EQ(regions.size(), 1u);
        const sfz::Region& r = *regions[0];
        const std::size_t sh = m.Sample(s);
        // The note is the pitch the tracker plays for this key. It may differ from the key, which
        // is how one sample covers a range.
        const int note = m.b[h + 0x40 + 2 * key];

        // The sample's WAVE file, by its number, beside the SFZ file.
        const std::string sample = r.Get("sample").value_or("");
        char prefix[8];
        // The file name must begin with the sample number as two digits or more, followed either
        // by " - " and a name or by ".wav". Sample 8 gives "08.wav".
        std::snprintf(prefix, sizeof prefix, "%02u", s);
        EXPECT_TRUE(sample.rfind(std::string(prefix) + " - ", 0) == 0 ||
                    sample == std::string(prefix) + ".wav")
            << sample << " for sample " << s;
        EXPECT_TRUE(fs::is_regular_file(folder / fs::path(sample))) << sample;

        // The region must play the table's note to within one cent: note 60 gives 0 cents and note
        // 72 gives 1200, whatever the key.
        EXPECT_NEAR(r.CentsAt(key), 100.0 * (note - 60), 1.0);

        const std::uint8_t flags = m.b[sh + 0x12];
        const std::uint32_t frames = Get32(m.b, sh + 0x30);
        // A loop is valid only if it starts before both its end and the sample's last frame. The
        // sustain loop (bit 0x20, fields at 0x40) wins over the plain loop (bit 0x10, fields at
        // 0x34).
        const bool sustain =
            (flags & 0x20) && Get32(m.b, sh + 0x40) < std::min(Get32(m.b, sh + 0x44), frames);
        const bool loop =
            (flags & 0x10) && Get32(m.b, sh + 0x34) < std::min(Get32(m.b, sh + 0x38), frames);
        if (sustain || loop) {
            const std::size_t at = sustain ? 0x40 : 0x34;
            EXPECT_EQ(r.Get("loop_mode"), sustain ? "loop_sustain" : "loop_continuous");
            EXPECT_EQ(r.Number("loop_start", -1), Get32(m.b, sh + at));
            // loop_end is inclusive, so the stored end, clipped to the frame count, is reduced by
            // one. A stored end of 100 on a 90-frame sample gives 89.
            EXPECT_EQ(r.Number("loop_end", -1), std::min(Get32(m.b, sh + at + 4), frames) - 1);
            // loop_type is written exactly when the chosen loop's bit (0x80 for sustain, 0x40 for
            // the plain loop) is set, as with loop_type=alternate in the worked example.
            EXPECT_EQ(r.Get("loop_type").has_value(), (flags & (sustain ? 0x80 : 0x40)) != 0);
        } else {
            EXPECT_EQ(r.Get("loop_mode"), "no_loop");
        }

        // The region volume is the product of the sample's two volume bytes (each capped at 64),
        // the instrument global volume out of 128, and the envelope peak out of 64. A product of
        // 0.5 gives -6.02 dB.
        const double product = std::min(64, int{m.b[sh + 0x13]}) / 64.0 *
                               std::min(64, int{m.b[sh + 0x11]}) / 64.0 * globalVolume / 128.0 *
                               g.peak / 64.0;
        // A silent product is expected as -144 dB. The default of 1000 makes a missing opcode
        // fail.
        EXPECT_NEAR(r.Number("volume", 1000), product > 0 ? 20 * std::log10(product) : -144,
                    0.005 + 1e-9);
        const std::uint8_t samplePan = m.b[sh + 0x2F];
        const std::optional<int> pan =
            (samplePan & 0x80) ? std::optional<int>(std::min(64, samplePan & 0x7F)) : instrumentPan;
        if (pan)
            EXPECT_NEAR(r.Number("pan", 1000), (*pan * 4 - 128) / 128.0 * 100, 0.005 + 1e-9);
        else
            EXPECT_FALSE(r.Get("pan"));

        // Every key of an instrument shares one ExpectedGroup, because the envelope belongs to the
        // instrument and not to the sample.
        ExpectGroup(r, g);
    }
}

// Converts the container `source` into its folder in `dir`, as a run does;
// the folder.
fs::path ConvertInto(const fs::path& source, const TempDir& dir) {
    // The conversion writes the sample WAVE files that CheckInstrument and CheckXmInstrument look
    // for beside the SFZ text.
    SampleConverter converter;
    const fs::path folder = dir / ContainerFolderName(source);
    // A failed status is recorded as a failure, but the folder is still returned, so the
    // per-instrument checks report what is missing.
    EXPECT_EQ(ConvertContainer(converter, source, folder, {}).status, ConvertStatus::Ok);
    return folder;
}

TEST(InstrumentCorpus, EveryItInstrumentPlaysAsInTheTracker) {
    ORVIK_NEED_CORPUS();
    std::size_t checked = 0;
    // The directory order does not matter; only the total count is checked at the end.
    for (const auto& entry : fs::directory_iterator(corpus::Dir() / "modules")) {
        if (entry.path().extension() != ".it")
            continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto bytes = ReadFile(entry.path());
        ASSERT_TRUE(bytes);
        const RawIt m(*bytes);

        TempDir dir;
        const fs::path folder = ConvertInto(entry.path(), dir);

        Container container;
        ASSERT_EQ(Container::Open(entry.path(), container), ConvertStatus::Ok);
        // With header flag bit 4 clear, the module plays samples directly and must yield no
        // instruments.
        if ((m.flags & 4) == 0) {
            EXPECT_EQ(InstrumentCount(container), 0u) << "a module in sample mode";
            continue;
        }
        ASSERT_EQ(InstrumentCount(container), m.instruments);
        for (std::uint32_t n = 1; n <= m.instruments; ++n) {
            SCOPED_TRACE("instrument " + std::to_string(n));
            const auto instrument = ReadInstrument(container, n);
            ASSERT_TRUE(instrument);
            bool plays = false;
            // An instrument plays when any of its 120 table keys names a sample with data. The
            // converter's own Plays() must agree.
            for (int key = 0; key < 120; ++key)
                plays = plays || m.SampleHasData(m.b[m.Instrument(n) + 0x41 + 2 * key]);
            EXPECT_EQ(instrument->Plays(), plays);
            if (!plays)
                continue;
            // Each playing instrument's SFZ text is generated in memory from the container and
            // checked against bytes that were read separately.
            CheckInstrument(m, n, SfzText(*instrument, name), folder);
            ++checked;
        }
    }
    // 15 + 11 + 2 + 10 + 1 + 2 + 5 + 14 + 6 instruments that play: gd-cancn's
    // 1 and 7 name an empty slot and one past the samples, gd-myla's 15 and
    // 16 no sample at all.
    EXPECT_EQ(checked, 66u);
}

// (f)'s worked example, whole.
TEST(InstrumentCorpus, GuitarOfGdCancnIsTheWorkedExample) {
    ORVIK_NEED_CORPUS();
    Container container;
    ASSERT_EQ(Container::Open(corpus::Dir() / "modules" / "pingus-data__gd-cancn.it", container),
              ConvertStatus::Ok);
    // Instrument 6 of this module is one the IT corpus test also checks key by key; here the whole
    // text is fixed.
    const auto instrument = ReadInstrument(container, 6);
    ASSERT_TRUE(instrument);
    // The file name takes a two-digit number, from the instrument number and count, followed by
    // the instrument's name.
    EXPECT_EQ(InstrumentFileName(6, InstrumentCount(container), instrument->name),
              "06 - guitar_myth.sfz");
    EXPECT_EQ(SfzText(*instrument, "pingus-data__gd-cancn.it"),
              "// pingus-data__gd-cancn.it, instrument 6\n"
              "<group>\n"
              "ampeg_attack=0 ampeg_hold=0 ampeg_decay=0 ampeg_sustain=100 ampeg_release=0.64\n"
              "<region>\n"
              "lokey=0 hikey=59 pitch_keycenter=48\n"
              "loop_mode=loop_continuous loop_start=86927 loop_end=111554 loop_type=alternate\n"
              "volume=0\n"
              "sample=08.wav\n"
              "<region>\n"
              "lokey=60 hikey=71 pitch_keycenter=60\n"
              "loop_mode=loop_continuous loop_start=74527 loop_end=96191 loop_type=alternate\n"
              "volume=0\n"
              "sample=09.wav\n"
              "<region>\n"
              "lokey=72 hikey=119 pitch_keycenter=72\n"
              "loop_mode=loop_continuous loop_start=36827 loop_end=39999 loop_type=alternate\n"
              "volume=0\n"
              "sample=10.wav\n");
}

// An XM module (version 1.04: each instrument's sample data follows its
// sample headers) or XI file, walked from its raw bytes: where each
// instrument's header, settings and samples lie.
struct RawXm {
    // One instrument's offsets in the file.
    struct Slot {
        // This is the offset of the instrument's name.
        std::size_t name = 0;
        std::optional<std::size_t> settings; // the sample map and what follows
        std::uint32_t firstSample = 0;       // the file's numbering, 1-based
        std::vector<std::size_t> samples;    // offset of each 40-byte sample header
    };
    Bytes b;
    // True for a module and false for a single-instrument XI file; it decides the layout the
    // constructor walks.
    bool module = false;
    // This stays at 125 for an XI file, which carries no tempo of its own.
    unsigned tempo = 125;
    std::vector<Slot> instruments;
    // This is the running sample count over all instruments, from which each slot's firstSample is
    // numbered.
    std::uint32_t sampleCount = 0;

    explicit RawXm(Bytes bytes) : b(std::move(bytes)) {
        // The first 17 bytes tell a module from an XI file.
        module = std::string(b.begin(), b.begin() + 17) == "Extended Module: ";
        if (!module) {
            // An XI file has fixed offsets: the name at 21 and settings at 66, with a 16-bit
            // sample count at 296 and headers from 298.
            Slot slot{21, 66, 0, {}};
            AddSamples(slot, 298, Get16(b, 296));
            instruments.push_back(slot);
            return;
        }
        EXPECT_EQ(Get16(b, 58), 0x0104);
        tempo = Get16(b, 78);
        // The pattern data begins after the header, whose size is stored at 60. Each pattern adds
        // its header length plus the 16-bit packed size at offset 7.
        std::size_t at = 60 + Get32(b, 60);
        for (unsigned p = 0; p < Get16(b, 70); ++p)
            at += Get32(b, at) + Get16(b, at + 7);
        // The walk stops early if fewer than 29 bytes remain, since the sample count at offset 27
        // could not be read.
        for (unsigned i = 0; i < Get16(b, 72) && at + 29 <= b.size(); ++i) {
            const std::size_t size = Get32(b, at);
            Slot slot{
                at + 4, size >= 241 ? std::optional<std::size_t>(at + 33) : std::nullopt, 0, {}};
            at = AddSamples(slot, at + size, Get16(b, at + 27));
            instruments.push_back(slot);
        }
    }
    // Adds `count` sample headers at `at`; where the data after them ends.
    std::size_t AddSamples(Slot& slot, std::size_t at, unsigned count) {
        // Sample data begins after all of an instrument's 40-byte headers; each header's first
        // 32-bit field is then added as its data length.
        std::size_t data = at + 40 * count;
        for (unsigned s = 0; s < count; ++s) {
            slot.samples.push_back(at + 40 * s);
            // firstSample is set only when the instrument has samples, so an empty slot keeps 0,
            // and XmKeySample's index check then rejects every key.
            if (s == 0)
                slot.firstSample = sampleCount + 1;
            data += Get32(b, at + 40 * s);
        }
        sampleCount += count;
        return data;
    }
};

// The index among the instrument's samples of the one that `key` plays,
// when it plays one with data. Notes 1..96 are keys 12..107; a header
// without settings maps all of them to its first sample.
std::optional<unsigned> XmKeySample(const RawXm& m, const RawXm::Slot& slot, int key,
                                    const std::set<std::uint32_t>& withData) {
    // Only keys 12 to 107 reach the 96-entry sample map.
    if (key < 12 || key > 107)
        return std::nullopt;
    const unsigned index =
        slot.settings ? m.b[*slot.settings + static_cast<std::size_t>(key - 12)] : 0;
    // A map entry past the instrument's samples, or a sample the manifest lists without data,
    // leaves the key silent.
    if (index >= slot.samples.size() || withData.count(slot.firstSample + index) == 0)
        return std::nullopt;
    return index;
}

// Checks one XM or XI instrument's SFZ text against the file's bytes.
void CheckXmInstrument(const RawXm& m, const RawXm::Slot& slot, const std::string& text,
                       const fs::path& folder, const std::set<std::uint32_t>& withData) {
    // At tempo 125 a tick lasts 0.02 s, the same value as for IT.
    const double tick = 2.5 / m.tempo;
    Envelope e;
    double fade = 0;
    if (slot.settings) {
        const std::size_t o = *slot.settings;
        const std::size_t count = m.b[o + 192];
        // Points take four bytes: a 16-bit tick, then a 16-bit level capped at 64. A count above
        // 12 drops all the points, which leaves the envelope off.
        for (std::size_t i = 0; count <= 12 && i < count; ++i)
            e.points.emplace_back(Get16(m.b, o + 96 + 4 * i) * tick,
                                  std::min<int>(64, Get16(m.b, o + 98 + 4 * i)));
        // The FT2 flag bits differ from IT: 1 enables, 2 marks the held point, and 4 the loop.
        const std::uint8_t flags = m.b[o + 200];
        e.on = (flags & 1) && !e.points.empty();
        if ((flags & 2) && m.b[o + 194] < e.points.size())
            e.sustain = m.b[o + 194];
        if ((flags & 4) && m.b[o + 195] <= m.b[o + 196] && m.b[o + 196] < e.points.size())
            e.loop.emplace(m.b[o + 195], m.b[o + 196]);
        // The fade field is scaled by 2. A value of 1024 gives 2048 per tick, hence 32 ticks, or
        // 0.64 s at tempo 125.
        const double units = Get16(m.b, o + 206) * 2.0;
        fade = units > 0 ? std::ceil(65536 / units) * tick : 0;
    }
    const ExpectedGroup g = Adsr(e, fade, false);
    // Sample numbers are padded to the digit count of the file's sample total, with at least two
    // digits. A file with 128 samples names sample 3 "003".
    const int width = std::max<int>(2, static_cast<int>(std::to_string(m.sampleCount).size()));

    const sfz::File file = sfz::Parse(text);
    EXPECT_TRUE(file.problems.empty()) << file.problems.front();
    ASSERT_FALSE(file.regions.empty());
    for (int key = 0; key < 128; ++key) {
        SCOPED_TRACE("key " + std::to_string(key));
        const auto regions = file.At(key);
        const std::optional<unsigned> played = XmKeySample(m, slot, key, withData);
        if (!played) {
            EXPECT_TRUE(regions.empty()) << "plays " << *regions[0]->Get("sample");
            continue;
        }
        const unsigned index = *played;
        const std::uint32_t s = slot.firstSample + index;
        ASSERT_EQ(regions.size(), 1u);
        const sfz::Region& r = *regions[0];
        const std::size_t sh = slot.samples[index];

        const std::string sample = r.Get("sample").value_or("");
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%0*u", width, s);
        EXPECT_TRUE(sample.rfind(std::string(prefix) + " - ", 0) == 0 ||
                    sample == std::string(prefix) + ".wav")
            << sample << " for sample " << s;
        // The WAVE file is read for its rate, its channel count and its length. A missing file
        // parses as empty bytes and fails the assertion.
        const auto wave = ParseWave(ReadFile(folder / fs::path(sample)).value_or(Bytes{}));
        ASSERT_TRUE(wave) << sample;

        // The tracker plays note n at 8363 Hz x 2^((n - 49 + relative note +
        // finetune / 128) / 12); the WAVE file plays at its own rate.
        const double semitones = key - 60 + static_cast<std::int8_t>(m.b[sh + 16]) +
                                 static_cast<std::int8_t>(m.b[sh + 13]) / 128.0;
        // The WAVE file's own rate shifts the expected cents. With key 60, no relative note or
        // finetune, and a 16726 Hz file, the region must play -1200 cents.
        EXPECT_NEAR(r.CentsAt(key), 100 * semitones - 1200 * std::log2(wave->sampleRate / 8363.0),
                    1.0);

        const std::uint8_t type = m.b[sh + 14];
        // Loop fields are in bytes. Bits 0x10 and 0x20 each double the bytes per frame, so a loop
        // start of 1000 becomes frame 500 when one bit is set.
        const std::uint32_t unit = ((type & 0x10) ? 2 : 1) * ((type & 0x20) ? 2 : 1);
        const std::uint32_t frames =
            static_cast<std::uint32_t>(wave->data.size() / (2 * wave->channels));
        const std::uint32_t begin = Get32(m.b, sh + 4) / unit;
        const std::uint32_t end =
            std::min((Get32(m.b, sh + 4) + Get32(m.b, sh + 8)) / unit, frames);
        // Either low type bit asks for a loop. XM has no sustain loop, so only loop_continuous can
        // appear, and bit 2 adds loop_type.
        if ((type & 3) != 0 && begin < end) {
            EXPECT_EQ(r.Get("loop_mode"), "loop_continuous");
            EXPECT_EQ(r.Number("loop_start", -1), begin);
            EXPECT_EQ(r.Number("loop_end", -1), end - 1);
            EXPECT_EQ(r.Get("loop_type").has_value(), (type & 2) != 0);
        } else {
            EXPECT_EQ(r.Get("loop_mode"), "no_loop");
        }

        // An XM volume is only the sample volume, capped at 64, times the envelope peak; there is
        // no instrument global volume.
        const double product = std::min(64, int{m.b[sh + 12]}) / 64.0 * g.peak / 64.0;
        EXPECT_NEAR(r.Number("volume", 1000), product > 0 ? 20 * std::log10(product) : -144,
                    0.005 + 1e-9);
        // The XM pan byte is always written. It maps 128 to 0, 0 to -100 and 255 to 99.22.
        EXPECT_NEAR(r.Number("pan", 1000), (m.b[sh + 15] - 128) / 128.0 * 100, 0.005 + 1e-9);
        ExpectGroup(r, g);
    }
}

TEST(InstrumentCorpus, EveryXmAndXiInstrumentPlaysAsInTheTracker) {
    ORVIK_NEED_CORPUS();
    // The folder's manifest: file -> the samples with data (first two columns).
    std::map<std::string, std::set<std::uint32_t>> withData;
    std::ifstream manifest(corpus::Dir() / "modules-xm" / "manifest.tsv");
    std::string line;
    // The first line holds the column names and is skipped.
    std::getline(manifest, line); // the column names
    while (std::getline(manifest, line)) {
        const std::size_t tab = line.find('\t');
        // Only the first two columns are read: the file name, then a sample number.
        withData[line.substr(0, tab)].insert(
            static_cast<std::uint32_t>(std::stoul(line.substr(tab + 1))));
    }
    // An empty map means the manifest was not read, and then every instrument would seem silent.
    ASSERT_FALSE(withData.empty());
    std::size_t checked = 0, files = 0;
    for (const auto& entry : fs::directory_iterator(corpus::Dir() / "modules-xm")) {
        const auto extension = entry.path().extension();
        if (extension != ".xm" && extension != ".xi")
            continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto bytes = ReadFile(entry.path());
        ASSERT_TRUE(bytes);
        const RawXm m(*bytes);

        TempDir dir;
        const fs::path folder = ConvertInto(entry.path(), dir);

        Container container;
        ASSERT_EQ(Container::Open(entry.path(), container), ConvertStatus::Ok);
        ASSERT_EQ(InstrumentCount(container), m.instruments.size());
        for (std::uint32_t n = 1; n <= m.instruments.size(); ++n) {
            SCOPED_TRACE("instrument " + std::to_string(n));
            const RawXm::Slot& slot = m.instruments[n - 1];
            const auto instrument = ReadInstrument(container, n);
            ASSERT_TRUE(instrument);
            bool plays = false;
            for (int key = 0; key < 120; ++key)
                plays = plays || XmKeySample(m, slot, key, withData[name]);
            EXPECT_EQ(instrument->Plays(), plays);
            if (!plays)
                continue;
            CheckXmInstrument(m, slot, SfzText(*instrument, name), folder, withData[name]);
            ++checked;
        }
        ++files;
    }
    // 22 files across both extensions must be found, so a file that goes missing from the folder
    // shows up.
    EXPECT_EQ(files, 22u);
    // 112 of the 269 module instruments play (rafkill's song5 holds 128 and
    // plays 33, ri-li's jeu2 60 and 16), and all 10 XI files.
    EXPECT_EQ(checked, 112u + 10u);
}

// (f)'s XM worked example, whole, and the same instrument cut into an XI
// file: its own sample numbers, and 125 BPM.
TEST(InstrumentCorpus, FingeredBassOfMenuIsTheWorkedExample) {
    ORVIK_NEED_CORPUS();
    // The same three regions appear in both files; only the sample numbers differ.
    const std::string regions = "<region>\n"
                                "lokey=12 hikey=66 pitch_keycenter=60\n"
                                "loop_mode=loop_continuous loop_start=2748 loop_end=3200\n"
                                "volume=0 pan=0\n"
                                "sample=03 - Fingered Bass G2.wav\n"
                                "<region>\n"
                                "lokey=67 hikey=70 pitch_keycenter=60\n"
                                "loop_mode=loop_continuous loop_start=2520 loop_end=2944\n"
                                "volume=-0.86 pan=0\n"
                                "sample=02 - Fingered Bass A1.wav\n"
                                "<region>\n"
                                "lokey=71 hikey=107 pitch_keycenter=60\n"
                                "loop_mode=loop_continuous loop_start=2808 loop_end=3164\n"
                                "volume=0 pan=0\n"
                                "sample=04 - Fingered Bass A#2.wav\n";
    {
        Container container;
        ASSERT_EQ(
            Container::Open(corpus::Dir() / "modules-xm" / "ceferino-data__menu.xm", container),
            ConvertStatus::Ok);
        const auto instrument = ReadInstrument(container, 2);
        ASSERT_TRUE(instrument);
        EXPECT_EQ(InstrumentFileName(2, InstrumentCount(container), instrument->name),
                  "02 - Fingered Bass.sfz");
        // The module's own tempo gives a release of 1.5767 s; the XI copy at 125 gives 2.22 s.
        EXPECT_EQ(SfzText(*instrument, "ceferino-data__menu.xm"),
                  "// ceferino-data__menu.xm, instrument 2\n"
                  "<group>\n"
                  "ampeg_attack=0 ampeg_hold=0 ampeg_decay=0 ampeg_sustain=100 "
                  "ampeg_release=1.5767\n" +
                      regions);
    }
    std::string renumbered = regions;
    // The replacements run from the lowest number up. Changing "=03 - " first would leave two "=02
    // - ", and find() would then rename the wrong one.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"=02 - ", "=01 - "},
                                   {"=03 - ", "=02 - "},
                                   {"=04 - ", "=03 - "}})
        renumbered.replace(renumbered.find(from), from.size(), to);
    Container container;
    ASSERT_EQ(
        Container::Open(corpus::Dir() / "modules-xm" / "ceferino-data__menu__i02.xi", container),
        ConvertStatus::Ok);
    const auto instrument = ReadInstrument(container, 1);
    ASSERT_TRUE(instrument);
    EXPECT_EQ(SfzText(*instrument, "ceferino-data__menu__i02.xi"),
              "// ceferino-data__menu__i02.xi, instrument 1\n"
              "<group>\n"
              "ampeg_attack=0 ampeg_hold=0 ampeg_decay=0 ampeg_sustain=100 "
              "ampeg_release=2.22\n" +
                  renumbered);
}

// A real reader: Polyphone turns every corpus SFZ file into a SoundFont, and
// the SoundFont holds each region's sample (its frames and rate), key range,
// root key and loop. Polyphone leaves out silently what it cannot read, so
// the files are compared, whatever its exit status says.
#ifdef ORVIK_POLYPHONE
TEST(InstrumentCorpus, PolyphoneReadsEveryRegion) {
    ORVIK_NEED_CORPUS();
    TempDir out, scratch;
    // Each folder to its own: both hold a module named libxmp__stereo.
    for (const char* folder : {"modules", "modules-xm"}) {
        std::vector<std::string> args{ORVIK_CONVERT_EXE, "-q", "--sfz", "-o",
                                      runprogram::Arg(out / folder)};
        for (const auto& entry : fs::directory_iterator(corpus::Dir() / folder))
            if (entry.path().extension() == ".it" || entry.path().extension() == ".xm" ||
                entry.path().extension() == ".xi")
                args.push_back(runprogram::Arg(entry.path()));
        // All files of a folder go to one converter run, whose exit status must be 0.
        const auto ripped = runprogram::Run(args, scratch.path());
        ASSERT_EQ(ripped.exitStatus, 0) << ripped.out << ripped.err;
    }

    // QT_QPA_PLATFORM=offscreen lets the Qt program start without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path sf2Folder = scratch / "sf2";
    std::size_t files = 0, regions = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out.path())) {
        if (entry.path().extension() != ".sfz")
            continue;
        SCOPED_TRACE(entry.path().string());
        // The SoundFont folder is emptied before each run, so a SoundFont left by the previous
        // file is never read in place of a missing one.
        fs::remove_all(sf2Folder);
        fs::create_directories(sf2Folder);
        const auto run =
            runprogram::Run({ORVIK_POLYPHONE, "-1", "-i", runprogram::Arg(entry.path()), "-d",
                             runprogram::Arg(sf2Folder), "-o", "x"},
                            scratch.path());
        const auto bytes = ReadFile(sf2Folder / "x.sf2");
        // Only when the very first file yields no SoundFont is the test skipped, as a program that
        // cannot run here. Any later miss is a failure.
        if (!bytes && files == 0)
            GTEST_SKIP() << "polyphone cannot run here (exit status " << run.exitStatus
                         << "): " << run.out << run.err;
        ASSERT_TRUE(bytes) << run.out << run.err;
        const auto soundFont = sf2::Parse(*bytes);
        ASSERT_TRUE(soundFont);
        const auto text = ReadFile(entry.path());
        ASSERT_TRUE(text);
        const sfz::File sfzFile = sfz::Parse(std::string(text->begin(), text->end()));
        for (const sfz::Region& r : sfzFile.regions) {
            // The SoundFont packs a zone's key range with the low key in the low byte and the high
            // key in the next.
            const int low = static_cast<int>(r.Number("lokey")),
                      high = static_cast<int>(r.Number("hikey"));
            SCOPED_TRACE("keys " + std::to_string(low) + "-" + std::to_string(high));
            const auto wave =
                ParseWave(ReadFile(entry.path().parent_path() / fs::path(*r.Get("sample")))
                              .value_or(Bytes{}));
            ASSERT_TRUE(wave);
            const std::uint32_t frames =
                static_cast<std::uint32_t>(wave->data.size() / (2 * wave->channels));
            std::size_t zones = 0;
            for (const sf2::Zone& zone : soundFont->zones) {
                const auto range = zone.Get(sf2::kKeyRange);
                const auto id = zone.Get(sf2::kSampleId);
                // Zones are matched to the region by key range alone, and at least one zone must
                // match.
                if (!range || !id || (*range & 0xFF) != low || ((*range >> 8) & 0xFF) != high)
                    continue;
                ++zones;
                ASSERT_LT(static_cast<std::size_t>(*id), soundFont->samples.size());
                const sf2::SampleHeader& s = soundFont->samples[static_cast<std::size_t>(*id)];
                // The sample must keep every frame and the rate of its WAVE file.
                EXPECT_EQ(s.end - s.start, frames) << s.name;
                EXPECT_EQ(s.rate, wave->sampleRate) << s.name;
                // A zone's root key overrides the sample's original pitch; it is compared only
                // when the region has no transpose, which would shift it.
                if (!r.Get("transpose")) {
                    EXPECT_EQ(zone.Get(sf2::kRootKey).value_or(s.originalPitch),
                              r.Number("pitch_keycenter"));
                }
                const std::string mode = r.Get("loop_mode").value_or("");
                // These are the SoundFont sample modes: 1 loops continuously, 3 loops until
                // release, and 0 does not loop.
                const int expectedMode = mode == "loop_sustain"      ? 3
                                         : mode == "loop_continuous" ? 1
                                                                     : 0;
                EXPECT_EQ(zone.Get(sf2::kSampleModes).value_or(0), expectedMode);
                if (expectedMode == 0)
                    continue;
                // Loop points are absolute in the sample data. Subtracting the start and adding
                // the fine and coarse (32768-frame) offsets makes them relative to the region.
                const long loopStart = static_cast<long>(s.startLoop) - s.start +
                                       zone.Get(sf2::kStartLoopOffset).value_or(0) +
                                       32768L * zone.Get(sf2::kStartLoopCoarse).value_or(0);
                const long loopEnd = static_cast<long>(s.endLoop) - s.start +
                                     zone.Get(sf2::kEndLoopOffset).value_or(0) +
                                     32768L * zone.Get(sf2::kEndLoopCoarse).value_or(0);
                EXPECT_EQ(loopStart, r.Number("loop_start"));
                // The SoundFont loop end lies one past the SFZ's inclusive loop_end.
                EXPECT_EQ(loopEnd, r.Number("loop_end") + 1);
            }
            EXPECT_GE(zones, 1u) << "the region's sample is missing from the SoundFont";
            ++regions;
        }
        ++files;
    }
    // The IT modules' 66 instruments that play, the XM modules' and XI files' 122.
    EXPECT_EQ(files, 66u + 122u);
    // There must be more regions than files, so at least one instrument spans more than one
    // sample.
    EXPECT_GT(regions, files);
}
#else
TEST(InstrumentCorpus, PolyphoneReadsEveryRegion) {
    // This test is compiled only without ORVIK_POLYPHONE, so the test list stays the same either
    // way and the skip gives the reason.
    GTEST_SKIP() << "polyphone was not found when the tests were configured (scripts/install-deps "
                    "installs it): the SFZ files were not read by a real reader";
}
#endif

} // namespace
