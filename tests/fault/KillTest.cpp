// The command-line converter is killed (SIGKILL, TerminateProcess) at random moments of a batch
// that removes its sources. Whatever the moment, every sample must survive:
// as its source, or as a complete WAVE file; and where the file system has
// files without a name, no part of a WAVE file is left either.

#include "FileIo.h"
#include "RunProgram.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif
#include <random>
#include <thread>

using namespace testfiles;

namespace {

constexpr int kFiles = 30;
constexpr std::size_t kDataBytes = 1'500'000;

std::string Name(int i) {
    return "s" + std::to_string(100 + i);
}

// A WAVE file that is whole: its header matches its length and the length
// its source implies.
bool CompleteWave(const fs::path& path) {
    const auto bytes = ReadFile(path);
    if (!bytes || bytes->size() != 44 + 2 * kDataBytes)
        return false;
    const auto wave = ParseWave(*bytes);
    return wave && wave->riffSize == bytes->size() - 8 && wave->dataSize == 2 * kDataBytes;
}

// Whether `folder` can hold a file without a name (O_TMPFILE).
bool HasAnonymousFiles(const fs::path& folder) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
#else
    (void)folder;
    return false;
#endif
}

TEST(KilledMidBatch, EverySampleSurvives) {
    std::random_device rd;
    const unsigned seed = rd();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    TempDir dir;
    const Bytes source = ItsFile(0x01, 0x01, 8363, Ramp(kDataBytes));
    std::vector<std::string> args = {ORVIK_CONVERT_EXE, "--remove-source", "-q", "-j", "2"};
    for (int i = 0; i < kFiles; ++i)
        args.push_back(runprogram::Arg(dir / (Name(i) + ".its")));

    auto refill = [&] {
        for (int i = 0; i < kFiles; ++i) {
            const fs::path its = dir / (Name(i) + ".its");
            if (!fs::exists(its)) {
                WriteFile(its, source);
                fs::remove(dir / (Name(i) + ".wav"));
            }
        }
    };

    // A whole run first, to know how long one takes.
    refill();
    const auto start = std::chrono::steady_clock::now();
    runprogram::Child wholeRun = runprogram::Start(args);
    ASSERT_EQ(runprogram::Wait(wholeRun), 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(CompleteWave(dir / (Name(i) + ".wav"))) << Name(i);

    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        refill();
        std::uniform_int_distribution<long long> at(
            0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
        runprogram::Child child = runprogram::Start(args);
        ASSERT_TRUE(child.started());
        std::this_thread::sleep_for(std::chrono::microseconds(at(random)));
        runprogram::Kill(child);
        runprogram::Wait(child);

        for (int i = 0; i < kFiles; ++i) {
            const fs::path its = dir / (Name(i) + ".its");
            const fs::path wav = dir / (Name(i) + ".wav");
            if (fs::exists(wav)) {
                EXPECT_TRUE(CompleteWave(wav)) << wav << " is truncated";
            }
            if (!fs::exists(its)) {
                EXPECT_TRUE(fs::exists(wav)) << Name(i) << " lost: no source and no WAVE file";
            } else {
                EXPECT_EQ(fs::file_size(its), source.size()) << its << " damaged";
            }
        }
        // Where the output starts as a file without a name, a killed run
        // leaves no part of a WAVE file; the one hidden file it may leave is
        // a source caught between its move to a hidden name that carries its
        // own (where it is checked before it goes) and its removal, whole,
        // its WAVE file complete. Elsewhere temporary WAVE files may remain
        // too (nothing runs at SIGKILL); they are hidden and never take a
        // target's name.
        const bool anonymous = HasAnonymousFiles(dir.path());
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.ends_with(".its") || name.ends_with(".wav"))
                continue;
            const std::optional<fs::path> removed = RemovedSourceName(e.path().filename());
            EXPECT_TRUE(removed || (name.starts_with(".orvik-") && name.ends_with(".tmp"))) << name;
            if (anonymous || removed) {
                EXPECT_EQ(ReadFile(e.path()), source) << name << " is not a source being removed";
            }
            if (removed) {
                EXPECT_TRUE(CompleteWave(dir / fs::path(*removed).replace_extension(".wav")))
                    << name << ": its WAVE file is not complete";
            }
        }
    }
}

} // namespace
