#include "Batch.h"

#include "CommandLine.h"
#include "ConvertSample.h"
#include "Cp437.h"
#include "FileIo.h"
#include "FileTasks.h"
#include "JobRunner.h"
#include "Overwrite.h"
#include "PathText.h"
#include "ProgressBar.h"

#include <iostream>
#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using Kind = TaskResult::Kind;

TaskResult Failure(std::string_view message, const fs::path& source) {
    return {Kind::Failed, std::string(message) + " - " + PathToUtf8(source), 0};
}

// Like the window, only a file (not a folder) of the target's name counts as
// existing; converting onto a folder then fails in the converter.
bool TargetExists(const fs::path& target) {
    std::error_code ec;
    const auto status = fs::status(target, ec);
    return fs::exists(status) && !fs::is_directory(status);
}

std::string_view FormatName(SampleFormat format) {
    switch (format) {
    case SampleFormat::ImpulseTracker:
        return "Impulse Tracker sample";
    case SampleFormat::ScreamTracker3:
        return "Scream Tracker 3 sample";
    }
    return "sample";
}

std::string LoopText(std::string_view kind, const std::optional<SampleLoop>& loop) {
    if (!loop)
        return {};
    return std::string(", ") + (loop->pingPong ? "ping-pong " : "") + std::string(kind) + " " +
           std::to_string(loop->begin) + "-" + std::to_string(loop->end);
}

std::string NameText(const SampleInfo& info) {
    if (info.nameLength == 0)
        return {};
    std::string utf8(info.nameLength * kUtf8BytesPerCp437, '\0');
    const std::size_t length = Cp437ToUtf8(std::span(info.name.data(), info.nameLength),
                                           reinterpret_cast<std::uint8_t*>(utf8.data()));
    utf8.resize(length);
    return ", name \"" + utf8 + "\"";
}

TaskResult Describe(const FileTask& task) {
    SampleInfo info;
    const ConvertStatus status = SampleConverter::Probe(task.source, info);
    if (status != ConvertStatus::Ok)
        return Failure(StatusMessage(status), task.source);
    std::string line =
        PathToUtf8(task.source) + ": " + std::string(FormatName(info.format)) + ", " +
        std::to_string(info.bits) + "-bit " + (info.isSigned ? "signed " : "unsigned ") +
        (info.bigEndian ? "big-endian " : "") + std::string(EncodingName(info.encoding)) + ", " +
        (info.channels == 1 ? std::string("mono") : std::to_string(info.channels) + " channels") +
        ", " + std::to_string(info.rate) + " Hz, " + std::to_string(info.dataBytes) +
        " data bytes, " + std::to_string(info.outputBytes) + " output bytes" +
        LoopText("loop", info.loop) + LoopText("sustain loop", info.sustainLoop) + NameText(info);
    return {Kind::Described, std::move(line), 0};
}

TaskResult Convert(const FileTask& task, SampleConverter& converter,
                   const CommandLine& commandLine) {
    std::error_code ec;
    if (commandLine.outputDir)
        fs::create_directories(task.target.parent_path(), ec); // a failure shows in Convert
    const std::uintmax_t size = fs::file_size(task.source, ec);
    const std::uint64_t bytes = ec ? 0 : size;
    ConvertOptions options;
    options.removeSource = commandLine.removeSource;
    options.keepLoops = commandLine.keepLoops;
    const ConvertStatus status = converter.Convert(task.source, task.target, options);
    if (status != ConvertStatus::Ok)
        return Failure(StatusMessage(status), task.source);
    return {Kind::Converted,
            "Converted " + PathToUtf8(task.source) + " -> " + PathToUtf8(task.target), bytes};
}

TaskResult Skipped(const FileTask& task) {
    return {Kind::Skipped,
            "Skipped " + PathToUtf8(task.source) + ": " + PathToUtf8(task.target) + " exists", 0};
}

// One task when nobody is asked: the existing target is kept or replaced as
// the command line says.
TaskResult RunTask(const FileTask& task, SampleConverter& converter,
                   const CommandLine& commandLine) {
    try {
        if (!task.failure.empty())
            return Failure(task.failure, task.source);
        if (commandLine.info)
            return Describe(task);
        if (commandLine.existing == CommandLine::Existing::Skip && TargetExists(task.target))
            return Skipped(task);
        return Convert(task, converter, commandLine);
    } catch (const std::exception&) {
        // Out of memory, or a path the system cannot spell.
        return Failure(StatusMessage(ConvertStatus::ErrorOpeningInput), task.source);
    }
}

Answer AskOverwrite(const fs::path& target) {
    for (;;) {
        std::cerr << "Overwrite existing file \"" << PathToUtf8(target)
                  << "\" ? [Y]es/[N]o/[A]bort/[I]gnore/a[L]l: " << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) {
            std::cerr << '\n';
            return Answer::Abort; // nobody left to answer
        }
        if (const auto answer = ParseAnswer(line))
            return *answer;
        std::cerr << "Please answer yes, no, abort, ignore or all.\n";
    }
}

// Prints the lines of the run and keeps the progress bar out of their way.
class Report {
public:
    Report(const CommandLine& commandLine, std::size_t total) : m_quiet(commandLine.quiet) {
        if (!commandLine.quiet && commandLine.existing != CommandLine::Existing::Ask &&
            IsTerminal(StandardStream::Error)) {
            m_bar.emplace(std::cerr, total);
            m_barSharesOutput = IsTerminal(StandardStream::Output);
        }
    }

    void Line(const TaskResult& result) {
        if (result.kind == Kind::Failed || result.kind == Kind::Aborted)
            m_failed = true;
        if (result.kind == Kind::Converted)
            ++m_converted;
        if (result.line.empty() || (m_quiet && result.kind != Kind::Failed))
            return;
        if (m_bar && m_barSharesOutput) {
            m_bar->Clear();
            std::cout << result.line << '\n' << std::flush;
        } else {
            std::cout << result.line << '\n';
        }
    }

    void Progress(std::size_t done, std::uint64_t bytes) {
        if (m_bar)
            m_bar->Update(done, bytes);
    }

    void Finish(bool summary, std::size_t total) {
        if (m_bar)
            m_bar->Clear();
        if (summary && !m_quiet)
            std::cout << m_converted << " of " << total << " file(s) converted\n";
        std::cout << std::flush;
    }

    bool failed() const { return m_failed; }

private:
    bool m_quiet;
    std::optional<ProgressBar> m_bar;
    bool m_barSharesOutput = false;
    std::size_t m_converted = 0;
    bool m_failed = false;
};

// Asking needs the answers in order, so this run stays on the calling thread.
void RunAsking(const std::vector<FileTask>& tasks, const CommandLine& commandLine, Report& report) {
    SampleConverter converter;
    OverwritePolicy policy(OverwritePolicy::Mode::Ask);
    for (const FileTask& task : tasks) {
        if (!task.failure.empty()) {
            report.Line(Failure(task.failure, task.source));
            continue;
        }
        const auto action =
            policy.Decide(TargetExists(task.target), [&] { return AskOverwrite(task.target); });
        if (action == OverwritePolicy::Action::Abort) {
            report.Line({Kind::Aborted, {}, 0});
            return;
        }
        if (action == OverwritePolicy::Action::Skip)
            report.Line(Skipped(task));
        else
            report.Line(Convert(task, converter, commandLine));
    }
}

} // namespace

int RunBatch(const CommandLine& commandLine) {
    const std::vector<FileTask> tasks =
        CollectTasks(commandLine.paths, commandLine.recursive, commandLine.outputDir);
    Report report(commandLine, tasks.size());

    if (commandLine.existing == CommandLine::Existing::Ask) {
        RunAsking(tasks, commandLine, report);
    } else {
        JobCallbacks callbacks;
        callbacks.work = [&](std::size_t i, SampleConverter& converter) {
            return RunTask(tasks[i], converter, commandLine);
        };
        callbacks.deliver = [&](std::size_t, const TaskResult& result) { report.Line(result); };
        callbacks.progress = [&](std::size_t done, std::uint64_t bytes) {
            report.Progress(done, bytes);
        };
        RunJobs(ChainTasks(tasks), tasks.size(), commandLine.jobs, callbacks);
    }

    report.Finish(!commandLine.info, tasks.size());
    return report.failed() ? kExitFailed : kExitOk;
}
