#include "ConvertSample.h"

#include "FileIo.h"
#include "SampleStream.h"
#include "WaveChunks.h"
#include "WaveHeader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>
#include <span>
#include <utility>

thread_local std::string LastError;

namespace {

namespace fs = std::filesystem;

// `extraBytes`: what follows the data chunk's samples (pad byte and chunks).
WaveHeader MakeWaveHeader(const SampleInfo& info, std::uint64_t extraBytes) {
    WaveHeader h;
    h.riffSize.set(
        static_cast<std::uint32_t>(info.outputBytes + extraBytes + sizeof(WaveHeader) - 8));
    h.fmtSize.set(16);
    h.formatTag.set(1);
    h.channels.set(static_cast<std::uint16_t>(info.channels));
    h.sampleRate.set(info.rate);
    h.byteRate.set(info.ByteRate());
    h.blockAlign.set(static_cast<std::uint16_t>(info.BlockAlign()));
    h.bitsPerSample.set(16);
    h.dataSize.set(static_cast<std::uint32_t>(info.outputBytes));
    return h;
}

std::function<void(ConvertStep)> g_stepHook;
bool g_anonymousOutput = true;

void Step(ConvertStep step) {
    if (g_stepHook)
        g_stepHook(step);
}

// The WAVE file while it is written: a file without a name where the file
// system has them, so that nothing is left behind whatever happens to the
// process; otherwise a hidden file in the target's folder, registered for
// removal on signals and removed if it is dropped before Place.
class OutputFile {
public:
    // `model`: the file it will replace, whose mode and owner it takes;
    // `held`: the target's folder, held open where it could be.
    OutputFile(const fs::path& target, const FileStamp* model, const Folder& held)
        : m_target(target), m_held(held) {
        const fs::path folder = target.parent_path();
        if (g_anonymousOutput)
            m_file = held.IsOpen() ? File::CreateAnonymous(held) : File::CreateAnonymous(folder);
        for (int attempt = 0; attempt < 16 && !m_file.IsOpen(); ++attempt) {
            m_path = TemporaryName(folder);
            m_file = File::CreateNew(m_path);
        }
        if (!m_file.IsOpen()) {
            m_path.clear();
            return;
        }
        if (!m_path.empty())
            m_token = RegisterTemporaryFile(m_path);
        // Before any data goes in, so that a private sample is never readable
        // by others, not even under the temporary name.
        const ModeResult mode = model ? m_file.TakeModeAndOwner(*model) : ModeResult::Taken;
        if (mode == ModeResult::Failed)
            Drop();
        else if (mode == ModeResult::NotHeld)
            NoteFileSystemLimits({.noModes = true, .folder = folder});
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Drop(); }

    bool IsOpen() const { return m_file.IsOpen(); }
    File& file() { return m_file; }

    // Puts the file at the target's name, replacing a file there only when
    // `replace` is set; `durable` also flushes the data and the folder entry
    // to the disk first and after.
    PlaceResult Place(bool replace, bool durable) {
        if (durable && !m_file.Sync())
            return PlaceResult::Failed;
        const PlaceResult result = m_path.empty() ? PlaceAnonymous(replace) : PlaceNamed(replace);
        if (result == PlaceResult::Done && durable)
            SyncFolder(m_target.parent_path());
        return result;
    }

private:
    PlaceResult PlaceAnonymous(bool replace) {
        // A free name takes one link, with or without leave to replace.
        PlaceResult result =
            m_held.IsOpen() ? m_file.LinkAs(m_held, m_target.filename()) : m_file.LinkAs(m_target);
        if (replace && result == PlaceResult::NameTaken) {
            // No call links over an existing name: the file gets a hidden
            // name first, which then replaces the target in one rename.
            for (int attempt = 0; attempt < 16; ++attempt) {
                m_path = TemporaryName(m_target.parent_path());
                result = m_file.LinkAs(m_path);
                if (result != PlaceResult::NameTaken)
                    break;
            }
            if (result != PlaceResult::Done) {
                m_path.clear();
                return PlaceResult::Failed;
            }
            m_token = RegisterTemporaryFile(m_path);
            if (!MoveIntoPlace(m_path, m_target))
                return PlaceResult::Failed; // Drop removes the hidden name
            ForgetTemporaryFile(std::exchange(m_token, -1));
            m_path.clear();
        }
        if (!m_file.Close() && result == PlaceResult::Done)
            return PlaceResult::Failed;
        return result;
    }

    PlaceResult PlaceNamed(bool replace) {
        if (!m_file.Close())
            return PlaceResult::Failed;
        const PlaceResult result =
            replace ? (MoveIntoPlace(m_path, m_target) ? PlaceResult::Done : PlaceResult::Failed)
                    : MoveToFreeName(m_path, m_target);
        if (result == PlaceResult::Done) {
            ForgetTemporaryFile(std::exchange(m_token, -1));
            m_path.clear();
        }
        return result;
    }

    void Drop() {
        m_file.Close();
        if (!m_path.empty()) {
            std::error_code ec;
            fs::remove(m_path, ec);
            m_path.clear();
        }
        ForgetTemporaryFile(std::exchange(m_token, -1));
    }

    const fs::path& m_target;
    const Folder& m_held;
    fs::path m_path; // the file's name while it has a temporary one
    File m_file;
    TemporaryFileToken m_token = -1;
};

// Whether `target` may be written: free, or a regular file that may be
// replaced (`existing` tells what it is then). A folder, a device or a
// read-only file is left alone. (Nothing is looked at when the caller has
// just found the name free: the file is placed without replacing anything all
// the same.)
ConvertStatus CheckTarget(const fs::path& target, const ConvertOptions& options,
                          std::optional<FileStamp>& existing) {
    bool missing = options.targetAbsent && !options.overwrite;
    existing = missing ? std::nullopt : StampOf(target, missing);
    // A name the system cannot even look up (too long, a file used as a
    // folder) cannot be created either.
    if (!existing && !missing)
        return ConvertStatus::ErrorOpeningOutput;
    if (existing) {
        if (!existing->isRegular)
            return ConvertStatus::ErrorOpeningOutput;
        if (!options.overwrite)
            return ConvertStatus::TargetExists;
        if (!CanOpenForWriting(target))
            return ConvertStatus::ErrorOpeningOutput;
    }
    return ConvertStatus::Ok;
}

ConvertStatus PlacedStatus(PlaceResult placed) {
    switch (placed) {
    case PlaceResult::Done:
        return ConvertStatus::Ok;
    case PlaceResult::NameTaken:
        return ConvertStatus::TargetExists;
    case PlaceResult::Failed:
        break;
    }
    return ConvertStatus::ErrorWritingOutput;
}

// Decides what the open `file` is from its first bytes, `head`.
ConvertStatus DescribeSource(File& file, std::span<const std::uint8_t> head, SampleInfo& info) {
    const std::uint64_t size = file.OpenedAs().size;
    if (const auto status = ReadSampleInfo(head, size, info); status != ConvertStatus::Ok)
        return status;
    return LocateCompressedData(file, size, info);
}

// Opens `source` and reads its first bytes into `head`, which keeps them.
ConvertStatus OpenSource(const fs::path& source, File& file,
                         std::array<std::uint8_t, kSourceHeaderSize>& head,
                         std::span<const std::uint8_t>& got) {
    file = File::OpenForReading(source);
    if (!file.IsOpen())
        return ConvertStatus::ErrorOpeningInput;
    const auto count = file.Read(head.data(), head.size());
    if (!count)
        return ConvertStatus::ErrorOpeningInput;
    got = std::span<const std::uint8_t>(head.data(), *count);
    return ConvertStatus::Ok;
}

} // namespace

ConvertStatus SampleConverter::Probe(const fs::path& source, SampleInfo& info) {
    try {
        File file;
        std::array<std::uint8_t, kSourceHeaderSize> head{};
        std::span<const std::uint8_t> got;
        if (const auto status = OpenSource(source, file, head, got); status != ConvertStatus::Ok)
            return status;
        return DescribeSource(file, got, info);
    } catch (...) {
        return ConvertStatus::ErrorOpeningInput;
    }
}

ConvertStatus SampleConverter::Convert(const fs::path& source, const fs::path& target,
                                       const ConvertOptions& options) {
    // Failures are values: nothing thrown below (memory, paths) gets out.
    try {
        File file;
        std::array<std::uint8_t, kSourceHeaderSize> head{};
        std::span<const std::uint8_t> got;
        if (const auto status = OpenSource(source, file, head, got); status != ConvertStatus::Ok)
            return status;
        return ConvertOpened(source, file, got, target, options);
    } catch (...) {
        return ConvertStatus::ErrorWritingOutput;
    }
}

std::optional<std::span<const std::uint8_t>> SampleConverter::ReadAhead(File& file) {
    m_aheadOf = nullptr;
    m_ahead = 0;
    if (m_buffer.size() < kStreamBufferBytes)
        m_buffer.resize(kStreamBufferBytes);
    const std::uint64_t size = file.OpenedAs().size;
    const auto want = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(size, kSourceHeaderSize, kReadAheadBytes));
    if (!file.Seek(0))
        return std::nullopt;
    const auto got = file.Read(m_buffer.data(), want);
    if (!got)
        return std::nullopt;
    m_aheadOf = &file;
    m_aheadStamp = file.OpenedAs();
    m_ahead = *got;
    return std::span<const std::uint8_t>(m_buffer.data(), *got);
}

ConvertStatus SampleConverter::Convert(const fs::path& source, File& file,
                                       std::span<const std::uint8_t> head, const fs::path& target,
                                       const ConvertOptions& options) {
    try {
        return ConvertOpened(source, file, head, target, options);
    } catch (...) {
        return ConvertStatus::ErrorWritingOutput;
    }
}

ConvertStatus SampleConverter::WriteSample(File& source, const SampleInfo& info,
                                           const fs::path& target, const ConvertOptions& options) {
    try {
        bool replacedSource = false;
        return WriteTo(source, info, target, options, replacedSource);
    } catch (...) {
        return ConvertStatus::ErrorWritingOutput;
    }
}

ConvertStatus SampleConverter::ConvertOpened(const fs::path& source, File& in,
                                             std::span<const std::uint8_t> head,
                                             const fs::path& target,
                                             const ConvertOptions& options) {
    if (!in.IsOpen())
        return ConvertStatus::ErrorOpeningInput;
    SampleInfo info;
    if (const auto status = DescribeSource(in, head, info); status != ConvertStatus::Ok)
        return status;
    Step(ConvertStep::SourceOpened);

    bool replacedSource = false;
    if (const auto status = WriteTo(in, info, target, options, replacedSource);
        status != ConvertStatus::Ok)
        return status;
    Step(ConvertStep::TargetPlaced);

    // Bytes written to the source while it was read (it grew, or was
    // rewritten in place) may be missing from the WAVE file or mixed into it.
    // (A source that was also the target was checked before it was replaced.)
    if (!replacedSource) {
        const auto now = in.Stamp();
        if (!now || !now->IsUnchanged(in.OpenedAs()))
            return ConvertStatus::SourceChanged;
    }
    in.Close();

    // Converting a file onto itself replaces it; it must not then be deleted.
    if (options.removeSource && !replacedSource &&
        RemoveIfUnchanged(source, in.OpenedAs()) == RemoveResult::Changed)
        return ConvertStatus::SourceChanged;
    // A source that cannot be deleted stays; still a success.
    return ConvertStatus::Ok;
}

ConvertStatus SampleConverter::WriteTo(File& source, const SampleInfo& info, const fs::path& target,
                                       const ConvertOptions& options, bool& replacedSource) {
    m_lastWritten = info;
    std::optional<FileStamp> existing;
    if (const auto status = CheckTarget(target, options, existing); status != ConvertStatus::Ok)
        return status;
    replacedSource = existing && existing->IsSameFile(source.OpenedAs());

    // With chunks behind it, an odd data chunk gets its pad byte.
    const std::optional<WaveTrailer> trailer =
        options.keepLoops ? std::optional<WaveTrailer>(info) : std::nullopt;
    const std::size_t pad = trailer ? info.outputBytes & 1 : 0;
    const std::size_t extraBytes = pad + (trailer ? trailer->Bytes().size() : 0);
    if (info.outputBytes + extraBytes + sizeof(WaveHeader) - 8 >
        std::numeric_limits<std::uint32_t>::max())
        return ConvertStatus::SampleTooLarge;

    HoldFolderOf(target);
    OutputFile out(target, existing ? &*existing : nullptr, m_folder);
    if (!out.IsOpen())
        return ConvertStatus::ErrorOpeningOutput;

    const auto header = std::bit_cast<std::array<std::uint8_t, sizeof(WaveHeader)>>(
        MakeWaveHeader(info, extraBytes));
    SampleSink sink(out.file(), header, &options.progress, info.outputBytes);
    if (m_buffer.size() < kStreamBufferBytes)
        m_buffer.resize(kStreamBufferBytes);
    // What ReadAhead read of this file is used once; the buffer is
    // overwritten from here on.
    const std::size_t ahead =
        m_aheadOf == &source && source.OpenedAs().IsUnchanged(m_aheadStamp) ? m_ahead : 0;
    m_aheadOf = nullptr;
    m_ahead = 0;
    if (const auto status = WriteSampleData(source, info, m_buffer, sink, ahead);
        status != ConvertStatus::Ok)
        return status;
    if (!sink.Finish())
        return ConvertStatus::ErrorWritingOutput;
    if (trailer) {
        constexpr std::uint8_t kPad = 0;
        if (!out.file().WriteBoth(&kPad, pad, trailer->Bytes().data(), trailer->Bytes().size()))
            return ConvertStatus::ErrorWritingOutput;
    }
    Step(ConvertStep::OutputWritten);

    // A file open for reading cannot be replaced on every system, so a source
    // that is also the target is checked and closed before it is replaced.
    if (replacedSource) {
        const auto now = source.Stamp();
        if (!now || !now->IsUnchanged(source.OpenedAs()))
            return ConvertStatus::SourceChanged;
        source.Close();
    }

    return PlacedStatus(out.Place(options.overwrite, options.removeSource));
}

void SampleConverter::HoldFolderOf(const fs::path& target) {
    // The files of one folder are made and named through one handle of it,
    // instead of its path being looked up twice for each.
    if (fs::path folder = target.parent_path();
        !m_folder.IsOpen() || m_folder.Path().native() != folder.native())
        m_folder = Folder::Open(std::move(folder));
}

ConvertStatus SampleConverter::WriteBytes(std::span<const std::uint8_t> bytes,
                                          const fs::path& target, const ConvertOptions& options) {
    try {
        std::optional<FileStamp> existing;
        if (const auto status = CheckTarget(target, options, existing); status != ConvertStatus::Ok)
            return status;
        HoldFolderOf(target);
        OutputFile out(target, existing ? &*existing : nullptr, m_folder);
        if (!out.IsOpen())
            return ConvertStatus::ErrorOpeningOutput;
        if (!out.file().Write(bytes.data(), bytes.size()))
            return ConvertStatus::ErrorWritingOutput;
        if (options.progress && !options.progress(bytes.size(), bytes.size()))
            return ConvertStatus::Stopped;
        Step(ConvertStep::OutputWritten);
        return PlacedStatus(out.Place(options.overwrite, options.removeSource));
    } catch (...) {
        return ConvertStatus::ErrorWritingOutput;
    }
}

bool ConvertSample(const fs::path& source, const fs::path& target, const ConvertOptions& options) {
    thread_local SampleConverter converter;
    const ConvertStatus status = converter.Convert(source, target, options);
    converter.ReleaseFolder(); // one file: nothing to hold open for
    if (status == ConvertStatus::Ok)
        return true;
    LastError = StatusMessage(status);
    return false;
}

void SetConvertStepHook(std::function<void(ConvertStep)> hook) {
    g_stepHook = std::move(hook);
}

void SetAnonymousOutputFiles(bool use) {
    g_anonymousOutput = use;
}
