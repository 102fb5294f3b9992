/*
 * Converts or describes every path on the command line. RunBatch turns the paths into an entry
 * list. With --info it describes each entry itself; otherwise it hands the list to batch::RunBatch
 * with options, event callbacks and TerminalQuestions. Every printed line goes through Report.
 * Report records whether any failure was seen, drops non-failures when quiet, and clears the
 * progress bar before printing so the two do not mix. The exit status comes from Report::failed()
 * after Finish.
 */
#include "Batch.h"

#include "BatchEngine.h"
#include "CommandLine.h"
#include "Container.h"
#include "ContainerWork.h"
#include "ConvertSample.h"
#include "Cp437.h"
#include "EntryList.h"
#include "FileIo.h"
#include "Instrument.h"
#include "Overwrite.h"
#include "PathText.h"
#include "ProgressBar.h"
#include "Sources.h"

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using batch::Entry;
using batch::EntryStatus;
using batch::OverwriteAnswer;

// The message comes first and the path last. RunBatch's --info branch relies on this: a line that
// does not start with the path and ": " is counted as a failure.
std::string FailureLine(std::string_view message, const fs::path& source) {
    return std::string(message) + " - " + PathForTerminal(source);
}

// Any value outside the two listed cases falls through to the plain "sample".
std::string_view FormatName(SampleFormat format) {
    switch (format) {
    case SampleFormat::ImpulseTracker:
        return "Impulse Tracker sample";
    case SampleFormat::ScreamTracker3:
        return "Scream Tracker 3 sample";
    }
    return "sample";
}

// Returns nothing when there is no loop. A ping-pong loop from 100 to 2000 with kind "loop" gives
// ", ping-pong loop 100-2000".
std::string LoopText(std::string_view kind, const std::optional<SampleLoop>& loop) {
    if (!loop)
        return {};
    return std::string(", ") + (loop->pingPong ? "ping-pong " : "") + std::string(kind) + " " +
           std::to_string(loop->begin) + "-" + std::to_string(loop->end);
}

// The buffer is sized for the worst case of kUtf8BytesPerCp437 bytes per CP437 byte, then cut to
// the length Cp437ToUtf8 reports. An empty name adds nothing, so the line has no ", name" part.
std::string NameText(std::span<const std::uint8_t> name) {
    if (name.empty())
        return {};
    std::string utf8(name.size() * kUtf8BytesPerCp437, '\0');
    const std::size_t length = Cp437ToUtf8(name, reinterpret_cast<std::uint8_t*>(utf8.data()));
    utf8.resize(length);
    return ", name \"" + utf8 + "\"";
}

std::string NameText(const SampleInfo& info) {
    // Only the first nameLength bytes of the stored name are used.
    return NameText(std::span(info.name.data(), info.nameLength));
}

// The line --info prints for one entry.
std::string Describe(const Entry& entry) {
    // A refused entry is never probed; its refusal becomes the failure line.
    if (!entry.refusal.empty())
        return FailureLine(entry.refusal, entry.source);
    SampleInfo info;
    // Probe fills `info`. Any status but Ok gives a failure line, which RunBatch counts as a
    // failure because it does not start with the path.
    const ConvertStatus status = SampleConverter::Probe(entry.source, info);
    if (status != ConvertStatus::Ok)
        return FailureLine(StatusMessage(status), entry.source);
    return PathForTerminal(entry.source) + ": " + std::string(FormatName(info.format)) + ", " +
           std::to_string(info.bits) + "-bit " + (info.isSigned ? "signed " : "unsigned ") +
           (info.bigEndian ? "big-endian " : "") + std::string(EncodingName(info.encoding)) + ", " +
           (info.channels == 1 ? std::string("mono")
                               : std::to_string(info.channels) + " channels") +
           ", " + std::to_string(info.rate) + " Hz, " + std::to_string(info.dataBytes) +
           " data bytes, " + std::to_string(info.outputBytes) + " output bytes" +
           LoopText("loop", info.loop) + LoopText("sustain loop", info.sustainLoop) +
           NameText(info);
}

std::string LoopsText(const SampleInfo& info) {
    return LoopText("loop", info.loop) + LoopText("sustain loop", info.sustainLoop);
}

// The --info line of instrument `number`: the keys each sample is played
// on, as runs of keys.
std::string InstrumentLine(Container& container, std::uint32_t number) {
    std::string line = "  instrument " + std::to_string(number) + ": ";
    const std::optional<Instrument> instrument = ReadInstrument(container, number);
    // An instrument that cannot be read is reported with the SampleOutsideFile message.
    if (!instrument)
        return line + std::string(StatusMessage(ConvertStatus::SampleOutsideFile));
    std::string runs;
    const auto& keys = instrument->keys;
    // Groups neighbouring keys that map to the same sample into one run. Keys with no sample break
    // runs and print nothing. If keys 0-59 map to sample index 0 and keys 60-119 to none, the
    // result is "keys 0-59 sample N", where N is samples[0].number, not the index.
    for (std::size_t first = 0; first < keys.size();) {
        std::size_t last = first;
        while (last + 1 < keys.size() && keys[last + 1].sample == keys[first].sample)
            ++last;
        if (keys[first].sample)
            runs += (runs.empty() ? "keys " : ", ") + std::to_string(first) + "-" +
                    std::to_string(last) + " sample " +
                    std::to_string(instrument->samples[*keys[first].sample].number);
        // Jumps past the run just printed, so every key is visited once.
        first = last + 1;
    }
    // When no key maps to a sample, the line says "plays no sample" instead of listing runs.
    return line + (runs.empty() ? std::string("plays no sample") : runs) +
           NameText(std::span(instrument->name));
}

// The lines --info prints for a container: one for the container, then one
// per sample slot that is not empty.
std::vector<std::string> DescribeContainer(const Entry& entry) {
    Container container;
    // If the container cannot be opened, the result is a single failure line, so RunBatch marks
    // the entry failed.
    const ConvertStatus status = Container::Open(entry.source, container);
    if (status != ConvertStatus::Ok)
        return {FailureLine(StatusMessage(status), entry.source)};
    std::vector<std::string> lines{PathForTerminal(entry.source) + ": " +
                                   std::string(ContainerKindName(container.Kind())) + ", " +
                                   std::to_string(container.Claimed()) + " sample slots"};
    // Empty slots are only counted here and summarised in one line at the end.
    std::uint32_t empty = 0;
    // Slots are numbered from 1 up to Count().
    for (std::uint32_t n = 1; n <= container.Count(); ++n) {
        const ContainerSample sample = container.Sample(n);
        const SampleInfo& info = sample.info;
        std::string line = "  " + std::to_string(n) + ": ";
        switch (sample.kind) {
        case ContainerSample::Kind::Empty:
            ++empty;
            // `continue` skips the push_back below, so an empty slot prints no line of its own.
            continue;
        case ContainerSample::Kind::AdLib:
            line += "AdLib instrument, no audio";
            break;
        case ContainerSample::Kind::Bad:
            line += std::string(StatusMessage(sample.problem));
            break;
        case ContainerSample::Kind::Audio:
            line += std::string(EncodingName(info.encoding)) + ", " + std::to_string(info.bits) +
                    "-bit " + (info.isSigned ? "signed" : "unsigned") + ", " +
                    (info.channels == 1 ? std::string("mono")
                                        : std::to_string(info.channels) + " channels") +
                    ", " + std::to_string(info.rate) + " Hz, " + std::to_string(info.frames) +
                    " frames" + LoopsText(info);
            break;
        }
        // The name is appended for AdLib and bad slots as well as audio ones.
        lines.push_back(line + NameText(info));
    }
    // Instruments are listed after all sample slots.
    const std::uint32_t instruments = InstrumentCount(container);
    for (std::uint32_t n = 1; n <= instruments; ++n)
        lines.push_back(InstrumentLine(container, n));
    // Slots the container claims beyond those it holds are reported as one range. With Claimed 10
    // and Count 8 this prints "  9-10: " and the SampleOutsideFile message.
    if (container.Claimed() > container.Count())
        lines.push_back("  " + std::to_string(container.Count() + 1) + "-" +
                        std::to_string(container.Claimed()) + ": " +
                        std::string(StatusMessage(ConvertStatus::SampleOutsideFile)));
    if (empty != 0)
        lines.push_back("  " + std::to_string(empty) + " empty slots");
    return lines;
}

// The entry's notes, each on a line of its own under what was written.
void AddNotes(const Entry& entry, std::vector<std::string>& lines) {
    for (const std::string& note : entry.notes)
        lines.push_back("  note: " + note);
}

// The lines of one finished container: what was written as one line, each
// sample that was not with its number, and the files kept.
std::vector<std::string> ContainerLines(const Entry& entry, bool instruments) {
    std::vector<std::string> lines;
    // A failure, or a container skipped for want of samples.
    if (!entry.message.empty() && entry.sampleFailures.empty())
        return {FailureLine(entry.message, entry.source)};
    // The folder shown is the parent of the first written file. `written` includes the instrument
    // files, so they are subtracted: 12 written with 3 instruments prints "9 samples, 3
    // instruments".
    if (!entry.written.empty())
        lines.push_back(
            "Converted " + PathForTerminal(entry.source) + " -> " +
            PathForTerminal(entry.written.front().parent_path()) + " (" +
            std::to_string(entry.written.size() - entry.instrumentsWritten) + " samples" +
            (instruments ? ", " + std::to_string(entry.instrumentsWritten) + " instruments"
                         : std::string()) +
            ")");
    AddNotes(entry, lines);
    // Each sample that failed gets its own failure line, tagged with its number.
    for (const auto& [number, status] : entry.sampleFailures)
        lines.push_back(FailureLine(StatusMessage(status), entry.source) + " (sample " +
                        std::to_string(number) + ")");
    for (const fs::path& target : entry.kept)
        lines.push_back("Skipped " + PathForTerminal(entry.source) + ": " +
                        PathForTerminal(target) + " exists");
    return lines;
}

// The lines of one finished entry: one per WAVE file written or kept, or the
// failure.
std::vector<std::string> EntryLines(const Entry& entry, bool container, bool instruments) {
    if (container)
        return ContainerLines(entry, instruments);
    std::vector<std::string> lines;
    // A failed file prints only its failure line; notes and kept files are not listed.
    if (entry.status == EntryStatus::Failed) {
        lines.push_back(FailureLine(entry.message, entry.source));
        return lines;
    }
    for (const fs::path& target : entry.written)
        lines.push_back("Converted " + PathForTerminal(entry.source) + " -> " +
                        PathForTerminal(target));
    AddNotes(entry, lines);
    for (const fs::path& target : entry.kept)
        lines.push_back("Skipped " + PathForTerminal(entry.source) + ": " +
                        PathForTerminal(target) + " exists");
    return lines;
}

// --interactive: the question on the terminal, once per file or once per
// container. No skips the file (or the container's files that exist): a
// terminal has no rename dialog.
class TerminalQuestions : public batch::BatchQuestions {
public:
    OverwriteAnswer AskOverwrite(const fs::path& target) override {
        return Ask("Overwrite existing file \"" + PathForTerminal(target) + "\" ?");
    }
    std::optional<OverwriteAnswer>
    AskOverwriteContainer(const batch::ContainerQuestion& question) override {
        std::ostringstream text;
        text << '"' << PathForTerminal(question.source) << "\": " << question.existing << " of "
             << question.total << " WAVE files in \"" << PathForTerminal(question.folder)
             << "\" exist. Overwrite them?";
        return Ask(text.str());
    }
    // No new name is ever offered, so answering no skips the file.
    std::optional<fs::path> AskRename(const fs::path&) override { return std::nullopt; }

private:
    // Repeats the question until ParseAnswer accepts the line. End of input on stdin aborts the
    // run.
    static OverwriteAnswer Ask(const std::string& question) {
        for (;;) {
            std::cerr << question << " [Y]es/[N]o/[A]bort/[I]gnore/a[L]l: " << std::flush;
            std::string line;
            if (!std::getline(std::cin, line)) {
                std::cerr << '\n';
                return OverwriteAnswer::Abort; // nobody left to answer
            }
            if (const auto answer = ParseAnswer(line))
                return *answer;
            std::cerr << "Please answer yes, no, abort, ignore or all.\n";
        }
    }
};

// Prints the lines of the run and keeps the progress bar out of their way.
class Report {
public:
    Report(const CommandLine& commandLine, std::size_t total)
        : m_quiet(commandLine.quiet), m_instruments(commandLine.instruments) {
        // The bar appears only when not quiet, not asking questions (prompts also go to standard
        // error), and standard error is a terminal.
        if (!commandLine.quiet && commandLine.existing != CommandLine::Existing::Ask &&
            IsTerminal(StandardStream::Error)) {
            m_bar.emplace(std::cerr, total);
            // When standard output is the same terminal, the bar is cleared and the output flushed
            // around each line so the two stay apart.
            m_barSharesOutput = IsTerminal(StandardStream::Output);
        }
    }

    void Line(const std::string& line, bool failure) {
        // A failure is recorded even when quiet mode hides nothing else.
        if (failure)
            m_failed = true;
        if (m_quiet && !failure)
            return;
        if (m_bar && m_barSharesOutput) {
            m_bar->Clear();
            std::cout << line << '\n' << std::flush;
        } else {
            std::cout << line << '\n';
        }
    }

    void Entry(const batch::Entry& entry, bool container) {
        // All of an entry's lines share the entry's failure flag. In quiet mode only failed
        // entries print anything.
        const bool failure = entry.status == EntryStatus::Failed;
        if (m_quiet && !failure)
            return; // nothing of it is printed
        for (const std::string& line : EntryLines(entry, container, m_instruments))
            Line(line, failure);
        // In quiet mode file-system notes are skipped, even for a failed entry.
        if (m_quiet)
            return;
        // What a file system refused, on standard error, each thing once a
        // run: every later file there is written the same way.
        if (const std::string note = batch::FileSystemNote(entry.fileSystemLimits, m_toldLimits);
            !note.empty()) {
            if (m_bar)
                m_bar->Clear();
            // Flushes standard output first so the note lands after the entry's lines when both
            // streams reach one terminal.
            std::cout << std::flush;
            std::cerr << "note: " << note << '\n' << std::flush;
        }
    }

    void Progress(std::size_t done, std::uint64_t bytes) {
        if (m_bar)
            m_bar->Update(done, bytes);
    }

    void Fail() { m_failed = true; }

    // `converted` is empty for --info, so no summary line is printed then.
    void Finish(std::optional<std::size_t> converted, std::size_t total) {
        if (m_bar)
            m_bar->Clear();
        if (converted && !m_quiet)
            std::cout << *converted << " of " << total << " file(s) converted\n";
        std::cout << std::flush;
    }

    bool failed() const { return m_failed; }

private:
    bool m_quiet;
    bool m_instruments; // counted on a container's line
    std::optional<ProgressBar> m_bar;
    bool m_barSharesOutput = false;
    bool m_failed = false;
    FileSystemLimits m_toldLimits; // what file systems refused, said already
};

// Maps the command-line choice to the batch option; Ask, and any unlisted value, gives Ask.
batch::ExistingTargets Existing(CommandLine::Existing existing) {
    switch (existing) {
    case CommandLine::Existing::Skip:
        return batch::ExistingTargets::Skip;
    case CommandLine::Existing::Overwrite:
        return batch::ExistingTargets::Overwrite;
    case CommandLine::Existing::Ask:
        break;
    }
    return batch::ExistingTargets::Ask;
}

} // namespace

int RunBatch(const CommandLine& commandLine) {
    std::vector<fs::path> paths;
    for (const std::string& text : commandLine.paths)
        paths.push_back(Utf8ToPath(text));
    batch::EntryList entries =
        batch::CollectEntries(paths, commandLine.recursive, commandLine.outputDir);
    // The entry count sizes the progress bar.
    Report report(commandLine, entries.size());

    if (commandLine.info) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry entry = entries.MakeEntry(i);
            // Only containers that were not refused take this path. Refused entries go to
            // Describe, which prints the refusal.
            if (entry.refusal.empty() && batch::IsContainerFile(entry.source)) {
                const auto lines = DescribeContainer(entry);
                // The whole container counts as failed when its first line does not start with the
                // path, and every line of it gets that flag.
                const bool failed =
                    lines.front().rfind(PathForTerminal(entry.source) + ": ", 0) != 0;
                for (const std::string& line : lines)
                    report.Line(line, failed);
                continue;
            }
            const std::string line = Describe(entry);
            // A description starts with the path; a failure with its message.
            report.Line(line, line.rfind(PathForTerminal(entry.source) + ": ", 0) != 0);
        }
        report.Finish(std::nullopt, entries.size());
        return report.failed() ? kExitFailed : kExitOk;
    }

    batch::BatchOptions options;
    options.convert.removeSource = commandLine.removeSource;
    options.convert.keepLoops = commandLine.keepLoops;
    options.existing = Existing(commandLine.existing);
    options.jobs = commandLine.jobs;
    // Folders are created only when an output folder was given.
    options.createFolders = commandLine.outputDir.has_value();

    batch::BatchEvents events;
    // A container's entry has the folder its files went to.
    events.finished = [&](std::size_t, const Entry& entry) {
        // A non-empty folder marks the entry as a container, which selects the container layout of
        // its lines.
        report.Entry(entry, !entry.folder.empty());
    };
    events.progress = [&](std::size_t done, std::uint64_t bytes) { report.Progress(done, bytes); };

    TerminalQuestions questions;
    const batch::BatchResult result = batch::RunBatch(
        entries, &questions, options, events, batch::WorkForSources(commandLine.instruments));
    // An aborted or stopped run exits with failure even if every finished file succeeded.
    if (result.aborted || result.stopped)
        report.Fail();
    report.Finish(result.converted, entries.size());
    return report.failed() ? kExitFailed : kExitOk;
}
