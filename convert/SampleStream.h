#pragma once

#include "ConvertStatus.h"
#include "SampleInfo.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

class File;

// Working memory that WriteSampleData needs, whatever the size of the sample.
inline constexpr std::size_t kStreamBufferBytes = std::size_t{1536} * 1024;

// Follows the block chain of a compressed sample in `in`: finds where the
// right channel's blocks start and lowers the frames to those that the blocks
// the file holds can cover (a block cut short by the end of the file still
// counts). Loops that no longer fit are dropped. Reads only the 2-byte block
// counts. Does nothing for uncompressed samples.
ConvertStatus LocateCompressedData(File& in, std::uint64_t fileSize, SampleInfo& info);

// Told the bytes written so far of the total after each write; false stops.
using SampleProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Reads the sample data that `info` describes from `in` and writes exactly
// info.outputBytes bytes of 16-bit little-endian PCM, channels interleaved,
// to `out`. `buffer` holds at least kStreamBufferBytes bytes. Fails with
// ErrorWritingOutput when a write fails or when uncompressed data is shorter
// than the file's size promised; missing compressed data becomes silence.
// With `progress`, tells it after each write; when it returns false the
// writing ends with Stopped.
ConvertStatus WriteSampleData(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                              File& out, const SampleProgress& progress = {});
