#pragma once

#include "ConvertStatus.h"
#include "FileIo.h"
#include "SampleInfo.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ConvertOptions {
    // Delete the source once its WAVE file is complete and on disk.
    bool removeSource = false;
    // Write the sample's loops (a `smpl` chunk) and its name (LIST/INFO)
    // after the data; off, the file is the 44-byte header and the data.
    bool keepLoops = false;
    // Replace a file that has the target's name. Off, such a file (even one
    // that appears while the data is written) is never touched and the
    // result is TargetExists.
    bool overwrite = false;
    // The caller has just looked and found no file at the target (or made
    // its folder itself), so the converter need not look again. A file that
    // appears meanwhile is still never replaced: the result is TargetExists.
    // Without `overwrite` only.
    bool targetAbsent = false;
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
    // Writes the WAVE file for `source` to `target` (see WriteSample), then,
    // if asked, removes the source: only when it is still the file that was
    // read, with the bytes that were read. A source that changed meanwhile
    // gives SourceChanged and stays; so does its WAVE file.
    ConvertStatus Convert(const std::filesystem::path& source, const std::filesystem::path& target,
                          const ConvertOptions& options = {});
    // Reads the first bytes of `file`, open for reading from its start (all
    // of a small file; at least the header where the file has one), into
    // this converter's buffer, where the next Convert of that file takes its
    // data from instead of reading it again; nothing on a read error. The
    // bytes stay valid until the converter is used again.
    std::optional<std::span<const std::uint8_t>> ReadAhead(File& file);

    // The same as Convert above for a source the caller has opened
    // (File::OpenForReading of `source`) and whose first bytes, `head`
    // (kSourceHeaderSize of them, or all of a shorter file), it has read to
    // tell what the file is (by ReadAhead or otherwise).
    ConvertStatus Convert(const std::filesystem::path& source, File& file,
                          std::span<const std::uint8_t> head, const std::filesystem::path& target,
                          const ConvertOptions& options = {});

    // Writes the WAVE file of the sample `info` describes, read from the open
    // `source`, to `target`. The target appears whole or not at all: the data
    // goes to a file without a name (or, where the file system has none, a
    // hidden temporary file) in the target's folder that takes the target's
    // name only when every write has succeeded. A target that is replaced
    // keeps its mode, owner and group. Removes nothing; options.removeSource
    // only makes the new file durable before this returns.
    ConvertStatus WriteSample(File& source, const SampleInfo& info,
                              const std::filesystem::path& target, const ConvertOptions& options);

    // Writes `bytes` to `target` as WriteSample writes a WAVE file: whole or
    // not at all, honouring options.overwrite, targetAbsent, progress (told
    // once, before the file takes its name) and removeSource (durable).
    ConvertStatus WriteBytes(std::span<const std::uint8_t> bytes,
                             const std::filesystem::path& target, const ConvertOptions& options);
    // The sample of the last WAVE file this converter wrote, as written:
    // its frames may be fewer than its header claims (a cut-short file).
    const SampleInfo& LastWritten() const { return m_lastWritten; }

    // The folder of the last file written is held open for the next files
    // of that folder (see Folder); this lets go of it.
    void ReleaseFolder() { m_folder = Folder(); }

    // Reads what `source` holds without writing anything.
    static ConvertStatus Probe(const std::filesystem::path& source, SampleInfo& info);

private:
    ConvertStatus ConvertOpened(const std::filesystem::path& source, File& file,
                                std::span<const std::uint8_t> head,
                                const std::filesystem::path& target, const ConvertOptions& options);
    // WriteSample, telling also whether the file replaced was `source` itself.
    ConvertStatus WriteTo(File& source, const SampleInfo& info, const std::filesystem::path& target,
                          const ConvertOptions& options, bool& replacedSource);

    // Holds the folder of `target` open, in m_folder.
    void HoldFolderOf(const std::filesystem::path& target);

    std::vector<std::uint8_t> m_buffer;
    Folder m_folder; // where the last file was written
    // The file whose first m_ahead bytes ReadAhead left at m_buffer's start,
    // and what it was then.
    const File* m_aheadOf = nullptr;
    FileStamp m_aheadStamp;
    std::size_t m_ahead = 0;
    SampleInfo m_lastWritten;
};

// The message of the most recent failed ConvertSample call on this thread.
// A success leaves it as it was.
extern thread_local std::string LastError;

// Converts one file with this thread's converter; on failure returns false and
// leaves the reason in LastError.
bool ConvertSample(const std::filesystem::path& source, const std::filesystem::path& target,
                   const ConvertOptions& options = {});

// The moments of every conversion at which a test can act: change the
// source, take the target's name, send a signal.
enum class ConvertStep : std::uint8_t {
    SourceOpened,  // the source is open and its header read
    OutputWritten, // every byte of the WAVE file is written; nothing is in place yet
    TargetPlaced,  // the WAVE file is in place; the source is neither checked nor removed
};
// Calls `hook` at each step of every conversion in the process, until it is
// set again (an empty function: no hook). Not to be changed while a
// conversion runs. For tests.
void SetConvertStepHook(std::function<void(ConvertStep)> hook);
// Whether WAVE files start as files without a name where the file system has
// them (the default), or always as hidden named files. For tests of the latter.
void SetAnonymousOutputFiles(bool use);
