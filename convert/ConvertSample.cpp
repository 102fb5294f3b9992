#include "ConvertSample.h"

#include "FileIo.h"
#include "SampleStream.h"
#include "WaveChunks.h"
#include "WaveHeader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>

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

// A file in the target's folder that becomes the target on Commit() and is
// removed if it is dropped before that.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& target) : m_target(target) {
        thread_local std::minstd_rand random{std::random_device{}()};
        const fs::path folder = target.parent_path();
        for (int attempt = 0; attempt < 16 && !m_file.IsOpen(); ++attempt) {
            // Short and fixed in length, so any valid target name leaves room.
            std::array<char, 32> name;
            std::snprintf(name.data(), name.size(), ".orvik-%08x.tmp",
                          static_cast<unsigned>(random()));
            m_path = folder / name.data();
            m_file = File::CreateNew(m_path);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!m_committed) {
            m_file.Close();
            std::error_code ec;
            fs::remove(m_path, ec);
        }
    }

    bool IsOpen() const { return m_file.IsOpen(); }
    File& file() { return m_file; }

    // Closes the file and moves it over the target; `durable` also flushes
    // the data and the folder entry to the disk.
    bool Commit(bool durable) {
        if (durable && !m_file.Sync())
            return false;
        if (!m_file.Close())
            return false;
        if (!MoveIntoPlace(m_path, m_target))
            return false;
        m_committed = true;
        if (durable)
            SyncFolder(m_target.parent_path());
        return true;
    }

private:
    fs::path m_target;
    fs::path m_path;
    File m_file;
    bool m_committed = false;
};

// Opens `source` and decides what it is.
ConvertStatus OpenSource(const fs::path& source, File& file, SampleInfo& info) {
    file = File::OpenForReading(source);
    if (!file.IsOpen())
        return ConvertStatus::ErrorOpeningInput;
    const auto size = file.Size();
    if (!size)
        return ConvertStatus::ErrorOpeningInput;
    std::array<std::uint8_t, kSourceHeaderSize> head{};
    const auto got = file.Read(head.data(), head.size());
    if (!got)
        return ConvertStatus::ErrorOpeningInput;
    if (const auto status = ReadSampleInfo(std::span(head.data(), *got), *size, info);
        status != ConvertStatus::Ok)
        return status;
    return LocateCompressedData(file, *size, info);
}

} // namespace

ConvertStatus SampleConverter::Probe(const fs::path& source, SampleInfo& info) {
    try {
        File file;
        return OpenSource(source, file, info);
    } catch (...) {
        return ConvertStatus::ErrorOpeningInput;
    }
}

ConvertStatus SampleConverter::Convert(const fs::path& source, const fs::path& target,
                                       const ConvertOptions& options) {
    // Failures are values: nothing thrown below (memory, paths) gets out.
    try {
        return ConvertFile(source, target, options);
    } catch (...) {
        return ConvertStatus::ErrorWritingOutput;
    }
}

ConvertStatus SampleConverter::ConvertFile(const fs::path& source, const fs::path& target,
                                           const ConvertOptions& options) {
    File in;
    SampleInfo info;
    if (const auto status = OpenSource(source, in, info); status != ConvertStatus::Ok)
        return status;
    // Converting a file onto itself replaces it; it must not then be deleted.
    const bool targetIsSource = in.IsSameFile(target);
    if (const auto status = WriteSample(in, info, target, options); status != ConvertStatus::Ok)
        return status;
    in.Close();
    std::error_code ec;
    if (options.removeSource && !targetIsSource)
        fs::remove(source, ec); // a source that cannot be deleted stays; still a success
    return ConvertStatus::Ok;
}

ConvertStatus SampleConverter::WriteSample(File& source, const SampleInfo& info,
                                           const fs::path& target, const ConvertOptions& options) {
    // An existing target must be a file that could be written; a folder, a
    // device or a read-only file is left alone.
    std::error_code ec;
    const auto targetState = fs::status(target, ec);
    // A name the system cannot even look up (too long, a file used as a
    // folder) cannot be created either.
    if (targetState.type() == fs::file_type::none)
        return ConvertStatus::ErrorOpeningOutput;
    const bool targetExists = fs::exists(targetState);
    if (targetExists && (!fs::is_regular_file(targetState) || !CanOpenForWriting(target)))
        return ConvertStatus::ErrorOpeningOutput;
    // A file open for reading cannot be replaced everywhere.
    const bool targetIsSource = targetExists && source.IsSameFile(target);

    // With chunks behind it, an odd data chunk gets its pad byte.
    const std::optional<WaveTrailer> trailer =
        options.keepLoops ? std::optional<WaveTrailer>(info) : std::nullopt;
    const std::size_t pad = trailer ? info.outputBytes & 1 : 0;
    const std::size_t extraBytes = pad + (trailer ? trailer->Bytes().size() : 0);
    if (info.outputBytes + extraBytes + sizeof(WaveHeader) - 8 >
        std::numeric_limits<std::uint32_t>::max())
        return ConvertStatus::SampleTooLarge;

    TemporaryFile out(target);
    if (!out.IsOpen())
        return ConvertStatus::ErrorOpeningOutput;

    const WaveHeader header = MakeWaveHeader(info, extraBytes);
    if (!out.file().Write(&header, sizeof header))
        return ConvertStatus::ErrorWritingOutput;

    if (m_buffer.size() < kStreamBufferBytes)
        m_buffer.resize(kStreamBufferBytes);
    if (const auto status = WriteSampleData(source, info, m_buffer, out.file(), options.progress);
        status != ConvertStatus::Ok)
        return status;
    if (trailer) {
        constexpr std::uint8_t kPad = 0;
        if ((pad != 0 && !out.file().Write(&kPad, 1)) ||
            !out.file().Write(trailer->Bytes().data(), trailer->Bytes().size()))
            return ConvertStatus::ErrorWritingOutput;
    }
    if (targetIsSource)
        source.Close();
    // A source that is to go afterwards needs its output on the disk first.
    if (!out.Commit(options.removeSource && !targetIsSource))
        return ConvertStatus::ErrorWritingOutput;
    return ConvertStatus::Ok;
}

bool ConvertSample(const fs::path& source, const fs::path& target, const ConvertOptions& options) {
    thread_local SampleConverter converter;
    const ConvertStatus status = converter.Convert(source, target, options);
    if (status == ConvertStatus::Ok)
        return true;
    LastError = StatusMessage(status);
    return false;
}
