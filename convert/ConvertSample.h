#pragma once

#include "ConvertStatus.h"
#include "SampleInfo.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class File;

struct ConvertOptions {
    // Delete the source once its WAVE file is complete and on disk.
    bool removeSource = false;
    // Write the sample's loops (a `smpl` chunk) and its name (LIST/INFO)
    // after the data; off, the file is the 44-byte header and the data.
    bool keepLoops = false;
    // Replace a target that exists; without it such a target is left alone
    // and the conversion gives TargetExists.
    bool overwrite = false;
    // Told the WAVE bytes written so far of the whole file, between chunks;
    // returning false abandons the file with Stopped: no temporary file is
    // left, the old target and the source stay.
    std::function<bool(std::uint64_t done, std::uint64_t total)> progress{};
};

// Converts source sample files to WAVE files. One converter keeps one working
// buffer of about 1.5 MiB for all the files it converts, so a batch does not
// pay for fresh memory per file and memory stays bounded whatever the size.
class SampleConverter {
public:
    // Writes the WAVE file for `source` to `target`. The target appears whole
    // or not at all: the data goes to a temporary file in the target's folder
    // that replaces the target only when every write has succeeded.
    ConvertStatus Convert(const std::filesystem::path& source, const std::filesystem::path& target,
                          const ConvertOptions& options = {});

    // Writes the WAVE file of the sample that `info` describes, read from the
    // already open `source`, to `target`, with the same all-or-nothing
    // guarantee. Removes nothing; closes `source` only when `target` is that
    // very file, so that it can be replaced. With options.removeSource set it makes the
    // output durable before returning, so that the caller may then delete.
    ConvertStatus WriteSample(File& source, const SampleInfo& info,
                              const std::filesystem::path& target, const ConvertOptions& options);

    // Reads what `source` holds without writing anything.
    static ConvertStatus Probe(const std::filesystem::path& source, SampleInfo& info);

private:
    ConvertStatus ConvertFile(const std::filesystem::path& source,
                              const std::filesystem::path& target, const ConvertOptions& options);

    std::vector<std::uint8_t> m_buffer;
};

// The message of the most recent failed ConvertSample call on this thread.
// A success leaves it as it was.
extern thread_local std::string LastError;

// Converts one file with this thread's converter; on failure returns false and
// leaves the reason in LastError.
bool ConvertSample(const std::filesystem::path& source, const std::filesystem::path& target,
                   const ConvertOptions& options = {});
