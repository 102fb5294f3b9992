#pragma once

#include "PathText.h"

// What the batch tests share: a scripted stand-in for the questions that
// checks which target each question is about, and the sources the cases are
// made of.

#include "BatchEngine.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace batchtest {

namespace fs = std::filesystem;
using batch::EntryStatus;
using batch::OverwriteAnswer;
using testfiles::Bytes;
using testfiles::TempDir;

// Answers the questions of one run from a script, in order, and notes every
// question it was not told to expect.
class ScriptedQuestions : public batch::BatchQuestions {
public:
    struct Step {
        enum Kind { Overwrite, Rename } kind;
        fs::path target;                               // the path the question must be about
        OverwriteAnswer answer = OverwriteAnswer::Yes; // for Overwrite
        fs::path chosen{}; // for Rename: the path confirmed; empty to cancel
    };

    std::deque<Step> script;
    std::vector<std::string> unexpected;
    std::vector<std::string> refused; // "PATH: REASON" for each chosen path refused

    OverwriteAnswer AskOverwrite(const fs::path& target) override {
        const auto step = Next(Step::Overwrite, target);
        // Abort ends a run that went astray at once.
        return step ? step->answer : OverwriteAnswer::Abort;
    }
    std::optional<fs::path> AskRename(const fs::path& target) override {
        const auto step = Next(Step::Rename, target);
        if (!step || step->chosen.empty())
            return std::nullopt;
        return step->chosen;
    }

    void RenameRefused(const fs::path& chosen, const std::string& reason) override {
        refused.push_back(PathToUtf8(chosen) + ": " + reason);
    }

private:
    std::optional<Step> Next(Step::Kind kind, const fs::path& target) {
        const std::string asked =
            (kind == Step::Overwrite ? "overwrite " : "rename ") + target.string();
        if (script.empty() || script.front().kind != kind || script.front().target != target) {
            unexpected.push_back(asked);
            return std::nullopt;
        }
        Step step = script.front();
        script.pop_front();
        return step;
    }
};

// Source files the cases are made of. The data sizes differ so that each
// WAVE file shows which source it came from.
enum class Source {
    Its8,     // 8-bit signed Impulse Tracker sample, 100 bytes of data
    Its16,    // 16-bit Impulse Tracker sample, 96 bytes of data
    St3,      // Scream Tracker 3 sample (8-bit unsigned), 64 bytes of data
    Garbage,  // neither magic
    HugeRate, // an .its whose C5 speed does not fit a WAVE header
    Missing,  // no file at all
};

inline Bytes SourceBytes(Source kind) {
    switch (kind) {
    case Source::Its8:
        return testfiles::ItsFile(0x01, 0x01, 22050, testfiles::Ramp(100));
    case Source::Its16:
        return testfiles::ItsFile(0x03, 0x01, 44100, testfiles::Ramp(96));
    case Source::St3:
        return testfiles::St3File(8363, testfiles::Ramp(64));
    case Source::Garbage:
        return Bytes(120, 0x5A);
    case Source::HugeRate:
        return testfiles::ItsFile(0x01, 0x01, 0x80000000u, testfiles::Ramp(10));
    case Source::Missing:
        break;
    }
    return {};
}

// Bytes of 16-bit PCM a good source gives.
inline std::uint32_t PcmBytes(Source kind) {
    switch (kind) {
    case Source::Its8:
        return 200;
    case Source::Its16:
        return 96;
    case Source::St3:
        return 128;
    default:
        return 0;
    }
}

// Everything in `folder` and below, relative and sorted, folders marked "/".
// `text` with Windows' backslashes as '/', so one expected text serves both.
inline std::string Slashed(std::string text) {
#ifdef _WIN32
    std::replace(text.begin(), text.end(), '\\', '/');
#endif
    return text;
}

inline std::vector<std::string> Contents(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.push_back(Slashed(PathToUtf8(e.path().lexically_relative(folder))) +
                        (e.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace batchtest
