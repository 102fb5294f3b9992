// Other programs act on the files while a conversion runs: the source is
// replaced, grows, shrinks or is rewritten; a file takes the target's name;
// the process gets a signal. Each act happens at an exact step of the
// conversion (the converter's step hook), not after a sleep.

#include "ConvertSample.h"
#include "FileIo.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testfiles;

namespace {

const Bytes kSource = ItsFile(0x01, 0x01, 8363, Ramp(5000));
const Bytes kOther = ItsFile(0x01, 0x01, 22050, Ramp(300));
const Bytes kIntruder(777, 0x42);

// Runs `act` at `when` during the conversions of one test.
class StepHook {
public:
    StepHook(ConvertStep when, std::function<void()> act) {
        SetConvertStepHook([when, act = std::move(act)](ConvertStep step) {
            if (step == when)
                act();
        });
    }
    StepHook(const StepHook&) = delete;
    StepHook& operator=(const StepHook&) = delete;
    ~StepHook() { SetConvertStepHook({}); }
};

// Output files start as named temporary files for the life of this object.
class NamedOutputFiles {
public:
    explicit NamedOutputFiles(bool on) { SetAnonymousOutputFiles(!on); }
    NamedOutputFiles(const NamedOutputFiles&) = delete;
    NamedOutputFiles& operator=(const NamedOutputFiles&) = delete;
    ~NamedOutputFiles() { SetAnonymousOutputFiles(true); }
};

bool IsWaveOf(const fs::path& path, const Bytes& source) {
    const auto bytes = ReadFile(path);
    const auto wave = bytes ? ParseWave(*bytes) : std::nullopt;
    return wave && wave->dataSize == 2 * (source.size() - 80) &&
           wave->dataOffset + wave->dataSize == bytes->size();
}

struct SourceChangeCase {
    const char* name;
    ConvertStep when;
    // Changes the source at `path`; returns what it then holds.
    std::function<Bytes(const TempDir&, const fs::path&)> change;
    bool waveKept; // the data read was whole, so its WAVE file stays
};

class SourceChangeTest : public testing::TestWithParam<SourceChangeCase> {};

// The source removed is the source converted: a source that is not the same
// file with the same bytes as when it was opened is never removed.
TEST_P(SourceChangeTest, ChangedSourceIsKept) {
    const auto& c = GetParam();
    TempDir dir;
    const fs::path source = dir / "s.its";
    WriteFile(source, kSource);
    Bytes expected;
    StepHook hook(c.when, [&] { expected = c.change(dir, source); });

    LastError.clear();
    EXPECT_FALSE(ConvertSample(source, dir / "s.wav", {.removeSource = true}));
    EXPECT_EQ(LastError, "Source changed during conversion");
    EXPECT_EQ(ReadFile(source), expected) << "the changed source is there, as it was changed";
    if (c.waveKept) {
        EXPECT_TRUE(IsWaveOf(dir / "s.wav", kSource));
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"s.its", "s.wav"}));
    } else {
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"s.its"}) << "no WAVE file, no temporary";
    }
}

Bytes ReplaceByRename(const TempDir& dir, const fs::path& source) {
    WriteFile(dir / "new.its", kOther);
    fs::rename(dir / "new.its", source);
    return kOther;
}

Bytes Append(const TempDir&, const fs::path& source) {
    Bytes grown = kSource;
    grown.insert(grown.end(), 1000, 0x11);
    WriteFile(source, grown);
    return grown;
}

// Same size, other bytes; the time of the change is set apart from the
// original's, as a clock with coarse steps might not.
Bytes RewriteInPlace(const TempDir&, const fs::path& source) {
    Bytes rewritten = kSource;
    rewritten.back() ^= 0xFF;
    WriteFile(source, rewritten);
    const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ::utimensat(AT_FDCWD, source.c_str(), times, 0);
    return rewritten;
}

Bytes Truncate(const TempDir&, const fs::path& source) {
    fs::resize_file(source, 90);
    return Bytes(kSource.begin(), kSource.begin() + 90);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceChangeTest,
    testing::Values(
        // `mv new.its s.its` while s.its is converted.
        SourceChangeCase{"ReplacedBeforeRead", ConvertStep::SourceOpened, ReplaceByRename, true},
        SourceChangeCase{"ReplacedBeforeRemoval", ConvertStep::TargetPlaced, ReplaceByRename, true},
        // A file still being written (a download, a copy) grows.
        SourceChangeCase{"GrowsWhileRead", ConvertStep::SourceOpened, Append, true},
        SourceChangeCase{"GrowsBeforeRemoval", ConvertStep::TargetPlaced, Append, true},
        SourceChangeCase{"RewrittenInPlace", ConvertStep::TargetPlaced, RewriteInPlace, true},
        // Cut short before its data is read: the WAVE file would not match
        // its header, so none is kept.
        SourceChangeCase{"ShrinksWhileRead", ConvertStep::SourceOpened, Truncate, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The control: with nothing changed, the source goes.
TEST(SourceChange, UnchangedSourceIsRemoved) {
    TempDir dir;
    WriteFile(dir / "s.its", kSource);
    int steps = 0;
    SetConvertStepHook([&](ConvertStep) { ++steps; });
    EXPECT_TRUE(ConvertSample(dir / "s.its", dir / "s.wav", {.removeSource = true})) << LastError;
    SetConvertStepHook({});
    EXPECT_EQ(steps, 3) << "every step was reached, so the cases above act where they say";
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"s.wav"});
}

struct TargetCase {
    const char* name;
    bool named;     // a named temporary file rather than one without a name
    bool overwrite; // leave to replace the target
};

class TargetAppearsTest : public testing::TestWithParam<TargetCase> {};

// No replace without leave: a file that takes the target's name after the
// target was found free (a user, a second converter on the same folder) is
// never replaced; with leave it is.
TEST_P(TargetAppearsTest, ReplacedOnlyWithLeave) {
    const auto& c = GetParam();
    NamedOutputFiles named(c.named);
    TempDir dir;
    WriteFile(dir / "s.its", kSource);
    StepHook hook(ConvertStep::OutputWritten, [&] { WriteFile(dir / "s.wav", kIntruder); });

    LastError.clear();
    const bool ok = ConvertSample(dir / "s.its", dir / "s.wav",
                                  {.removeSource = true, .overwrite = c.overwrite});
    if (c.overwrite) {
        EXPECT_TRUE(ok) << LastError;
        EXPECT_TRUE(IsWaveOf(dir / "s.wav", kSource));
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"s.wav"});
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(LastError, "Output file exists");
        EXPECT_EQ(ReadFile(dir / "s.wav"), kIntruder);
        EXPECT_EQ(ReadFile(dir / "s.its"), kSource);
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"s.its", "s.wav"})) << "no temporary";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetAppearsTest,
                         testing::Values(TargetCase{"Anonymous", false, false},
                                         TargetCase{"AnonymousWithLeave", false, true},
                                         TargetCase{"Named", true, false},
                                         TargetCase{"NamedWithLeave", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A replaced target keeps its mode, owner and group: a private file stays
// private. A target with a second hard link is detached from it: the other
// name keeps the old bytes (replacing in place would lose atomicity).
TEST(ReplacedTarget, KeepsModeAndOwner) {
    for (const bool namedFiles : {false, true}) {
        SCOPED_TRACE(namedFiles ? "named temporary file" : "file without a name");
        NamedOutputFiles named(namedFiles);
        TempDir dir;
        WriteFile(dir / "s.its", kSource);
        const fs::path target = dir / "s.wav";
        WriteFile(target, kIntruder);
        fs::create_hard_link(target, dir / "other-name.wav");
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
        }

        ASSERT_TRUE(ConvertSample(dir / "s.its", target, {.overwrite = true})) << LastError;
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        if (root) {
            EXPECT_EQ(st.st_uid, 4321u);
            EXPECT_EQ(st.st_gid, 4322u);
        }
        EXPECT_TRUE(IsWaveOf(target, kSource));
        EXPECT_EQ(ReadFile(dir / "other-name.wav"), kIntruder);
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "owner and group checked only as root; the mode was checked";
}

struct SignalCase {
    const char* name;
    int signal;
    bool named;
};

class SignalTest : public testing::TestWithParam<SignalCase> {};

// Runs `body` in a child process; the child's wait status.
int InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        ADD_FAILURE() << "no child";
    return status;
}

void RaiseAt(ConvertStep when, int signal) {
    SetConvertStepHook([when, signal](ConvertStep step) {
        if (step == when)
            ::raise(signal);
    });
}

// The process is ended by a signal while the WAVE file is written: no
// temporary file remains, and the process ends as the signal says. A named
// temporary file is removed by the handler; a file without a name never
// needed one (even SIGKILL leaves nothing).
TEST_P(SignalTest, NoTemporaryFileRemains) {
    const auto& c = GetParam();
    TempDir dir;
    WriteFile(dir / "s.its", kSource);
    const int status = InChild([&] {
        SetAnonymousOutputFiles(!c.named);
        InstallTemporaryFileCleanup();
        RaiseAt(ConvertStep::OutputWritten, c.signal);
        ConvertSample(dir / "s.its", dir / "s.wav", {.removeSource = true});
        return 0; // not ended by the signal: fails below
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"s.its"});
    EXPECT_EQ(ReadFile(dir / "s.its"), kSource);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalTest,
                         testing::Values(SignalCase{"Interrupt", SIGINT, true},
                                         SignalCase{"Terminate", SIGTERM, true},
                                         SignalCase{"HangUp", SIGHUP, true},
                                         SignalCase{"BrokenPipe", SIGPIPE, true},
                                         SignalCase{"KillWithoutName", SIGKILL, false},
                                         SignalCase{"TerminateWithoutName", SIGTERM, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// A signal the process was started to ignore (nohup) stays ignored: the
// conversion goes on to the end.
TEST(SignalTest, IgnoredSignalStaysIgnored) {
    TempDir dir;
    WriteFile(dir / "s.its", kSource);
    const int status = InChild([&] {
        SetAnonymousOutputFiles(false);
        std::signal(SIGHUP, SIG_IGN);
        InstallTemporaryFileCleanup();
        RaiseAt(ConvertStep::OutputWritten, SIGHUP);
        return ConvertSample(dir / "s.its", dir / "s.wav") ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(IsWaveOf(dir / "s.wav", kSource));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"s.its", "s.wav"}));
}

} // namespace
