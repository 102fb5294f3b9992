#pragma once

#include "ConvertStatus.h"
#include "SampleInfo.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

class File;

// Told the sample bytes written so far of the total after each write; false
// stops the writing.
using SampleProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Where WriteSampleData's bytes go: a file, with bytes that come before the
// first of them (the WAVE header) joined to the first write, so that a small
// file costs one write. With a progress callback, each write is reported.
class SampleSink {
public:
    SampleSink(File& file, std::span<const std::uint8_t> prefix,
               const SampleProgress* progress = nullptr, std::uint64_t total = 0)
        : m_file(file), m_prefix(prefix), m_progress(progress), m_total(total) {}

    // False when the write fails or the progress callback asks to stop.
    bool Write(const std::uint8_t* data, std::size_t size);
    // Writes the prefix if no data has; true when everything is written.
    bool Finish();
    // Whether the progress callback ended the writing.
    bool Stopped() const { return m_stopped; }

private:
    File& m_file;
    std::span<const std::uint8_t> m_prefix;
    const SampleProgress* m_progress;
    std::uint64_t m_total;
    std::uint64_t m_done = 0;
    bool m_stopped = false;
};

// Working memory that WriteSampleData needs, whatever the size of the sample.
inline constexpr std::size_t kStreamBufferBytes = std::size_t{1536} * 1024;
// How much of a file is read at once with its header: all of a small one.
inline constexpr std::size_t kReadAheadBytes = std::size_t{256} * 1024;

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
// promised; missing compressed data becomes silence. Stopped when the sink's
// progress callback ends the writing. The first `ahead` bytes of the file
// may already be at the start of `buffer` (at most kReadAheadBytes), read
// there with the header; plain data among them is not read again.
ConvertStatus WriteSampleData(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                              SampleSink& out, std::size_t ahead = 0);
