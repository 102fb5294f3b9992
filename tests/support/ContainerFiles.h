#pragma once

// Builders of whole containers for the tests: IT, S3M, XM and MOD modules,
// IT and XI instrument files, each from its sample headers and data.

#include "TestFiles.h"

#include <algorithm>
#include <optional>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace testfiles {

// One slot: its 80-byte header and the data its pointer is set to. A slot
// without a header has a zero table entry.
struct Slot {
    Bytes header;
    Bytes data;
};

inline Bytes ItSample(std::uint8_t flags, std::uint8_t cvt, std::uint32_t c5, std::uint32_t length,
                      const std::string& name = "") {
    Bytes h = ItsFile(flags, cvt, c5, {});
    Put32(h, 48, length);
    std::copy(name.begin(), name.end(), h.begin() + 20);
    return h;
}

inline Bytes S3mSample(std::uint8_t type, std::uint8_t flags, std::uint32_t c2,
                       std::uint32_t length, const std::string& name = "") {
    Bytes h = St3File(c2, {});
    h[0] = type;
    h[31] = flags;
    Put32(h, 16, length);
    std::copy(name.begin(), name.end(), h.begin() + 48);
    return h;
}

inline void Append(Bytes& file, const Bytes& more) {
    file.insert(file.end(), more.begin(), more.end());
}

// Appends the sample headers, then their data, to an IT module whose sample
// table (4 bytes per slot) starts at `table`.
inline void AppendItSamples(Bytes& file, std::size_t table, const std::vector<Slot>& parts) {
    std::vector<std::size_t> headers(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].header.empty())
            continue;
        headers[i] = file.size();
        Put32(file, table + 4 * i, static_cast<std::uint32_t>(file.size()));
        Append(file, parts[i].header);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].header.empty())
            continue;
        Put32(file, headers[i] + 0x48, static_cast<std::uint32_t>(file.size()));
        Append(file, parts[i].data);
    }
}

// An IT module: the fixed header, the sample table, the headers, the data.
inline Bytes ItModule(const std::vector<Slot>& parts, std::uint16_t claimed = 0xFFFF) {
    Bytes file(0xC0, 0);
    std::copy_n("IMPM", 4, file.begin());
    Put16(file, 0x24, claimed != 0xFFFF ? claimed : static_cast<std::uint16_t>(parts.size()));
    const std::size_t table = file.size();
    file.resize(table + 4 * parts.size());
    AppendItSamples(file, table, parts);
    return file;
}

// What an IT instrument header (the 554-byte "IMPI" record) says.
struct InstrumentSpec {
    std::string name;
    std::array<std::pair<std::uint8_t, std::uint8_t>, 120> keys{}; // note, sample number
    std::uint16_t fadeout = 0;
    std::uint8_t globalVolume = 128;
    std::uint8_t pan = 0xA0;        // bit 7 set: no pan of its own
    std::uint8_t envelopeFlags = 0; // bit 0 on, 1 loop, 2 sustain loop
    std::vector<std::pair<std::uint16_t, std::uint8_t>> envelope; // tick, level
    std::uint8_t loopBegin = 0, loopEnd = 0, sustainBegin = 0, sustainEnd = 0;

    // Keys first..last play `sample` at note key + shift.
    InstrumentSpec& Map(int first, int last, std::uint8_t sample, int shift = 0) {
        for (int k = first; k <= last; ++k)
            keys[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>(k + shift), sample};
        return *this;
    }
};

inline Bytes ItInstrumentHeader(const InstrumentSpec& spec) {
    Bytes h(554, 0);
    std::copy_n("IMPI", 4, h.begin());
    Put16(h, 0x14, spec.fadeout);
    h[0x18] = spec.globalVolume;
    h[0x19] = spec.pan;
    std::copy(spec.name.begin(), spec.name.end(), h.begin() + 0x20);
    for (std::size_t k = 0; k < 120; ++k) {
        h[0x40 + 2 * k] = spec.keys[k].first;
        h[0x41 + 2 * k] = spec.keys[k].second;
    }
    h[0x130] = spec.envelopeFlags;
    h[0x131] = static_cast<std::uint8_t>(spec.envelope.size());
    h[0x132] = spec.loopBegin;
    h[0x133] = spec.loopEnd;
    h[0x134] = spec.sustainBegin;
    h[0x135] = spec.sustainEnd;
    for (std::size_t i = 0; i < spec.envelope.size(); ++i) {
        h[0x136 + 3 * i] = spec.envelope[i].second;
        Put16(h, 0x137 + 3 * i, spec.envelope[i].first);
    }
    return h;
}

// An IT module in instrument mode: the fixed header, the instrument and
// sample tables, the instrument headers, then the samples as ItModule lays
// them out.
inline Bytes ItModuleWithInstruments(const std::vector<InstrumentSpec>& instruments,
                                     const std::vector<Slot>& samples, std::uint8_t tempo = 125) {
    Bytes file(0xC0, 0);
    std::copy_n("IMPM", 4, file.begin());
    Put16(file, 0x22, static_cast<std::uint16_t>(instruments.size()));
    Put16(file, 0x24, static_cast<std::uint16_t>(samples.size()));
    Put16(file, 0x28, 0x0214);
    Put16(file, 0x2A, 0x0214);
    Put16(file, 0x2C, 0x0004);
    file[0x33] = tempo;
    const std::size_t table = file.size();
    file.resize(table + 4 * instruments.size() + 4 * samples.size());
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        Put32(file, table + 4 * i, static_cast<std::uint32_t>(file.size()));
        Append(file, ItInstrumentHeader(instruments[i]));
    }
    AppendItSamples(file, table + 4 * instruments.size(), samples);
    return file;
}

// An IT instrument file: its 554-byte header, then the sample headers, then
// the data.
inline Bytes ItInstrument(const std::vector<Slot>& parts, const InstrumentSpec& spec = {}) {
    Bytes file = ItInstrumentHeader(spec);
    file[0x1E] = static_cast<std::uint8_t>(parts.size());
    for (const auto& s : parts)
        Append(file, s.header);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Put32(file, 554 + 80 * i + 0x48, static_cast<std::uint32_t>(file.size()));
        Append(file, parts[i].data);
    }
    return file;
}

inline void PadTo16(Bytes& file) {
    file.resize((file.size() + 15) / 16 * 16);
}

// An S3M module; `ffi` 1 says signed data, 2 unsigned.
inline Bytes S3mModule(const std::vector<Slot>& parts, std::uint16_t ffi) {
    Bytes file(0x60, 0);
    file[0x1D] = 16;
    Put16(file, 0x22, static_cast<std::uint16_t>(parts.size()));
    Put16(file, 0x2A, ffi);
    std::copy_n("SCRM", 4, file.begin() + 44);
    const std::size_t table = file.size();
    file.resize(table + 2 * parts.size());
    std::vector<std::size_t> headers(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].header.empty())
            continue;
        PadTo16(file);
        headers[i] = file.size();
        Put16(file, table + 2 * i, static_cast<std::uint16_t>(file.size() / 16));
        Append(file, parts[i].header);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].header.empty() || parts[i].data.empty())
            continue;
        PadTo16(file);
        const std::size_t paragraph = file.size() / 16;
        file[headers[i] + 0x0D] = static_cast<std::uint8_t>(paragraph >> 16);
        Put16(file, headers[i] + 0x0E, static_cast<std::uint16_t>(paragraph));
        Append(file, parts[i].data);
    }
    return file;
}

// An XM or XI sample: its data as stored (delta-coded) and its header.
struct XmSample {
    Bytes stored;
    std::uint8_t type = 0; // loop bits 0-1, 0x10 16-bit, 0x20 stereo
    std::string name;
    std::int8_t finetune = 0, relativeNote = 0;
    std::uint32_t loopStart = 0, loopLength = 0; // bytes
    std::optional<std::uint32_t> length{};       // the header's, when not the data's size
};

struct XmInstrument {
    std::vector<XmSample> samples;
    std::uint32_t headerSize = 263; // FastTracker 2's own
};

inline Bytes XmSampleHeader(const XmSample& s) {
    Bytes h(40, 0);
    Put32(h, 0, s.length ? *s.length : static_cast<std::uint32_t>(s.stored.size()));
    Put32(h, 4, s.loopStart);
    Put32(h, 8, s.loopLength);
    h[12] = 64;
    h[13] = static_cast<std::uint8_t>(s.finetune);
    h[14] = s.type;
    h[15] = 0x80;
    h[16] = static_cast<std::uint8_t>(s.relativeNote);
    std::copy(s.name.begin(), s.name.end(), h.begin() + 18);
    return h;
}

// The sample headers, then the data, of one instrument.
inline void AppendXmSamples(Bytes& file, const std::vector<XmSample>& samples) {
    for (const auto& s : samples)
        Append(file, XmSampleHeader(s));
    for (const auto& s : samples)
        Append(file, s.stored);
}

// An XM module: header, one pattern, the instruments with their data; up to
// version 1.03 the instruments, then the pattern, then all the data.
inline Bytes XmModule(const std::vector<XmInstrument>& instruments,
                      std::uint16_t version = 0x0104) {
    Bytes file(60 + 276, 0);
    const std::string magic = "Extended Module: Built";
    std::copy(magic.begin(), magic.end(), file.begin());
    file[37] = 0x1A;
    Put16(file, 58, version);
    Put32(file, 60, 276);
    Put16(file, 64, 1);
    Put16(file, 68, 4);
    Put16(file, 70, 1);
    Put16(file, 72, static_cast<std::uint16_t>(instruments.size()));
    Put16(file, 76, 6);
    Put16(file, 78, 125);
    // A pattern of 64 empty rows, packed into 4 bytes; version 1.02 counts
    // its rows in one byte.
    const bool oldLayout = version <= 0x0103;
    Bytes pattern(version <= 0x0102 ? 8 : 9, 0);
    Put32(pattern, 0, static_cast<std::uint32_t>(pattern.size()));
    if (version <= 0x0102)
        pattern[5] = 63;
    else
        Put16(pattern, 5, 64);
    Put16(pattern, pattern.size() - 2, 4);
    Append(pattern, Bytes(4, 0x80));
    if (!oldLayout)
        Append(file, pattern);
    for (const auto& instrument : instruments) {
        Bytes header(instrument.headerSize, 0);
        Put32(header, 0, instrument.headerSize);
        std::copy_n("Instrument", 10, header.begin() + 4);
        Put16(header, 27, static_cast<std::uint16_t>(instrument.samples.size()));
        if (instrument.headerSize >= 33)
            Put32(header, 29, 40);
        Append(file, header);
        for (const auto& s : instrument.samples)
            Append(file, XmSampleHeader(s));
        if (!oldLayout)
            for (const auto& s : instrument.samples)
                Append(file, s.stored);
    }
    if (oldLayout) {
        Append(file, pattern);
        for (const auto& instrument : instruments)
            for (const auto& s : instrument.samples)
                Append(file, s.stored);
    }
    return file;
}

// An XI instrument file.
inline Bytes XiInstrument(const std::vector<XmSample>& samples) {
    Bytes file(298, 0);
    const std::string magic = "Extended Instrument: Built";
    std::copy(magic.begin(), magic.end(), file.begin());
    file[43] = 0x1A;
    Put16(file, 64, 0x0102);
    Put16(file, 296, static_cast<std::uint16_t>(samples.size()));
    AppendXmSamples(file, samples);
    return file;
}

// 8-bit values delta-coded as XM stores them.
inline Bytes XmDelta8(const std::vector<int>& values) {
    Bytes out;
    int last = 0;
    for (const int v : values) {
        out.push_back(static_cast<std::uint8_t>(v - last));
        last = v;
    }
    return out;
}

inline Bytes XmDelta16(const std::vector<int>& values) {
    Bytes out;
    int last = 0;
    for (const int v : values) {
        const auto d = static_cast<std::uint16_t>(v - last);
        out.push_back(static_cast<std::uint8_t>(d));
        out.push_back(static_cast<std::uint8_t>(d >> 8));
        last = v;
    }
    return out;
}

// A MOD sample slot; an empty `data` is an empty slot.
struct ModSample {
    Bytes data; // signed 8-bit, an even count
    std::string name;
    std::uint8_t finetune = 0;
    std::uint16_t loopStart = 0, loopLength = 0; // words
    std::optional<std::uint16_t> words{};        // the record's length, when not the data's
};

inline void PutBe16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

// A MOD module: title, 31 sample records (15 without a signature), song of
// one order, `order` as its pattern, the signature, `patternBytes` of
// patterns, then the data.
inline Bytes ModModule(const std::vector<ModSample>& samples, const std::string& signature,
                       std::size_t patternBytes, std::uint8_t order = 0) {
    const bool soundtracker = signature.empty();
    const std::size_t records = soundtracker ? 15 : 31;
    Bytes file(soundtracker ? 600 : 1084, 0);
    std::copy_n("Built song", 10, file.begin());
    for (std::size_t i = 0; i < samples.size() && i < records; ++i) {
        const ModSample& s = samples[i];
        const std::size_t r = 20 + 30 * i;
        std::copy(s.name.begin(), s.name.end(), file.begin() + static_cast<std::ptrdiff_t>(r));
        PutBe16(file, r + 22, s.words ? *s.words : static_cast<std::uint16_t>(s.data.size() / 2));
        file[r + 24] = s.finetune;
        file[r + 25] = 64;
        PutBe16(file, r + 26, s.loopStart);
        PutBe16(file, r + 28, s.loopLength);
    }
    const std::size_t song = 20 + 30 * records;
    file[song] = 1;
    file[song + 2] = order;
    if (!soundtracker)
        std::copy(signature.begin(), signature.end(), file.begin() + 1080);
    Append(file, Bytes(patternBytes, 0));
    for (const auto& s : samples)
        Append(file, s.data);
    return file;
}

} // namespace testfiles
