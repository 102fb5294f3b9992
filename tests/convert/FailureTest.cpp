// Failures leave the disk as it was: the message says why, the source is
// untouched, an older target keeps its bytes and no temporary file remains.

#include "ConvertSample.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testfiles;

namespace {

const Bytes kValid = ItsFile(0x01, 0x01, 8363, Ramp(4000));
const Bytes kOldTarget(123, 0x5A);

struct FailureCase {
    const char* name;
    // Prepares the folder and returns {source, target}.
    std::function<std::pair<fs::path, fs::path>(const TempDir&)> setup;
    const char* message;
};

class FailureTest : public testing::TestWithParam<FailureCase> {};

// What a file is now: its type, size and first bytes. Reads no fifo and no
// more than a few kilobytes of a large file.
std::string Fingerprint(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (!fs::is_regular_file(status))
        return "type " + std::to_string(static_cast<int>(status.type()));
    std::ifstream f(path, std::ios::binary);
    std::string head(4096, '\0');
    f.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(f.gcount()));
    return std::to_string(fs::file_size(path)) + ":" + head;
}

TEST_P(FailureTest, LeavesEverythingAsItWas) {
    const auto& c = GetParam();
    TempDir dir;
    const auto [source, target] = c.setup(dir);
    const auto namesBefore = dir.Names();
    const auto sourceBefore = Fingerprint(source);
    const auto targetBefore = Fingerprint(target);

    LastError.clear();
    EXPECT_FALSE(ConvertSample(source, target, {.removeSource = true}));
    EXPECT_EQ(LastError, c.message);

    EXPECT_EQ(dir.Names(), namesBefore) << "nothing created, nothing removed";
    EXPECT_EQ(Fingerprint(source), sourceBefore);
    EXPECT_EQ(Fingerprint(target), targetBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    testing::Values(
        FailureCase{"MissingSource",
                    [](const TempDir& d) { return std::pair(d / "none.its", d / "none.wav"); },
                    "Error opening input file"},
        FailureCase{"SourceIsFolder",
                    [](const TempDir& d) {
                        fs::create_directory(d / "dir.its");
                        return std::pair(d / "dir.its", d / "dir.wav");
                    },
                    "Error opening input file"},
        // A fifo without a writer must be refused at once, not waited on.
        FailureCase{"SourceIsFifo",
                    [](const TempDir& d) {
                        ::mkfifo((d / "pipe.its").c_str(), 0644);
                        return std::pair(d / "pipe.its", d / "pipe.wav");
                    },
                    "Error opening input file"},
        FailureCase{"BadMagic",
                    [](const TempDir& d) {
                        WriteFile(d / "junk.its", Bytes(500, 'x'));
                        WriteFile(d / "junk.wav", kOldTarget);
                        return std::pair(d / "junk.its", d / "junk.wav");
                    },
                    "Invalid sample format"},
        FailureCase{"ShorterThanHeader",
                    [](const TempDir& d) {
                        WriteFile(d / "short.its", Bytes(kValid.begin(), kValid.begin() + 40));
                        return std::pair(d / "short.its", d / "short.wav");
                    },
                    "Invalid sample format"},
        FailureCase{"EmptySource",
                    [](const TempDir& d) {
                        WriteFile(d / "empty.its", {});
                        return std::pair(d / "empty.its", d / "empty.wav");
                    },
                    "Invalid sample format"},
        FailureCase{"RateTooHigh",
                    [](const TempDir& d) {
                        WriteFile(d / "fast.its", ItsFile(0x01, 1, 0xF0000000, Ramp(4)));
                        return std::pair(d / "fast.its", d / "fast.wav");
                    },
                    "Unsupported sample rate"},
        // An external sample: the header holds a file name, not audio.
        FailureCase{"UnsupportedEncoding",
                    [](const TempDir& d) {
                        WriteFile(d / "ext.its", ItsFile(0x01, 0x80, 8363, Ramp(40)));
                        WriteFile(d / "ext.wav", kOldTarget);
                        return std::pair(d / "ext.its", d / "ext.wav");
                    },
                    "Unsupported sample encoding"},
        // A sparse file: 2 GiB of 8-bit data would need a 4 GiB data chunk.
        FailureCase{"TooLarge",
                    [](const TempDir& d) {
                        WriteFile(d / "big.its", ItsFile(0x01, 1, 8363, {}));
                        fs::resize_file(d / "big.its", 80 + (std::uint64_t{1} << 31));
                        return std::pair(d / "big.its", d / "big.wav");
                    },
                    "Sample too large"},
        // The length field of compressed data is 0: refused, not written as
        // an empty WAVE file, so the compressed data is never removed.
        FailureCase{"CompressedWithoutLength",
                    [](const TempDir& d) {
                        WriteFile(d / "c.its", ItsFile(0x09, 1, 8363, Ramp(19000)));
                        return std::pair(d / "c.its", d / "c.wav");
                    },
                    "Compressed sample without a length"},
        // Replacing needs leave (ConvertOptions::overwrite).
        FailureCase{"TargetExists",
                    [](const TempDir& d) {
                        WriteFile(d / "a.its", kValid);
                        WriteFile(d / "a.wav", kOldTarget);
                        return std::pair(d / "a.its", d / "a.wav");
                    },
                    "Output file exists"},
        FailureCase{"TargetFolderMissing",
                    [](const TempDir& d) {
                        WriteFile(d / "a.its", kValid);
                        return std::pair(d / "a.its", d / "nowhere" / "a.wav");
                    },
                    "Error opening output file"},
        // A target naming a folder counts as absent in the batch, and fails here.
        FailureCase{"TargetIsFolder",
                    [](const TempDir& d) {
                        WriteFile(d / "a.its", kValid);
                        fs::create_directory(d / "a.wav");
                        WriteFile(d / "a.wav" / "inside", kOldTarget);
                        return std::pair(d / "a.its", d / "a.wav");
                    },
                    "Error opening output file"},
        // Even root cannot create files in /proc.
        FailureCase{"TargetInProc",
                    [](const TempDir& d) {
                        WriteFile(d / "a.its", kValid);
                        return std::pair(d / "a.its", fs::path("/proc/orvik-test.wav"));
                    },
                    "Error opening output file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs `body` in a child process and returns its exit status. With
// `unprivileged`, the child drops root first so that file modes apply to it
// as they do to a user.
int InChild(bool unprivileged, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (unprivileged && ::geteuid() == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(100);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// Exit codes that carry the outcome of a conversion out of a child.
int Outcome(bool ok) {
    if (ok)
        return 0;
    if (LastError == "Error opening output file")
        return 1;
    if (LastError == "Error writing output file")
        return 2;
    return 3;
}

void OpenUp(const TempDir& dir) {
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
}

TEST(FailureInChild, UnwritableTargetFolder) {
    TempDir dir;
    OpenUp(dir);
    fs::create_directory(dir / "locked");
    WriteFile(dir / "a.its", kValid);
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const int outcome = InChild(true, [&] {
        return Outcome(
            ConvertSample(dir / "a.its", dir / "locked" / "a.wav", {.removeSource = true}));
    });
    EXPECT_EQ(outcome, 1) << "expected Error opening output file";
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
    EXPECT_TRUE(fs::exists(dir / "a.its"));
}

// The disk "fills up" halfway: the file size limit makes the write fail for
// real. The older target and the source survive, and no temporary remains.
TEST(FailureInChild, WriteFailsMidway) {
    TempDir dir;
    WriteFile(dir / "a.its", ItsFile(0x01, 0x01, 8363, Ramp(3'000'000)));
    WriteFile(dir / "a.wav", kOldTarget);
    const int outcome = InChild(false, [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1'000'000, 1'000'000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return Outcome(
            ConvertSample(dir / "a.its", dir / "a.wav", {.removeSource = true, .overwrite = true}));
    });
    EXPECT_EQ(outcome, 2) << "expected Error writing output file";
    EXPECT_EQ(ReadFile(dir / "a.wav"), kOldTarget);
    EXPECT_TRUE(fs::exists(dir / "a.its"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.its", "a.wav"}));
}

// A read-only target file is not replaced behind the user's back.
TEST(FailureInChild, ReadOnlyTargetFile) {
    TempDir dir;
    OpenUp(dir);
    WriteFile(dir / "a.its", kValid);
    WriteFile(dir / "a.wav", kOldTarget);
    fs::permissions(dir / "a.wav",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const int outcome = InChild(true, [&] {
        return Outcome(ConvertSample(dir / "a.its", dir / "a.wav", {.overwrite = true}));
    });
    EXPECT_EQ(outcome, 1) << "expected Error opening output file";
    EXPECT_EQ(ReadFile(dir / "a.wav"), kOldTarget);
}

// A source that cannot be deleted stays; the conversion still succeeded.
TEST(FailureInChild, UndeletableSourceStillSucceeds) {
    TempDir dir;
    OpenUp(dir);
    fs::create_directory(dir / "ro");
    fs::create_directory(dir / "out");
    fs::permissions(dir / "out", fs::perms::all);
    WriteFile(dir / "ro" / "a.its", kValid);
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const int outcome = InChild(true, [&] {
        return Outcome(
            ConvertSample(dir / "ro" / "a.its", dir / "out" / "a.wav", {.removeSource = true}));
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(fs::exists(dir / "ro" / "a.its"));
    EXPECT_EQ(ReadFile(dir / "out" / "a.wav")->size(), 44u + 8000);
}

} // namespace
