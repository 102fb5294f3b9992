#pragma once

// FastTracker 2 modules and instruments and ProTracker-family modules: what
// Container needs to find their samples. Each reader reads a header once and
// only where the file holds it, so a lying count or length never makes
// memory or time grow beyond the file.

#include "Container.h"
#include "FileIo.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace xmmod {

// Bytes before the first sample header of an XI instrument file.
inline constexpr std::size_t kXiHeaderBytes = 298;
// Bytes before the patterns of a 31- and a 15-sample MOD module.
inline constexpr std::size_t kModHeaderBytes = 1084;
inline constexpr std::size_t kSoundtrackerHeaderBytes = 600;
// A 4-channel pattern: 64 rows of 4 bytes per channel.
inline constexpr std::size_t kModPatternBytes = 1024;

// XM, XI and MOD by content: a 31-sample MOD by its signature at 1080, a
// 15-sample one (which has none) only when its sample records, song and
// first pattern are plausible. `head` is the file's first bytes (all of a
// shorter file), `fileSize` its size.
std::optional<ContainerKind> Detect(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// Where a container's samples lie: per sample, its header and its data.
struct SlotTable {
    std::vector<std::uint32_t> headers;      // byte offset of each header
    std::vector<std::uint64_t> data;         // byte offset of each sample's data
    std::uint32_t claimed = 0;               // samples the headers claim
    bool soundtracker = false;               // MOD with 15 samples
    std::vector<InstrumentSlot> instruments; // XM and XI
};

// Walks an XM module or XI instrument: instrument headers, sample headers
// and (for the module) patterns, each read once. Nothing on a read error.
std::optional<SlotTable> ReadXmTable(File& file, std::uint64_t fileSize,
                                     std::span<const std::uint8_t> head, ContainerKind kind);
// The slots of a MOD module from its first bytes (at least its header).
SlotTable ReadModTable(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// Sample `number` of an XM module or XI instrument, or of a MOD module.
ContainerSample ReadXmSample(File& file, std::uint64_t fileSize, std::uint32_t header,
                             std::uint64_t data, std::uint32_t number);
ContainerSample ReadModSample(File& file, std::uint64_t fileSize, std::uint32_t header,
                              std::uint64_t data, std::uint32_t number, bool soundtracker);

// The settings of the instrument at `slot`; nothing when they cannot be
// read.
std::optional<XmInstrumentInfo> ReadXmInstrument(File& file, std::uint64_t fileSize,
                                                 const InstrumentSlot& slot);

// The WAVE rate of an XM sample and of a MOD sample.
std::uint32_t XmRate(int relativeNote, int finetune);
std::uint32_t ModRate(int finetune);

} // namespace xmmod
