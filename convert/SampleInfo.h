#pragma once

#include "ConvertStatus.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kSourceHeaderSize = 80;

enum class SampleFormat : std::uint8_t { ImpulseTracker, ScreamTracker3 };

// What the converter makes of a source file: where its data lies, how it is
// stored and what the WAVE file written from it looks like.
struct SampleInfo {
    SampleFormat format = SampleFormat::ImpulseTracker;
    unsigned bits = 8;                            // 8 or 16, as stored
    bool isSigned = true;                         // as stored; the output is always signed
    unsigned channels = 1;                        // of the output
    std::uint32_t rate = 0;                       // output frames per second
    std::uint64_t dataOffset = kSourceHeaderSize; // first byte of the data in the source
    std::uint64_t dataBytes = 0;                  // bytes of source data
    std::uint64_t outputBytes = 0;                // bytes of 16-bit PCM behind the WAVE header

    std::uint32_t ByteRate() const { return rate * BlockAlign(); }
    unsigned BlockAlign() const { return 2 * channels; }
};

// The rate written when a header gives none, the trackers' own default.
inline constexpr std::uint32_t kDefaultRate = 8363;

// Decides what a source is from its first bytes (at least 80 of them) and its
// size. Pure: reads nothing else, so it is the whole format decision.
ConvertStatus ReadSampleInfo(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                             SampleInfo& info);
