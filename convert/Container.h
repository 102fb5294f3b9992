#pragma once

#include "ConvertStatus.h"
#include "FileIo.h"
#include "SampleInfo.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

// Files that hold many samples.
enum class ContainerKind : std::uint8_t {
    ItModule,     // "IMPM" at 0
    S3mModule,    // "SCRM" at 44
    ItInstrument, // "IMPI" at 0: an instrument with its sample headers and data
};

// The most bytes DetectContainer needs to see.
inline constexpr std::size_t kContainerMagicBytes = 80;

// What a file is from its first bytes, when it is a container. A file that
// also carries a single sample's magic is a single sample, not a container.
std::optional<ContainerKind> DetectContainer(std::span<const std::uint8_t> head);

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

private:
    File m_file;
    std::uint64_t m_size = 0;
    ContainerKind m_kind = ContainerKind::ItModule;
    std::uint32_t m_claimed = 0;
    bool m_signedSamples = true;          // S3M only: the whole module's data
    std::vector<std::uint32_t> m_headers; // byte offset of each slot's header, 0 for none
};
