#pragma once

#include "ConvertStatus.h"
#include "FileIo.h"
#include "SampleInfo.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

namespace xmmod {
// Where an XM or XI instrument's settings lie, and which samples are its.
struct InstrumentSlot {
    std::uint64_t name = 0;     // its 22-byte name
    std::uint64_t settings = 0; // its keyboard map and what follows; 0 when not stored
    std::uint32_t firstSample = 0;
    std::uint32_t samples = 0;
};
} // namespace xmmod

// Files that hold many samples.
enum class ContainerKind : std::uint8_t {
    ItModule,     // "IMPM" at 0
    S3mModule,    // "SCRM" at 44
    ItInstrument, // "IMPI" at 0: an instrument with its sample headers and data
    XmModule,     // "Extended Module: " at 0
    XmInstrument, // "Extended Instrument: " at 0 (.xi)
    ModModule,    // a ProTracker-family signature at 1080, or a plausible 15-sample module
};

// The most bytes DetectContainer needs to see: a 15-sample module's header
// and its first pattern.
inline constexpr std::size_t kContainerMagicBytes = 1624;

// What a file of `fileSize` bytes is from its first bytes (all of a shorter
// file), when it is a container. A file that also carries a single sample's
// magic is a single sample, not a container.
std::optional<ContainerKind> DetectContainer(std::span<const std::uint8_t> head,
                                             std::uint64_t fileSize);

// The text shown for a kind of container.
std::string_view ContainerKindName(ContainerKind kind);

// One slot of a container.
struct ContainerSample {
    enum class Kind : std::uint8_t {
        Audio, // sample data to write; `info` says where and how
        Empty, // nothing stored in the slot
        AdLib, // an FM instrument: settings, no audio
        Bad,   // a slot that cannot be read; `problem` says why
    };
    std::uint32_t number = 0; // 1-based, the tracker's own numbering
    Kind kind = Kind::Empty;
    ConvertStatus problem = ConvertStatus::Ok;
    SampleInfo info; // the name is set for every kind whose header was read
};

// An XM or XI envelope: up to 12 points of (tick, value).
struct XmEnvelope {
    std::array<std::uint16_t, 24> points{}; // tick, value, tick, value, ...
    std::uint8_t count = 0, sustain = 0, loopStart = 0, loopEnd = 0;
    std::uint8_t flags = 0; // bit 0 on, bit 1 sustain, bit 2 loop
};

// How an XM or XI instrument plays its samples.
struct XmInstrumentInfo {
    std::array<std::uint8_t, 22> name{}; // code page 437, trailing blanks removed
    std::size_t nameLength = 0;
    std::uint32_t firstSample = 0;         // the container's number of its first sample
    std::uint32_t samples = 0;             // its samples: firstSample, firstSample + 1, ...
    bool hasSettings = false;              // false: the header stores none (all below are 0)
    std::array<std::uint8_t, 96> keymap{}; // per note from C-0: one of its samples, 0-based
    XmEnvelope volume, panning;
    std::uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    std::uint16_t fadeout = 0;
};

// What is left of a container's DecodeAllowance as its samples are planned
// or written, each sample's output counted every time it is written (slots
// that share one sample's data count once each).
class DecodeBudget {
public:
    explicit DecodeBudget(std::uint64_t fileBytes) : m_left(DecodeAllowance(fileBytes)) {}
    // Whether `bytes` more fit; they are counted only when they do.
    bool Take(std::uint64_t bytes) {
        if (bytes > m_left)
            return false;
        m_left -= bytes;
        return true;
    }

private:
    std::uint64_t m_left;
};

// An open container. Only the table of header offsets is held in memory, and
// never more of it than the file holds, so memory stays bounded whatever the
// header's counts claim; each sample's header is read when asked for.
class Container {
public:
    // Opens `path` and reads its table; ErrorOpeningInput when the file
    // cannot be read, InvalidFormat when it is no container or too short for
    // its fixed header.
    static ConvertStatus Open(const std::filesystem::path& path, Container& out);

    ContainerKind Kind() const { return m_kind; }
    // Slots the header claims, and the first of them that the file holds; the
    // rest lie outside the file.
    std::uint32_t Claimed() const { return m_claimed; }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(m_headers.size()); }
    // Sample `number`, 1..Count(): its header read, checked and laid out.
    ContainerSample Sample(std::uint32_t number);

    File& Source() { return m_file; }
    std::uint64_t Size() const { return m_size; }
    // Where the header of sample `number` lies in the file; 0 for none.
    std::uint32_t HeaderOffset(std::uint32_t number) const {
        return number >= 1 && number <= m_headers.size() ? m_headers[number - 1] : 0;
    }

    // XM and XI: the instruments whose headers the file holds, and
    // instrument `number`, 1..Instruments(), its header read again.
    std::uint32_t Instruments() const { return static_cast<std::uint32_t>(m_instruments.size()); }
    std::optional<XmInstrumentInfo> Instrument(std::uint32_t number);

private:
    File m_file;
    std::uint64_t m_size = 0;
    ContainerKind m_kind = ContainerKind::ItModule;
    std::uint32_t m_claimed = 0;
    bool m_signedSamples = true;          // S3M only: the whole module's data
    bool m_soundtracker = false;          // MOD with 15 samples
    std::vector<std::uint32_t> m_headers; // byte offset of each slot's header, 0 for none
    std::vector<std::uint64_t> m_data;    // XM, XI, MOD: byte offset of each slot's data
    std::vector<xmmod::InstrumentSlot> m_instruments;

    // Where a compressed sample's blocks end, found once for each place and
    // length: slots that point at one header (a hostile file's thousands)
    // do not walk its chain of blocks again each.
    struct Walked {
        ConvertStatus status;
        std::uint64_t frames, secondChannelOffset, dataBytes, outputBytes;
    };
    using WalkKey = std::tuple<std::uint64_t, std::uint64_t, unsigned, unsigned>;
    std::map<WalkKey, Walked> m_walked;
    ConvertStatus LocateBlocks(SampleInfo& info);
};
