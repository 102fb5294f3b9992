#pragma once

// Builders of whole containers for the tests: IT and S3M modules and IT
// instrument files, each from its sample headers and data.

#include "TestFiles.h"

#include <algorithm>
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

} // namespace testfiles
