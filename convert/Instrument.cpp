#include "Instrument.h"

#include "Container.h"
#include "ItsHeader.h"
#include "SampleFileName.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

namespace {

std::uint32_t Le16(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8);
}
std::uint32_t Le32(const std::uint8_t* p) {
    return Le16(p) | (Le16(p + 2) << 16);
}

bool ReadAt(File& file, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    if (!file.Seek(offset))
        return false;
    const auto got = file.Read(data, size);
    return got && *got == size;
}

// The Impulse Tracker module header's fields that instruments depend on.
constexpr std::size_t kItModuleHeader = 0xC0;
constexpr std::uint32_t kInstrumentMode = 0x04;       // module flags
constexpr std::uint32_t kNewInstrumentFormat = 0x200; // "compatible with" version
constexpr std::size_t kItInstrumentHeader = 554;
constexpr unsigned kDefaultTempo = 125;

struct ItModuleFacts {
    std::uint64_t instrumentTable = 0; // byte offset of the instrument offsets
    std::uint32_t instruments = 0;     // slots the file holds
    bool oldFormat = false;            // IT 1.x instrument headers
    unsigned tempo = kDefaultTempo;
};

std::optional<ItModuleFacts> ReadItModuleFacts(Container& container) {
    ItModuleFacts facts;
    if (container.Kind() == ContainerKind::ItInstrument) {
        facts.instruments = container.Size() >= kItInstrumentHeader ? 1 : 0;
        return facts;
    }
    if (container.Kind() != ContainerKind::ItModule)
        return std::nullopt;
    std::array<std::uint8_t, 0x40> head{};
    if (!ReadAt(container.Source(), 0, head.data(), head.size()))
        return std::nullopt;
    if ((Le16(&head[0x2C]) & kInstrumentMode) == 0)
        return std::nullopt;
    facts.instrumentTable = kItModuleHeader + Le16(&head[0x20]);
    const std::uint64_t size = container.Size();
    const std::uint64_t held =
        facts.instrumentTable < size ? (size - facts.instrumentTable) / 4 : 0;
    facts.instruments =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(Le16(&head[0x22]), held));
    facts.oldFormat = Le16(&head[0x2A]) < kNewInstrumentFormat;
    // An initial tempo of 0 would stop the song; the trackers' default stands in.
    facts.tempo = head[0x33] != 0 ? head[0x33] : kDefaultTempo;
    return facts;
}

// A loop the header switches on, its end cut to the sample's frames; none
// when nothing is left of it.
std::optional<SampleLoop> CutLoop(bool on, std::uint32_t begin, std::uint32_t end, bool pingPong,
                                  std::uint64_t frames) {
    const auto cut = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, frames));
    if (!on || begin >= cut)
        return std::nullopt;
    return SampleLoop{begin, cut, pingPong};
}

// Sample `number` of a container with its WAVE file's name and frames, its
// raw header read into `header` and what the container reads from it into
// `info`; nothing when it has no audio (no WAVE file).
std::optional<InstrumentSample> AudioSample(Container& container, std::uint32_t number,
                                            std::span<std::uint8_t> header, SampleInfo& info) {
    const ContainerSample sample = container.Sample(number);
    if (sample.kind != ContainerSample::Kind::Audio ||
        !ReadAt(container.Source(), container.HeaderOffset(number), header.data(), header.size()))
        return std::nullopt;
    info = sample.info;
    InstrumentSample out;
    out.number = number;
    out.file =
        SampleFileName(number, container.Count(), std::span(info.name.data(), info.nameLength));
    out.frames = info.frames;
    return out;
}

// Sample `number` of an IT container as an instrument plays it; nothing when
// it has no audio (no WAVE file).
std::optional<InstrumentSample> ReadItSample(Container& container, std::uint32_t number) {
    std::array<std::uint8_t, kSourceHeaderSize> raw{};
    SampleInfo info;
    std::optional<InstrumentSample> read = AudioSample(container, number, raw, info);
    if (!read)
        return std::nullopt;
    ItsHeader h;
    std::memcpy(&h, raw.data(), sizeof h);
    InstrumentSample& out = *read;
    out.loop = CutLoop(h.flags & ItsHeader::kLoop, h.loopBegin.get(), h.loopEnd.get(),
                       h.flags & ItsHeader::kPingPongLoop, out.frames);
    out.sustainLoop =
        CutLoop(h.flags & ItsHeader::kSustainLoop, h.sustainLoopBegin.get(), h.sustainLoopEnd.get(),
                h.flags & ItsHeader::kPingPongSustain, out.frames);
    out.volume = std::min<unsigned>(h.defaultVolume, 64);
    out.globalVolume = std::min<unsigned>(h.globalVolume, 64);
    if (h.defaultPan & 0x80)
        out.pan = std::min<unsigned>(h.defaultPan & 0x7F, 64) * 4;
    return read;
}

// An index counts only when its flag is set and it names a point.
std::optional<std::size_t> PointIndex(bool flagged, std::size_t index, std::size_t points) {
    return flagged && index < points ? std::optional<std::size_t>(index) : std::nullopt;
}

// Bits of an IT envelope's flags.
constexpr std::uint8_t kEnvelopeOn = 0x01;
constexpr std::uint8_t kEnvelopeLoop = 0x02;
constexpr std::uint8_t kEnvelopeSustain = 0x04;
constexpr std::size_t kItEnvelopePoints = 25;

VolumeEnvelope ItEnvelope(std::uint8_t flags, std::vector<EnvelopePoint> points,
                          std::uint8_t loopBegin, std::uint8_t loopEnd, std::uint8_t sustainBegin) {
    VolumeEnvelope envelope;
    envelope.on = (flags & kEnvelopeOn) != 0 && !points.empty();
    const std::size_t count = points.size();
    envelope.points = std::move(points);
    // The sustain loop's first point is where the sound is held.
    envelope.sustain = PointIndex(flags & kEnvelopeSustain, sustainBegin, count);
    const auto first = PointIndex(flags & kEnvelopeLoop, loopBegin, count);
    const auto last = PointIndex(flags & kEnvelopeLoop, loopEnd, count);
    if (first && last && *first <= *last)
        envelope.loop.emplace(*first, *last);
    return envelope;
}

// The instrument's own fields of an "IMPI" header: name, envelope, fade-out,
// global volume and pan (the pan goes to the samples without their own).
std::optional<unsigned>
ReadItInstrumentHeader(const std::array<std::uint8_t, kItInstrumentHeader>& h, bool oldFormat,
                       Instrument& out) {
    std::size_t length = 0;
    while (length < 26 && h[0x20 + length] != 0)
        ++length;
    while (length > 0 && h[0x20 + length - 1] == ' ')
        --length;
    out.name.assign(h.begin() + 0x20, h.begin() + 0x20 + static_cast<std::ptrdiff_t>(length));

    std::vector<EnvelopePoint> points;
    if (oldFormat) {
        // Points as (tick, level) byte pairs, up to a tick of 0xFF.
        for (std::size_t i = 0; i < kItEnvelopePoints && h[0x1F8 + 2 * i] != 0xFF; ++i)
            points.push_back({h[0x1F8 + 2 * i], h[0x1F9 + 2 * i]});
        out.envelope = ItEnvelope(h[0x11], std::move(points), h[0x12], h[0x13], h[0x14]);
        out.fadeout = Le16(&h[0x18]) * 128;
        out.globalVolume = 128;
        return std::nullopt;
    }
    const std::size_t count = std::min<std::size_t>(h[0x131], kItEnvelopePoints);
    for (std::size_t i = 0; i < count; ++i)
        points.push_back({Le16(&h[0x137 + 3 * i]), h[0x136 + 3 * i]});
    out.envelope = ItEnvelope(h[0x130], std::move(points), h[0x132], h[0x133], h[0x134]);
    out.fadeout = Le16(&h[0x14]) * 64;
    out.globalVolume = std::min<unsigned>(h[0x18], 128);
    if ((h[0x19] & 0x80) == 0)
        return std::min<unsigned>(h[0x19] & 0x7F, 64) * 4;
    return std::nullopt;
}

// The fields of a 40-byte XM sample header that an instrument plays with.
constexpr std::size_t kXmSampleHeader = 40;
constexpr std::size_t kXmVolume = 12, kXmFinetune = 13, kXmPan = 15, kXmRelativeNote = 16;
constexpr std::size_t kXmTempo = 78; // module header: the initial BPM
constexpr std::size_t kXmEnvelopePoints = 12;
constexpr std::uint8_t kXmEnvelopeOn = 0x01;
constexpr std::uint8_t kXmEnvelopeSustain = 0x02;
constexpr std::uint8_t kXmEnvelopeLoop = 0x04;
// FastTracker 2 notes 1..96 are MIDI keys 12..107.
constexpr std::size_t kXmFirstKey = 12;

// Sample `number` of an XM module or XI file as an instrument plays it, with
// the cents its WAVE rate (rounded to 1 Hz) lies below the tracker's pitch;
// nothing when it has no audio.
std::optional<std::pair<InstrumentSample, double>> XmPlayedSample(Container& container,
                                                                  std::uint32_t number) {
    std::array<std::uint8_t, kXmSampleHeader> h{};
    SampleInfo info;
    std::optional<InstrumentSample> read = AudioSample(container, number, h, info);
    if (!read)
        return std::nullopt;
    InstrumentSample& out = *read;
    out.loop = info.loop;
    out.volume = std::min<unsigned>(h[kXmVolume], 64);
    out.pan = h[kXmPan];
    const double semitones = static_cast<std::int8_t>(h[kXmRelativeNote]) +
                             static_cast<std::int8_t>(h[kXmFinetune]) / 128.0;
    const double residual = 100.0 * semitones - 1200.0 * std::log2(info.rate / 8363.0);
    return std::pair(std::move(out), residual);
}

VolumeEnvelope XmVolumeEnvelope(const XmEnvelope& e) {
    VolumeEnvelope envelope;
    // More points than the header holds: FastTracker 2 plays no envelope.
    if (e.count > kXmEnvelopePoints)
        return envelope;
    for (std::size_t i = 0; i < e.count; ++i)
        envelope.points.push_back({e.points[2 * i], std::min<unsigned>(e.points[2 * i + 1], 64)});
    envelope.on = (e.flags & kXmEnvelopeOn) != 0 && !envelope.points.empty();
    envelope.sustain = PointIndex(e.flags & kXmEnvelopeSustain, e.sustain, e.count);
    const auto first = PointIndex(e.flags & kXmEnvelopeLoop, e.loopStart, e.count);
    const auto last = PointIndex(e.flags & kXmEnvelopeLoop, e.loopEnd, e.count);
    if (first && last && *first <= *last)
        envelope.loop.emplace(*first, *last);
    return envelope;
}

std::optional<Instrument> XmInstrument(Container& container, std::uint32_t number) {
    const std::optional<XmInstrumentInfo> info = container.Instrument(number);
    if (!info)
        return std::nullopt;
    Instrument out;
    out.style = InstrumentStyle::FastTracker2;
    out.number = number;
    out.name.assign(info->name.begin(),
                    info->name.begin() + static_cast<std::ptrdiff_t>(info->nameLength));
    out.tempo = kDefaultTempo;
    if (container.Kind() == ContainerKind::XmModule) {
        std::array<std::uint8_t, 2> tempo{};
        if (ReadAt(container.Source(), kXmTempo, tempo.data(), tempo.size()) &&
            Le16(tempo.data()) != 0)
            out.tempo = Le16(tempo.data());
    }
    // A header without settings has none: FastTracker 2 reads zeros, so
    // every note plays the first sample, without an envelope or fade.
    out.envelope = XmVolumeEnvelope(info->volume);
    out.fadeout = std::uint32_t{info->fadeout} * 2;

    std::map<std::uint32_t, std::optional<std::pair<std::size_t, double>>> indexOf;
    for (std::size_t note = 0; note < info->keymap.size(); ++note) {
        const std::uint32_t index = info->keymap[note];
        if (index >= info->samples || info->firstSample == 0)
            continue;
        const std::uint32_t sampleNumber = info->firstSample + index;
        auto [it, fresh] = indexOf.try_emplace(sampleNumber);
        if (fresh) {
            if (auto sample = XmPlayedSample(container, sampleNumber)) {
                it->second.emplace(out.samples.size(), sample->second);
                out.samples.push_back(std::move(sample->first));
            }
        }
        if (!it->second)
            continue;
        KeyMapping& key = out.keys[kXmFirstKey + note];
        key.sample = it->second->first;
        key.offsetCents = it->second->second;
    }
    return out;
}

bool IsXm(const Container& container) {
    return container.Kind() == ContainerKind::XmModule ||
           container.Kind() == ContainerKind::XmInstrument;
}

} // namespace

bool Instrument::Plays() const {
    return std::any_of(keys.begin(), keys.end(), [](const KeyMapping& k) { return k.sample; });
}

std::uint32_t InstrumentCount(Container& container) {
    if (IsXm(container))
        return container.Instruments();
    const auto facts = ReadItModuleFacts(container);
    return facts ? facts->instruments : 0;
}

std::optional<Instrument> ReadInstrument(Container& container, std::uint32_t number) {
    if (IsXm(container))
        return number >= 1 && number <= container.Instruments() ? XmInstrument(container, number)
                                                                : std::nullopt;
    const auto facts = ReadItModuleFacts(container);
    if (!facts || number == 0 || number > facts->instruments)
        return std::nullopt;
    std::uint64_t at = 0;
    if (container.Kind() == ContainerKind::ItModule) {
        std::array<std::uint8_t, 4> entry{};
        if (!ReadAt(container.Source(), facts->instrumentTable + 4 * (number - 1), entry.data(),
                    entry.size()))
            return std::nullopt;
        at = Le32(entry.data());
        if (at == 0)
            return std::nullopt; // an empty slot
    }
    std::array<std::uint8_t, kItInstrumentHeader> h{};
    if (at + h.size() > container.Size() || !ReadAt(container.Source(), at, h.data(), h.size()))
        return std::nullopt;

    Instrument out;
    out.style = InstrumentStyle::ImpulseTracker;
    out.number = number;
    out.tempo = facts->tempo;
    const std::optional<unsigned> pan = ReadItInstrumentHeader(h, facts->oldFormat, out);

    // The keyboard table: note byte, then sample number, for each key.
    std::map<std::uint32_t, std::optional<std::size_t>> indexOf; // sample number -> samples[i]
    for (std::size_t key = 0; key < kInstrumentKeys; ++key) {
        const unsigned note = h[0x40 + 2 * key];
        const std::uint32_t sampleNumber = h[0x41 + 2 * key];
        if (sampleNumber == 0 || sampleNumber > container.Count())
            continue;
        auto [it, fresh] = indexOf.try_emplace(sampleNumber);
        if (fresh) {
            if (auto sample = ReadItSample(container, sampleNumber)) {
                if (!sample->pan)
                    sample->pan = pan;
                it->second = out.samples.size();
                out.samples.push_back(std::move(*sample));
            }
        }
        if (!it->second)
            continue;
        out.keys[key].sample = it->second;
        // The note played sounds 100 x (note - 60) cents above the sample's
        // own pitch, whatever the key.
        out.keys[key].offsetCents = 100.0 * (static_cast<int>(note) - static_cast<int>(key));
    }
    return out;
}
