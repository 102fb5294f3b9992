#include "XmMod.h"

#include "ContainerParts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using namespace container_parts;

namespace xmmod {

namespace {

constexpr char kXmMagic[] = "Extended Module: ";
constexpr char kXiMagic[] = "Extended Instrument: ";

bool StartsWith(std::span<const std::uint8_t> head, std::string_view magic) {
    return head.size() >= magic.size() && std::memcmp(head.data(), magic.data(), magic.size()) == 0;
}

// XM module header fields.
constexpr std::size_t kXmVersion = 58;
constexpr std::size_t kXmHeaderSize = 60; // counted from this offset
constexpr std::size_t kXmPatterns = 70;
constexpr std::size_t kXmInstruments = 72;
constexpr std::size_t kXmFixedHeader = 80;
// An instrument header up to its sample count, and the sample header size
// that follows it when it has samples.
constexpr std::size_t kInstrumentStart = 29;
constexpr std::size_t kInstrumentSamples = 27;
constexpr std::size_t kXiSamples = 296;
// Where the name and the settings (keyboard map, envelopes, vibrato, fadeout:
// 208 bytes) lie in an instrument header and in an XI file.
constexpr std::size_t kInstrumentName = 4;
constexpr std::size_t kInstrumentSettings = 33;
constexpr std::size_t kSettingsBytes = 208;
constexpr std::size_t kInstrumentWithSettings = kInstrumentSettings + kSettingsBytes;
constexpr std::size_t kXiName = 21;
constexpr std::size_t kXiSettings = 66;
// A sample header: length, loop start and length (bytes), volume, finetune,
// type, panning, relative note, packing, name.
constexpr std::size_t kSampleHeader = 40;
constexpr std::uint8_t kPackedAdpcm = 0xAD;
constexpr std::uint8_t kType16Bit = 0x10;
constexpr std::uint8_t kTypeStereo = 0x20;

// A MOD sample record: name, length in words (big-endian), finetune, volume,
// loop start and length in words.
constexpr std::size_t kModRecords = 20;
constexpr std::size_t kModRecord = 30;
constexpr std::size_t kModNameBytes = 22;
constexpr std::size_t kSignatureAt = 1080;
constexpr std::size_t kOrdersAt = 952;
constexpr std::size_t kSoundtrackerOrdersAt = 472;
constexpr std::size_t kOrders = 128;

bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

struct Signature {
    unsigned channels = 0;
    bool startrekker = false; // FLT/EXO: every order counts; 8 channels pair patterns
};

// The channels a ProTracker-family signature gives, 0 for none.
Signature ModSignature(const std::uint8_t* s) {
    const auto is = [s](const char(&magic)[5]) { return std::memcmp(s, magic, 4) == 0; };
    for (const char* four : {"M.K.", "M!K!", "M&K!", "N.T.", "FEST", "NSMS", "LARD"})
        if (std::memcmp(s, four, 4) == 0)
            return {4, false};
    if (is("FLT4") || is("EXO4"))
        return {4, true};
    if (is("FLT8") || is("EXO8"))
        return {8, true};
    if (is("CD61"))
        return {6, false};
    if (is("CD81") || is("OKTA") || is("OCTA"))
        return {8, false};
    if (s[0] == 'F' && s[1] == 'A' && s[2] == '0' && (s[3] == '4' || s[3] == '6' || s[3] == '8'))
        return {static_cast<unsigned>(s[3] - '0'), false};
    if (s[0] == 'T' && s[1] == 'D' && s[2] == 'Z' && s[3] >= '1' && s[3] <= '9')
        return {static_cast<unsigned>(s[3] - '0'), false};
    if (IsDigit(s[0]) && s[0] != '0' && s[1] == 'C' && s[2] == 'H' && s[3] == 'N')
        return {static_cast<unsigned>(s[0] - '0'), false};
    if (IsDigit(s[0]) && IsDigit(s[1]) && s[2] == 'C' && (s[3] == 'H' || s[3] == 'N')) {
        const auto channels = static_cast<unsigned>((s[0] - '0') * 10 + (s[1] - '0'));
        if (channels != 0)
            return {channels, false};
    }
    return {};
}

// Patterns stored: one more than the highest order. Startrekker counts every
// order and stores an 8-channel pattern as two 4-channel halves, numbered in
// pairs; the others stop at the first order beyond 127.
std::uint32_t PatternCount(const std::uint8_t* orders, bool startrekker, unsigned channels) {
    std::uint32_t highest = 0;
    for (std::size_t i = 0; i < kOrders; ++i) {
        std::uint32_t order = orders[i];
        if (!startrekker && order > 0x7F)
            break;
        if (startrekker && channels == 8)
            order >>= 1;
        highest = std::max(highest, order);
    }
    return highest + 1;
}

bool IsNameText(const std::uint8_t* text, std::size_t size) {
    return std::all_of(text, text + size,
                       [](std::uint8_t c) { return c == 0 || (c >= 0x20 && c < 0x7F); });
}

// A 15-sample Soundtracker module has no signature: it is taken as one only
// when its title and sample names are text, its volumes and lengths are in
// range, it has a song and a sample, the file holds its patterns and the
// first pattern holds notes of its samples at Amiga periods.
bool PlausibleSoundtracker(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    constexpr std::size_t kSlots = 15;
    if (head.size() < kSoundtrackerHeaderBytes + kModPatternBytes || !IsNameText(head.data(), 20))
        return false;
    bool anySample = false;
    for (std::size_t i = 0; i < kSlots; ++i) {
        const std::uint8_t* r = head.data() + kModRecords + kModRecord * i;
        const std::uint32_t words = Be16(r + kModNameBytes);
        if (!IsNameText(r, kModNameBytes) || words > 0x8000 || r[24] != 0 || r[25] > 64)
            return false;
        anySample = anySample || words != 0;
    }
    const std::uint8_t songLength = head[kSoundtrackerOrdersAt - 2];
    const std::uint8_t* orders = head.data() + kSoundtrackerOrdersAt;
    if (!anySample || songLength == 0 || songLength > kOrders ||
        std::any_of(orders, orders + kOrders, [](std::uint8_t o) { return o > 0x7F; }))
        return false;
    const std::uint64_t patterns = PatternCount(orders, false, 4);
    if (fileSize <= kSoundtrackerHeaderBytes + patterns * kModPatternBytes)
        return false;
    // Each note: the sample's high bits (none with 15 samples) and a period.
    std::size_t odd = 0;
    for (std::size_t e = 0; e < kModPatternBytes / 4; ++e) {
        const std::uint8_t* n = head.data() + kSoundtrackerHeaderBytes + 4 * e;
        const std::uint32_t period = (std::uint32_t{n[0]} & 0x0F) << 8 | n[1];
        if ((n[0] & 0xF0) != 0)
            return false;
        if (period != 0 && (period < 100 || period > 1000))
            ++odd;
    }
    return odd <= 4;
}

} // namespace

std::optional<ContainerKind> Detect(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    if (StartsWith(head, kXmMagic))
        return ContainerKind::XmModule;
    if (StartsWith(head, kXiMagic))
        return ContainerKind::XmInstrument;
    if (head.size() >= kModHeaderBytes && ModSignature(head.data() + kSignatureAt).channels != 0)
        return ContainerKind::ModModule;
    if (PlausibleSoundtracker(head, fileSize))
        return ContainerKind::ModModule;
    return std::nullopt;
}

namespace {

// Skips `count` XM patterns from `at`: each a header that gives its own
// size, then its packed data. Every pattern takes at least its header, so a
// lying count ends at the end of the file.
std::optional<std::uint64_t> SkipPatterns(File& file, std::uint64_t fileSize, std::uint64_t at,
                                          std::uint32_t count, std::size_t headerBytes) {
    std::array<std::uint8_t, 9> header{};
    for (std::uint32_t p = 0; p < count && at + headerBytes <= fileSize; ++p) {
        if (!ReadAt(file, at, header.data(), headerBytes))
            return std::nullopt;
        const std::uint64_t stated = Le32(header.data());
        at += std::max<std::uint64_t>(stated, headerBytes) + Le16(&header[headerBytes - 2]);
    }
    return at;
}

// The bytes an XM sample's data takes in the file, from its header.
std::uint64_t StoredBytes(const std::uint8_t* sampleHeader) {
    const std::uint64_t length = Le32(sampleHeader);
    // ModPlug's ADPCM: a 16-byte table, then 4 bits per value.
    return sampleHeader[17] == kPackedAdpcm ? 16 + (length + 1) / 2 : length;
}

// Adds the `count` sample headers at `at` to `table`, their data from
// `data` on; false when the file ends inside them (those it holds are
// added, the rest only claimed) or a read fails (`failed`).
bool AddSamples(File& file, std::uint64_t fileSize, std::uint64_t at, std::uint32_t count,
                std::uint64_t& data, SlotTable& table, bool& failed) {
    table.claimed += count;
    const std::uint64_t held = at < fileSize ? (fileSize - at) / kSampleHeader : 0;
    const auto readable = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, held));
    if (at + std::uint64_t{readable} * kSampleHeader > std::numeric_limits<std::uint32_t>::max())
        return false; // header offsets are 32-bit, as in every tracker's own files
    std::vector<std::uint8_t> headers(std::size_t{readable} * kSampleHeader);
    if (readable != 0 && !ReadAt(file, at, headers.data(), headers.size())) {
        failed = true;
        return false;
    }
    for (std::uint32_t s = 0; s < readable; ++s) {
        table.headers.push_back(static_cast<std::uint32_t>(at + kSampleHeader * s));
        table.data.push_back(data);
        data += StoredBytes(headers.data() + kSampleHeader * s);
    }
    return readable == count;
}

} // namespace

std::optional<SlotTable> ReadXmTable(File& file, std::uint64_t fileSize,
                                     std::span<const std::uint8_t> head, ContainerKind kind) {
    SlotTable table;
    bool failed = false;
    if (kind == ContainerKind::XmInstrument) {
        const std::uint32_t count = Le16(head.data() + kXiSamples);
        std::uint64_t data = kXiHeaderBytes + std::uint64_t{count} * kSampleHeader;
        AddSamples(file, fileSize, kXiHeaderBytes, count, data, table, failed);
        table.instruments.push_back({kXiName, kXiSettings, table.data.empty() ? 0u : 1u,
                                     static_cast<std::uint32_t>(table.data.size())});
        return failed ? std::nullopt : std::optional(table);
    }

    const std::uint32_t version = Le16(head.data() + kXmVersion);
    const std::uint32_t patterns = Le16(head.data() + kXmPatterns);
    const std::uint32_t instruments = Le16(head.data() + kXmInstruments);
    std::uint64_t at = kXmHeaderSize + std::uint64_t{Le32(head.data() + kXmHeaderSize)};
    // Up to version 1.03 the instruments come before the patterns, and all
    // sample data after the patterns; since 1.04 each instrument's data
    // follows its sample headers.
    const bool oldLayout = version <= 0x0103;
    const std::size_t patternHeader = version <= 0x0102 ? 8 : 9;
    if (!oldLayout) {
        const auto end = SkipPatterns(file, fileSize, at, patterns, patternHeader);
        if (!end)
            return std::nullopt;
        at = *end;
    }
    std::uint64_t data = 0;
    std::vector<std::uint64_t> oldSizes; // old layout: each sample's stored bytes
    for (std::uint32_t i = 0; i < instruments; ++i) {
        // An instrument that starts beyond the end is not there at all, as
        // in modules whose converter claims more instruments than it wrote.
        if (at + kInstrumentStart > fileSize)
            break;
        std::array<std::uint8_t, kInstrumentStart> instrument{};
        if (!ReadAt(file, at, instrument.data(), instrument.size()))
            return std::nullopt;
        const std::uint64_t size = Le32(instrument.data());
        const std::uint32_t count = Le16(&instrument[kInstrumentSamples]);
        if (size < kInstrumentStart) {
            // The size cannot be true; where the next one starts is unknown.
            table.claimed += count;
            break;
        }
        const std::uint64_t headers = at + size;
        data = headers + std::uint64_t{count} * kSampleHeader;
        const std::size_t first = table.data.size();
        const bool whole = AddSamples(file, fileSize, headers, count, data, table, failed);
        if (failed)
            return std::nullopt;
        // The settings follow the sample count in headers large enough for
        // them; those that strip them play with none.
        table.instruments.push_back(
            {at + kInstrumentName, size >= kInstrumentWithSettings ? at + kInstrumentSettings : 0,
             table.data.size() > first ? static_cast<std::uint32_t>(first + 1) : 0,
             static_cast<std::uint32_t>(table.data.size() - first)});
        if (oldLayout)
            for (std::size_t s = first; s < table.data.size(); ++s) {
                const std::uint64_t next = s + 1 < table.data.size() ? table.data[s + 1] : data;
                oldSizes.push_back(next - table.data[s]);
            }
        if (!whole)
            break;
        at = oldLayout ? headers + std::uint64_t{count} * kSampleHeader : data;
    }
    if (oldLayout) {
        const auto end = SkipPatterns(file, fileSize, at, patterns, patternHeader);
        if (!end)
            return std::nullopt;
        std::uint64_t offset = *end;
        for (std::size_t s = 0; s < table.data.size(); ++s) {
            table.data[s] = offset;
            offset += oldSizes[s];
        }
    }
    return table;
}

SlotTable ReadModTable(std::span<const std::uint8_t> head, std::uint64_t) {
    SlotTable table;
    const Signature signature =
        head.size() >= kModHeaderBytes ? ModSignature(head.data() + kSignatureAt) : Signature{};
    table.soundtracker = signature.channels == 0;
    const std::uint32_t slots = table.soundtracker ? 15 : 31;
    std::uint64_t data;
    if (table.soundtracker) {
        data = kSoundtrackerHeaderBytes +
               PatternCount(head.data() + kSoundtrackerOrdersAt, false, 4) * kModPatternBytes;
    } else {
        const std::uint64_t patterns =
            PatternCount(head.data() + kOrdersAt, signature.startrekker, signature.channels);
        data = kModHeaderBytes + patterns * signature.channels * (kModPatternBytes / 4);
    }
    table.claimed = slots;
    for (std::uint32_t i = 0; i < slots; ++i) {
        const auto record = static_cast<std::uint32_t>(kModRecords + kModRecord * i);
        table.headers.push_back(record);
        table.data.push_back(data);
        data += 2 * std::uint64_t{Be16(head.data() + record + kModNameBytes)};
    }
    return table;
}

std::optional<XmInstrumentInfo> ReadXmInstrument(File& file, std::uint64_t fileSize,
                                                 const InstrumentSlot& slot) {
    XmInstrumentInfo info;
    info.firstSample = slot.firstSample;
    info.samples = slot.samples;
    std::array<std::uint8_t, 22> name{};
    if (slot.name + name.size() > fileSize || !ReadAt(file, slot.name, name.data(), name.size()))
        return std::nullopt;
    SampleInfo named;
    TakeName(name.data(), name.size(), named);
    std::copy_n(named.name.begin(), named.nameLength, info.name.begin());
    info.nameLength = named.nameLength;
    std::array<std::uint8_t, kSettingsBytes> s{};
    if (slot.settings == 0 || slot.settings + s.size() > fileSize)
        return info;
    if (!ReadAt(file, slot.settings, s.data(), s.size()))
        return std::nullopt;
    info.hasSettings = true;
    std::copy_n(s.begin(), info.keymap.size(), info.keymap.begin());
    for (std::size_t i = 0; i < 24; ++i) {
        info.volume.points[i] = static_cast<std::uint16_t>(Le16(&s[96 + 2 * i]));
        info.panning.points[i] = static_cast<std::uint16_t>(Le16(&s[144 + 2 * i]));
    }
    info.volume.count = s[192];
    info.panning.count = s[193];
    info.volume.sustain = s[194];
    info.volume.loopStart = s[195];
    info.volume.loopEnd = s[196];
    info.panning.sustain = s[197];
    info.panning.loopStart = s[198];
    info.panning.loopEnd = s[199];
    info.volume.flags = s[200];
    info.panning.flags = s[201];
    info.vibratoType = s[202];
    info.vibratoSweep = s[203];
    info.vibratoDepth = s[204];
    info.vibratoRate = s[205];
    info.fadeout = static_cast<std::uint16_t>(Le16(&s[206]));
    return info;
}

std::uint32_t XmRate(int relativeNote, int finetune) {
    const double rate = 8363.0 * std::exp2((relativeNote + finetune / 128.0) / 12.0);
    return static_cast<std::uint32_t>(std::floor(rate + 0.5));
}

std::uint32_t ModRate(int finetune) {
    return static_cast<std::uint32_t>(std::floor(8363.0 * std::exp2(finetune / 96.0) + 0.5));
}

namespace {

// A loop of `begin` and `length` stored units (bytes, words, ...), `unit`
// of them a frame; its end is cut to the frames the file holds.
std::optional<SampleLoop> LoopOf(std::uint64_t begin, std::uint64_t length, std::uint64_t unit,
                                 std::uint64_t frames, bool pingPong) {
    const std::uint64_t first = begin / unit;
    const std::uint64_t end = std::min((begin + length) / unit, frames);
    if (first >= end)
        return std::nullopt;
    return SampleLoop{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end), pingPong};
}

ContainerSample Finish(ContainerSample sample) {
    SampleInfo& info = sample.info;
    info.outputBytes = info.frames * info.channels * 2;
    if (info.frames == 0)
        return BadSample(sample, ConvertStatus::SampleOutsideFile);
    if (!FitsInWave(info))
        return BadSample(sample, ConvertStatus::SampleTooLarge);
    sample.kind = ContainerSample::Kind::Audio;
    return sample;
}

} // namespace

ContainerSample ReadXmSample(File& file, std::uint64_t fileSize, std::uint32_t header,
                             std::uint64_t data, std::uint32_t number) {
    ContainerSample sample;
    sample.number = number;
    std::array<std::uint8_t, kSampleHeader> h{};
    if (std::uint64_t{header} + h.size() > fileSize)
        return BadSample(sample, ConvertStatus::SampleOutsideFile);
    if (!ReadAt(file, header, h.data(), h.size()))
        return BadSample(sample, ConvertStatus::ErrorOpeningInput);
    SampleInfo& info = sample.info;
    TakeName(&h[18], 22, info);
    const std::uint64_t length = Le32(h.data());
    if (length == 0)
        return sample; // keeps its number, writes nothing
    if (data >= fileSize)
        return BadSample(sample, ConvertStatus::SampleOutsideFile);

    const std::uint8_t type = h[14];
    info.bits = (type & kType16Bit) ? 16 : 8;
    info.channels = (type & kTypeStereo) ? 2 : 1;
    info.isSigned = true;
    info.rate = XmRate(static_cast<std::int8_t>(h[16]), static_cast<std::int8_t>(h[13]));
    info.dataOffset = data;
    const std::uint64_t available = fileSize - data;

    if (h[17] == kPackedAdpcm) {
        if (info.bits != 8 || info.channels != 1)
            return BadSample(sample, ConvertStatus::UnsupportedEncoding);
        constexpr std::uint64_t kTable = 16;
        info.encoding = SampleEncoding::Adpcm4;
        info.frames = std::min(length, available > kTable ? 2 * (available - kTable) : 0);
        info.dataBytes = info.frames != 0 ? kTable + (info.frames + 1) / 2 : 0;
    } else {
        // Samples that some trackers store as Ogg Vorbis streams.
        std::array<std::uint8_t, 8> start{};
        if (length >= start.size() && available >= start.size() &&
            ReadAt(file, data, start.data(), start.size()) &&
            std::memcmp(&start[4], "OggS", 4) == 0)
            return BadSample(sample, ConvertStatus::UnsupportedEncoding);
        info.encoding = SampleEncoding::Delta;
        const std::uint64_t valueBytes = info.bits / 8;
        const std::uint64_t values = available / valueBytes;
        // Stereo: all of the left channel's values, then the right's.
        const std::uint64_t perChannel = length / valueBytes / info.channels;
        info.frames = std::min(perChannel, values);
        info.secondChannelOffset = data + perChannel * valueBytes;
        const std::uint64_t right = info.channels == 2 && values > perChannel
                                        ? std::min(perChannel, values - perChannel)
                                        : 0;
        info.dataBytes = (info.frames + right) * valueBytes;
    }
    const std::uint8_t loopType = type & 0x03;
    if (loopType != 0)
        info.loop = LoopOf(Le32(&h[4]), Le32(&h[8]), std::uint64_t{info.bits / 8} * info.channels,
                           info.frames, (loopType & 0x02) != 0);
    return Finish(sample);
}

ContainerSample ReadModSample(File& file, std::uint64_t fileSize, std::uint32_t header,
                              std::uint64_t data, std::uint32_t number, bool soundtracker) {
    ContainerSample sample;
    sample.number = number;
    std::array<std::uint8_t, kModRecord> r{};
    if (!ReadAt(file, header, r.data(), r.size()))
        return BadSample(sample, ConvertStatus::ErrorOpeningInput);
    SampleInfo& info = sample.info;
    TakeName(r.data(), kModNameBytes, info);
    const std::uint64_t length = 2 * std::uint64_t{Be16(&r[22])};
    if (length == 0)
        return sample;
    if (data >= fileSize)
        return BadSample(sample, ConvertStatus::SampleOutsideFile);
    // The finetune is a signed nibble: -8..7 eighths of a semitone.
    const int finetune = (r[24] & 0x0F) >= 8 ? (r[24] & 0x0F) - 16 : (r[24] & 0x0F);
    info.rate = ModRate(finetune);
    info.dataOffset = data;
    info.frames = std::min(length, fileSize - data);
    info.dataBytes = info.frames;
    // A loop of one word (2 bytes) or less is none. The Soundtracker gives
    // the loop's start in bytes, the later trackers in words.
    const std::uint64_t loopLength = 2 * std::uint64_t{Be16(&r[28])};
    const std::uint64_t loopStart = (soundtracker ? 1 : 2) * std::uint64_t{Be16(&r[26])};
    if (loopLength > 2)
        info.loop = LoopOf(loopStart, loopLength, 1, info.frames, false);
    return Finish(sample);
}

} // namespace xmmod
