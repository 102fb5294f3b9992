#pragma once

#include "ConvertStatus.h"
#include "SampleInfo.h"

#include <cstddef>
#include <cstdint>
#include <span>

class File;

// Where WriteSampleData's bytes go: a file, with bytes that come before the
// first of them (the WAVE header) joined to the first write, so that a small
// file costs one write.
class SampleSink {
public:
    SampleSink(File& file, std::span<const std::uint8_t> prefix) : m_file(file), m_prefix(prefix) {}

    bool Write(const std::uint8_t* data, std::size_t size);
    // Writes the prefix if no data has; true when everything is written.
    bool Finish();

private:
    File& m_file;
    std::span<const std::uint8_t> m_prefix;
};

// Working memory that WriteSampleData needs, whatever the size of the sample.
inline constexpr std::size_t kStreamBufferBytes = std::size_t{1536} * 1024;

// Follows the block chain of a compressed sample in `in`: finds where the
// right channel's blocks start and lowers the frames to those that the blocks
// the file holds can cover (a block cut short by the end of the file still
// counts). Loops that no longer fit are dropped. Reads only the 2-byte block
// counts. Does nothing for uncompressed samples.
ConvertStatus LocateCompressedData(File& in, std::uint64_t fileSize, SampleInfo& info);

// Reads the sample data that `info` describes from `in` and writes exactly
// info.outputBytes bytes of 16-bit little-endian PCM, channels interleaved,
// to `out`. `buffer` holds at least kStreamBufferBytes bytes. Fails with
// ErrorWritingOutput when a write fails, ErrorOpeningInput when a read does,
// and SourceChanged when uncompressed data is shorter than the file's size
// promised; missing compressed data becomes silence.
ConvertStatus WriteSampleData(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                              SampleSink& out);
