#include "ContainerWork.h"

#include "Container.h"
#include "ContainerConvert.h"
#include "FileIo.h"
#include "Instrument.h"
#include "PathText.h"
#include "SampleFileName.h"
#include "SampleWork.h"
#include "Sfz.h"
#include "Sources.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <span>

namespace fs = std::filesystem;

namespace batch {

namespace {

// A container's samples, then, with `instruments`, the SFZ file of each of
// its instruments that plays a sample. Only their numbers are held between
// Plan and the writes; each header is read again when its file is written.
class ContainerWork : public EntryWork {
public:
    ContainerWork(fs::path source, const fs::path& target, SampleConverter& converter,
                  bool instruments)
        : m_source(std::move(source)),
          m_folder(target.parent_path() / ContainerFolderName(m_source)), m_converter(converter),
          m_withInstruments(instruments) {}

    ConvertStatus Plan(std::vector<fs::path>& targets) override {
        targets.clear();
        m_numbers.clear();
        m_instruments.clear();
        m_failures.clear();
        m_written.clear();
        m_notes.clear();
        if (const auto status = Container::Open(m_source, m_container); status != ConvertStatus::Ok)
            return status;
        if (FolderIsLink())
            return ConvertStatus::ErrorOpeningOutput;
        DecodeBudget budget(m_container.Size());
        for (std::uint32_t n = 1; n <= m_container.Count(); ++n) {
            if (Stopped())
                return ConvertStatus::Stopped;
            const ContainerSample sample = m_container.Sample(n);
            if (sample.kind == ContainerSample::Kind::Bad) {
                m_failures.emplace_back(n, sample.problem);
            } else if (sample.kind == ContainerSample::Kind::Audio) {
                // Each slot's output counts, however many share one sample.
                if (!budget.Take(sample.info.outputBytes)) {
                    m_failures.emplace_back(n, ConvertStatus::OutOfProportion);
                    continue;
                }
                m_numbers.push_back(n);
                targets.push_back(SampleTarget(m_folder, sample, m_container.Count()));
            }
        }
        // Slots the header claims beyond the file: one failure for the first.
        if (m_container.Claimed() > m_container.Count())
            m_failures.emplace_back(m_container.Count() + 1, ConvertStatus::SampleOutsideFile);
        m_unreadable = !m_failures.empty();
        // The instruments' files come after the samples they name.
        const std::uint32_t instruments = m_withInstruments ? InstrumentCount(m_container) : 0;
        for (std::uint32_t n = 1; n <= instruments; ++n) {
            if (Stopped())
                return ConvertStatus::Stopped;
            const std::optional<Instrument> instrument = ReadInstrument(m_container, n);
            if (!instrument || !instrument->Plays())
                continue;
            m_instruments.push_back(n);
            const std::string name = InstrumentFileName(n, instruments, instrument->name);
            targets.push_back(m_folder / fs::path(std::u8string(name.begin(), name.end())));
        }
        return ConvertStatus::Ok;
    }

    void StopWhen(std::function<bool()> stopped) override { m_stopped = std::move(stopped); }

    fs::path Folder() const override { return m_folder; }

    bool IsInstrument(std::size_t index) const override { return index >= m_numbers.size(); }

    ConvertStatus Write(std::size_t index, const fs::path& target,
                        const ConvertOptions& options) override {
        if (IsInstrument(index))
            return WriteInstrument(m_instruments.at(index - m_numbers.size()), target, options);
        const std::uint32_t number = m_numbers.at(index);
        const ConvertStatus status = WriteOne(number, target, options);
        if (status != ConvertStatus::Ok && status != ConvertStatus::Stopped &&
            status != ConvertStatus::TargetExists)
            m_failures.emplace_back(number, status);
        return status;
    }

    std::vector<std::pair<std::uint32_t, ConvertStatus>> SampleFailures() const override {
        return m_failures;
    }

    std::vector<std::string> Notes() const override { return m_notes; }

private:
    ConvertStatus WriteOne(std::uint32_t number, const fs::path& target,
                           const ConvertOptions& options) {
        const ContainerSample sample = m_container.Sample(number);
        if (sample.kind != ContainerSample::Kind::Audio)
            return ConvertStatus::SourceChanged;
        if (const ConvertStatus made = MakeFolder(target); made != ConvertStatus::Ok)
            return made;
        // With removeSource (the entry's last file) the output is made
        // durable before the source goes.
        const std::size_t before = m_written.size();
        const ConvertStatus status =
            Written(m_converter.WriteSample(m_container.Source(), sample.info, target, options),
                    target, options);
        if (m_written.size() > before) {
            const SampleInfo& written = m_converter.LastWritten();
            if (std::string note = CutShortNote(written.frames, written.claimedFrames);
                !note.empty())
                m_notes.push_back("sample " + std::to_string(number) + " " + note);
        }
        return status;
    }

    // The SFZ file of instrument `number`, read again from the container.
    ConvertStatus WriteInstrument(std::uint32_t number, const fs::path& target,
                                  const ConvertOptions& options) {
        const std::optional<Instrument> instrument = ReadInstrument(m_container, number);
        if (!instrument || !instrument->Plays())
            return ConvertStatus::SourceChanged;
        const std::string text = SfzText(*instrument, PathToUtf8(m_source.filename()));
        if (const ConvertStatus made = MakeFolder(target); made != ConvertStatus::Ok)
            return made;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        return Written(m_converter.WriteBytes(std::span(bytes, text.size()), target, options),
                       target, options);
    }

    ConvertStatus MakeFolder(const fs::path& target) {
        const fs::path folder = target.parent_path();
        std::error_code ec;
        // The container's folder is written into, never through a link put
        // in its place (as a target that is a link is replaced, not written
        // through).
        if (folder == m_folder && FolderIsLink())
            return ConvertStatus::ErrorOpeningOutput;
        if (!folder.empty() && !fs::exists(folder, ec) && fs::create_directories(folder, ec))
            m_madeFolders.push_back(folder);
        return ConvertStatus::Ok;
    }

    // After a file of the container is written: with removeSource, the
    // container goes.
    ConvertStatus Written(ConvertStatus status, const fs::path& target,
                          const ConvertOptions& options) {
        if (status != ConvertStatus::Ok)
            return status;
        m_written.push_back(target);
        if (!options.removeSource)
            return status;
        // The container goes only when every sample of it is written and on
        // the disk, and only when it is still the file that was read.
        if (!m_unreadable && SyncWritten()) {
            File& source = m_container.Source();
            const FileStamp opened = source.OpenedAs();
            const auto now = source.Stamp();
            if (!now || !now->IsUnchanged(opened))
                return ConvertStatus::SourceChanged;
            source.Close();
            // A container that cannot be deleted stays; one that is no longer
            // the file read stays too, and says so.
            if (RemoveIfUnchanged(m_source, opened) == RemoveResult::Changed)
                return ConvertStatus::SourceChanged;
        }
        return ConvertStatus::Ok;
    }

    // Flushes the files written before the last one, which were written
    // without knowing that the source would go.
    // The folders this work made are flushed in their parents too, so that
    // after a crash the files are not in a folder the disk never got.
    bool SyncWritten() const {
        for (const fs::path& written : m_written)
            if (!SyncFile(written))
                return false;
        if (!m_written.empty())
            SyncFolder(m_written.front().parent_path());
        for (const fs::path& made : m_madeFolders)
            SyncFolder(made.parent_path().empty() ? fs::path(".") : made.parent_path());
        return true;
    }

    bool FolderIsLink() const {
        std::error_code ec;
        return fs::is_symlink(fs::symlink_status(m_folder, ec));
    }

    // Asked between slots: a module of 65,535 slots takes its time.
    bool Stopped() const { return m_stopped && m_stopped(); }

    fs::path m_source;
    fs::path m_folder;
    SampleConverter& m_converter;
    Container m_container;
    bool m_withInstruments;
    std::vector<std::uint32_t> m_numbers;     // samples, in writing order
    std::vector<std::uint32_t> m_instruments; // then instruments
    std::vector<fs::path> m_written;
    std::vector<fs::path> m_madeFolders;
    std::vector<std::pair<std::uint32_t, ConvertStatus>> m_failures;
    std::vector<std::string> m_notes;
    bool m_unreadable = false;
    std::function<bool()> m_stopped;
};

// Any source: a loose sample, unless its first bytes say it is a container.
// The source is opened once, at the entry's turn: the bytes that tell what
// it is are the sample's header when it is a sample.
class SourceWork : public SampleWork {
public:
    SourceWork(const fs::path& source, const fs::path& target, SampleConverter& converter,
               bool instruments)
        : SampleWork(source, target, converter), m_instruments(instruments) {}

    // A name that says loose sample is taken at its word before the run,
    // sparing every file an extra open; the turn's look at the content
    // corrects a wrong one.
    ConvertStatus Foresee(std::vector<fs::path>& targets) override {
        if (IsLooseSampleName(Source().filename()) || !IsContainerFile(Source()))
            return SampleWork::Foresee(targets);
        ContainerWork container(Source(), Target(), Converter(), m_instruments);
        container.StopWhen(m_stopped);
        return container.Plan(targets);
    }

    ConvertStatus Plan(std::vector<fs::path>& targets) override {
        m_container.reset();
        if (OpenContainer()) {
            m_container =
                std::make_unique<ContainerWork>(Source(), Target(), Converter(), m_instruments);
            m_container->StopWhen(m_stopped);
            return m_container->Plan(targets);
        }
        return SampleWork::Foresee(targets);
    }

    void StopWhen(std::function<bool()> stopped) override { m_stopped = std::move(stopped); }

    // A sample that has become a container while the user answered is not
    // what was planned.
    void Waited() override {
        if (m_container)
            return m_container->Waited();
        m_changed = OpenContainer();
    }

    ConvertStatus Write(std::size_t index, const fs::path& target,
                        const ConvertOptions& options) override {
        if (m_container)
            return m_container->Write(index, target, options);
        if (m_changed)
            return ConvertStatus::SourceChanged;
        return SampleWork::Write(index, target, options);
    }

    std::vector<std::pair<std::uint32_t, ConvertStatus>> SampleFailures() const override {
        return m_container ? m_container->SampleFailures()
                           : std::vector<std::pair<std::uint32_t, ConvertStatus>>{};
    }

    fs::path Folder() const override { return m_container ? m_container->Folder() : fs::path(); }

    bool IsInstrument(std::size_t index) const override {
        return m_container && m_container->IsInstrument(index);
    }

    std::vector<std::string> Notes() const override {
        return m_container ? m_container->Notes() : SampleWork::Notes();
    }

    std::optional<std::uint64_t> SourceBytes() const override {
        return m_container ? std::nullopt : SampleWork::SourceBytes();
    }

private:
    // Opens the source as a sample; true (and closed again) when its first
    // bytes say container.
    bool OpenContainer() {
        if (!Open() || !HeadIsContainer())
            return false;
        Close();
        return true;
    }

    bool m_instruments;
    std::function<bool()> m_stopped; // handed to the container's plan
    std::unique_ptr<ContainerWork> m_container;
    bool m_changed = false; // a sample when planned, a container when written
};

} // namespace

bool IsContainerFile(const fs::path& source) {
    File file = File::OpenForReading(source);
    if (!file.IsOpen())
        return false;
    std::array<std::uint8_t, kContainerMagicBytes> head{};
    const auto got = file.Read(head.data(), head.size());
    const auto size = file.Size();
    return got && size && DetectContainer(std::span(head.data(), *got), *size).has_value();
}

std::unique_ptr<EntryWork> MakeWorkForSource(const fs::path& source, const fs::path& target,
                                             SampleConverter& converter) {
    return std::make_unique<SourceWork>(source, target, converter, false);
}

EntryWorkFactory WorkForSources(bool instruments) {
    if (!instruments)
        return MakeWorkForSource;
    return [](const fs::path& source, const fs::path& target, SampleConverter& converter) {
        return std::make_unique<SourceWork>(source, target, converter, true);
    };
}

} // namespace batch
