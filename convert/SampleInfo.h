#pragma once

#include "ConvertStatus.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

inline constexpr std::size_t kSourceHeaderSize = 80;

enum class SampleFormat : std::uint8_t { ImpulseTracker, ScreamTracker3 };

// How the values of a sample are stored in the source.
enum class SampleEncoding : std::uint8_t {
    Pcm,       // plain values, signed or unsigned, in either byte order
    Delta,     // each value the difference from the one before, starting from 0
    ByteDelta, // 16-bit values stored as 8-bit differences running over all bytes
    Adpcm4,    // 16-byte table of steps, then one 4-bit table index per value
    It214,     // Impulse Tracker 2.14 block compression
    It215,     // the same bit stream, integrated twice
};

// The text shown for an encoding.
std::string_view EncodingName(SampleEncoding encoding);

// A loop of a sample in frames; `end` is the frame after the last one played.
struct SampleLoop {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    bool pingPong = false;
};

// What the converter makes of a source file: where its data lies, how it is
// stored and what the WAVE file written from it looks like.
struct SampleInfo {
    SampleFormat format = SampleFormat::ImpulseTracker;
    SampleEncoding encoding = SampleEncoding::Pcm;
    unsigned bits = 8;                            // 8 or 16, as stored
    bool isSigned = true;                         // as stored; the output is always signed
    bool bigEndian = false;                       // 16-bit values stored high byte first
    unsigned channels = 1;                        // 1, or 2 stored left then right
    std::uint32_t rate = 0;                       // output frames per second
    std::uint64_t dataOffset = kSourceHeaderSize; // first byte of the data in the source
    std::uint64_t secondChannelOffset = 0;        // first byte of the right channel's data
    std::uint64_t dataBytes = 0;                  // bytes of source data used (both channels)
    std::uint64_t frames = 0;                     // frames of the output
    std::uint64_t claimedFrames = 0; // frames the header gives; 0: none (the rest of the file)
    std::uint64_t outputBytes = 0;   // bytes of 16-bit PCM behind the WAVE header
    std::optional<SampleLoop> loop;  // valid loops only: begin < end <= frames
    std::optional<SampleLoop> sustainLoop;
    std::array<std::uint8_t, 28> name{}; // code page 437, trailing blanks removed
    std::size_t nameLength = 0;

    std::uint32_t ByteRate() const { return rate * BlockAlign(); }
    unsigned BlockAlign() const { return 2 * channels; }
    bool IsCompressed() const {
        return encoding == SampleEncoding::It214 || encoding == SampleEncoding::It215;
    }
};

// The rate written when a header gives none, the trackers' own default.
inline constexpr std::uint32_t kDefaultRate = 8363;

// Whether the WAVE file of the sample (header and data) can state its size.
bool FitsInWave(const SampleInfo& info);

// The most 16-bit output that the samples of a file of `fileBytes` bytes may
// decode to, all together. The densest coding the formats have is IT
// compression at one bit a value, 16 bytes of output to a byte of blocks;
// twice that, and 4 MiB besides for a small file's damaged blocks (whose
// missing values are silence), leaves every real file well inside. Only a
// crafted file goes beyond: blocks of one byte that stand for 32,768 values
// each, or thousands of slots that share one sample's data.
constexpr std::uint64_t DecodeAllowance(std::uint64_t fileBytes) {
    return 32 * fileBytes + (std::uint64_t{4} << 20);
}

// Decides what a source is from its first bytes (at least 80 of them) and its
// size. Pure: reads nothing else, so it is the whole format decision, except
// that the length of a compressed sample is the header's claim until
// LocateCompressedData has walked its blocks.
ConvertStatus ReadSampleInfo(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                             SampleInfo& info);
