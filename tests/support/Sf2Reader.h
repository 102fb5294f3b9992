/*
 * Reads a SoundFont 2 byte buffer into a flat list of instrument zones and a list of sample
 * headers. Parse checks the RIFF "sfbk" header, then walks the top-level chunks and records the
 * offset and size of every subchunk inside each LIST by its four-letter id, a later id replacing
 * an earlier one. It returns nullopt unless "ibag", "igen" and "shdr" are present and lie within
 * the buffer. Each pair of neighbouring bag records bounds a run of igen records that fills one
 * Zone, and each 46-byte shdr record becomes a SampleHeader.
 */
#pragma once

// A small SoundFont 2 reader for the tests: the instruments' zones with the
// generators that place a sample on the keyboard and loop it, and the sample
// headers.

#include "TestFiles.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sf2 {

struct SampleHeader {
    std::string name;
    std::uint32_t start = 0, end = 0, startLoop = 0, endLoop = 0, rate = 0;
    int originalPitch = 60;
};

struct Zone {
    std::map<int, std::int16_t> generators; // by SF2 generator number
    std::optional<int> Get(int generator) const {
        const auto it = generators.find(generator);
        return it == generators.end() ? std::nullopt : std::optional<int>(it->second);
    }
};

// Generator numbers.
constexpr int kStartLoopOffset = 2, kEndLoopOffset = 3, kKeyRange = 43, kStartLoopCoarse = 45,
              kEndLoopCoarse = 50, kSampleId = 53, kSampleModes = 54, kRootKey = 58;

struct File {
    std::vector<Zone> zones; // of every instrument, global zones included
    std::vector<SampleHeader> samples;
};

inline std::optional<File> Parse(const testfiles::Bytes& b) {
    using testfiles::Get16;
    using testfiles::Get32;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "sfbk", 4) != 0)
        return std::nullopt;
    std::map<std::string, std::pair<std::size_t, std::size_t>> chunks; // pdta's: offset, size
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::size_t size = Get32(b, at + 4);
        if (std::memcmp(b.data() + at, "LIST", 4) == 0 && at + 8 + size <= b.size()) {
            for (std::size_t in = at + 12; in + 8 <= at + 8 + size;) {
                const std::size_t s = Get32(b, in + 4);
                chunks[std::string(reinterpret_cast<const char*>(b.data() + in), 4)] = {in + 8, s};
                in += 8 + s + (s & 1);
            }
        }
        // Chunks are padded to an even length, so an odd size skips one more byte, e.g. size 5
        // advances 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    for (const char* needed : {"ibag", "igen", "shdr"})
        if (!chunks.count(needed) || chunks[needed].first + chunks[needed].second > b.size())
            return std::nullopt;
    File file;
    const auto [bag, bagSize] = chunks["ibag"];
    const auto [gen, genSize] = chunks["igen"];
    // A bag record only marks where the previous zone's generators end, so three records (bagSize
    // 12) give zones at i = 0 and 4: two zones.
    for (std::size_t i = 0; i + 8 <= bagSize; i += 4) {
        Zone zone;
        // Each igen record is 4 bytes, a 16-bit generator number then a 16-bit amount kept as
        // signed; a repeated number keeps the last amount.
        for (std::size_t g = Get16(b, bag + i); g < Get16(b, bag + i + 4) && 4 * g + 4 <= genSize;
             ++g)
            zone.generators[Get16(b, gen + 4 * g)] =
                static_cast<std::int16_t>(Get16(b, gen + 4 * g + 2));
        file.zones.push_back(std::move(zone));
    }
    const auto [shdr, shdrSize] = chunks["shdr"];
    // Every whole record is read, including a final one after the real samples.
    for (std::size_t at = shdr; at + 46 <= shdr + shdrSize; at += 46) {
        SampleHeader h;
        const char* name = reinterpret_cast<const char*>(b.data() + at);
        // A name filling all 20 bytes has no terminator, so strnlen bounds it.
        h.name.assign(name, strnlen(name, 20));
        h.start = Get32(b, at + 20);
        h.end = Get32(b, at + 24);
        h.startLoop = Get32(b, at + 28);
        h.endLoop = Get32(b, at + 32);
        h.rate = Get32(b, at + 36);
        h.originalPitch = b[at + 40];
        file.samples.push_back(h);
    }
    return file;
}

} // namespace sf2
