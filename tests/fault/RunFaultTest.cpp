// Whole runs attacked through what they are given and what happens around
// them: containers whose names or folders lead elsewhere, targets that only a
// container's turn discovers while other jobs run, paths spelled through
// links, names chosen after No, and a source's removal cut short by a failing
// disk or a signal. Each case makes its fault happen for real, at a fixed
// moment (gates between jobs, system calls failed or trapped by seccomp).

#include "../batch/BatchTestSupport.h"
#include "../cli/CliTestSupport.h"
#include "ContainerFiles.h"
#include "ContainerWork.h"
#include "ConvertSample.h"
#include "FileIo.h"
#include "TargetKeys.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <mutex>
#include <regex>
#include <sstream>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace tf = testfiles;
namespace fs = std::filesystem;
using batchtest::ScriptedQuestions;
using clitest::RunConvert;
using clitest::RunResult;
using testfiles::Bytes;
using testfiles::TempDir;
using Step = ScriptedQuestions::Step;

// A module whose samples are "Hat" (1) and "Kick" (2), with data sizes of
// their own so that a WAVE file shows where it came from.
Bytes TwoSampleModule() {
    return tf::ItModule({{tf::ItSample(0x01, 0x01, 8363, 6, "Hat"), Bytes(6, 0x11)},
                         {tf::ItSample(0x01, 0x01, 8363, 10, "Kick"), Bytes(10, 0x22)}});
}

const Bytes kLoose = tf::ItsFile(0x01, 0x01, 22050, tf::Ramp(100)); // 200 bytes of PCM

// Bytes of PCM in the WAVE file at `path`; 0 when there is none.
std::uint32_t PcmBytes(const fs::path& path) {
    const auto bytes = tf::ReadFile(path);
    const auto wave = bytes ? tf::ParseWave(*bytes) : std::nullopt;
    return wave ? wave->dataSize : 0;
}

// Every name below `folder` (relative, sorted, folders marked "/").
std::vector<std::string> Tree(const fs::path& folder) {
    return batchtest::Contents(folder);
}

// ----------------------------------------------------------------------------
// Container folders

// A module named "...it" would have the folder "..", "..it" the folder ".":
// their samples go to folders of their own below the output folder, and
// nothing outside it is touched.
TEST(ContainerFolder, NameOfDotsStaysInItsFolder) {
    TempDir dir;
    clitest::WriteFile(dir / "lib" / "...it", TwoSampleModule());
    clitest::WriteFile(dir / "lib" / "..it", TwoSampleModule());
    const Bytes old = {'o', 'l', 'd'};
    clitest::WriteFile(dir / "home" / "01 - Hat.wav", old);
    clitest::WriteFile(dir / "home" / "wav" / "01 - Hat.wav", old);

    const RunResult run =
        RunConvert(dir.path(), {"-r", "-f", "--remove-source", "-o", "home/wav", "lib"});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(tf::ReadFile(dir / "home" / "01 - Hat.wav"), old);
    EXPECT_EQ(tf::ReadFile(dir / "home" / "wav" / "01 - Hat.wav"), old);
    EXPECT_EQ(Tree(dir / "home"),
              (std::vector<std::string>{"01 - Hat.wav", "wav/", "wav/...it.samples/",
                                        "wav/...it.samples/01 - Hat.wav",
                                        "wav/...it.samples/02 - Kick.wav", "wav/..it.samples/",
                                        "wav/..it.samples/01 - Hat.wav",
                                        "wav/..it.samples/02 - Kick.wav", "wav/01 - Hat.wav"}));
}

// A folder with the module's name that is a link to somewhere else is not
// written through; the module stays.
TEST(ContainerFolder, LinkInTheFoldersPlaceIsRefused) {
    TempDir dir;
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "s");
    clitest::WriteFile(dir / "s.it", TwoSampleModule());
    const RunResult run = RunConvert(dir.path(), {"-f", "--remove-source", "s.it"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "Error opening output file - s.it\n0 of 1 file(s) converted\n");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_TRUE(fs::exists(dir / "s.it"));
}

// A container without a sample that has data says so and counts as skipped;
// it is never removed.
TEST(ContainerFolder, NothingToWriteIsSaid) {
    TempDir dir;
    clitest::WriteFile(dir / "empty.iti", tf::ItInstrument({}));
    clitest::WriteFile(dir / "slots.it", tf::ItModule({{}, {}}));
    const RunResult run =
        RunConvert(dir.path(), {"-f", "--remove-source", "empty.iti", "slots.it"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "No samples to write - empty.iti\nNo samples to write - slots.it\n"
                       "0 of 2 file(s) converted\n");
    EXPECT_EQ(Tree(dir.path()), (std::vector<std::string>{"empty.iti", "slots.it"}));
}

// The folder made for a module is flushed in its parent before the module
// is removed: watched through the system calls (strace).
TEST(ContainerFolder, NewFolderIsFlushedBeforeTheModuleGoes) {
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed (scripts/install-deps installs it): "
                        "the flush of a new module folder is not checked";
    TempDir dir;
    clitest::WriteFile(dir / "song.it", TwoSampleModule());
    const RunResult run =
        runprogram::Run({"/usr/bin/strace", "-f", "-qq", "-o", "calls", "-e",
                         "trace=mkdir,mkdirat,openat,fsync,renameat2,unlink,unlinkat",
                         ORVIK_CONVERT_EXE, "--remove-source", "song.it"},
                        dir.path(), dir.path());
    if (run.exitStatus != 0 && run.err.find("ptrace") != std::string::npos)
        GTEST_SKIP() << "strace cannot trace here: " << run.err;
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    ASSERT_FALSE(fs::exists(dir / "song.it"));

    const Bytes log = tf::ReadFile(dir / "calls").value_or(Bytes{});
    std::istringstream calls(std::string(log.begin(), log.end()));
    const std::regex made(R"(mkdir(at)?\((AT_FDCWD, )?"song")");
    const std::regex openParent(R"re(openat\(AT_FDCWD, "\.", [^)]*O_DIRECTORY[^)]*\) = (\d+))re");
    const std::regex removal(R"(renameat2\(AT_FDCWD, "song\.it")");
    bool seenMade = false, flushed = false, removed = false;
    std::string parentFd;
    for (std::string line; std::getline(calls, line);) {
        std::smatch m;
        if (std::regex_search(line, made)) {
            seenMade = true;
        } else if (seenMade && std::regex_search(line, m, openParent)) {
            parentFd = m[1];
        } else if (seenMade && !parentFd.empty() &&
                   line.find("fsync(" + parentFd + ")") != std::string::npos) {
            flushed = true;
        } else if (std::regex_search(line, removal)) {
            removed = true;
            break;
        }
    }
    EXPECT_TRUE(seenMade) << "the folder was not made:\n" << calls.str();
    EXPECT_TRUE(removed) << "the module's removal was not seen";
    EXPECT_TRUE(flushed) << "the parent of the new folder was not flushed before the removal";
}

// ----------------------------------------------------------------------------
// Claims of entries run side by side

// Opens a gate once; waits for it with a limit, so that a run that went
// astray ends the test instead of hanging it.
class Gate {
public:
    void Open() {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// A source's work whose turn waits for a gate before it plans, and opens
// another when it ends.
class GatedWork : public batch::EntryWork {
public:
    GatedWork(std::unique_ptr<batch::EntryWork> inner, Gate* waitFor, Gate* openWhenDone)
        : m_inner(std::move(inner)), m_waitFor(waitFor), m_openWhenDone(openWhenDone) {}
    ~GatedWork() override {
        if (m_planned && m_openWhenDone)
            m_openWhenDone->Open();
    }
    ConvertStatus Foresee(std::vector<fs::path>& targets) override {
        return m_inner->Foresee(targets);
    }
    ConvertStatus Plan(std::vector<fs::path>& targets) override {
        if (m_waitFor)
            m_waitFor->Wait();
        m_planned = true;
        return m_inner->Plan(targets);
    }
    ConvertStatus Write(std::size_t index, const fs::path& target,
                        const ConvertOptions& options) override {
        return m_inner->Write(index, target, options);
    }
    std::vector<std::pair<std::uint32_t, ConvertStatus>> SampleFailures() const override {
        return m_inner->SampleFailures();
    }
    fs::path Folder() const override { return m_inner->Folder(); }
    std::optional<std::uint64_t> SourceBytes() const override { return m_inner->SourceBytes(); }

private:
    std::unique_ptr<batch::EntryWork> m_inner;
    Gate* m_waitFor;
    Gate* m_openWhenDone;
    bool m_planned = false;
};

struct ClaimOrderCase {
    const char* name;
    bool moduleFirst; // which of the two entries' turns runs first
};

class UnforeseenClaim : public testing::TestWithParam<ClaimOrderCase> {};

// "x.its" is a module, so its name foretold one WAVE file "x.wav"; its turn
// finds "x/02 - Kick.wav", the target of the loose "x/02 - Kick.its", which
// another job converts. Whichever turn comes first keeps the target; the
// other fails without writing it, and its source stays.
TEST_P(UnforeseenClaim, OnlyOneEntryWritesTheTarget) {
    const bool moduleFirst = GetParam().moduleFirst;
    TempDir dir;
    tf::WriteFile(dir / "x.its", TwoSampleModule());
    fs::create_directories(dir / "x");
    tf::WriteFile(dir / "x" / "02 - Kick.its", kLoose);
    std::vector<batch::Entry> entries = {{.source = dir / "x.its"},
                                         {.source = dir / "x" / "02 - Kick.its"}};
    Gate firstDone;
    const batch::EntryWorkFactory gated = [&](const fs::path& source, const fs::path& target,
                                              SampleConverter& converter) {
        const bool isModule = source.filename() == "x.its";
        const bool first = isModule == moduleFirst;
        return std::make_unique<GatedWork>(batch::MakeWorkForSource(source, target, converter),
                                           first ? nullptr : &firstDone,
                                           first ? &firstDone : nullptr);
    };
    batch::BatchOptions options;
    options.jobs = 2;
    options.existing = batch::ExistingTargets::Overwrite;
    options.convert.removeSource = true;
    batch::RunBatch(entries, nullptr, options, {}, gated);

    const std::size_t winner = moduleFirst ? 0 : 1, loser = 1 - winner;
    EXPECT_EQ(entries[winner].status, batch::EntryStatus::Converted) << entries[winner].message;
    EXPECT_EQ(entries[loser].status, batch::EntryStatus::Failed);
    EXPECT_EQ(entries[loser].message, "Same target as " + PathToUtf8(entries[winner].source));
    EXPECT_FALSE(fs::exists(entries[winner].source));
    EXPECT_TRUE(fs::exists(entries[loser].source)) << "the sample that was not written is lost";
    EXPECT_EQ(PcmBytes(dir / "x" / "02 - Kick.wav"), moduleFirst ? 20u : 200u);
}

INSTANTIATE_TEST_SUITE_P(Order, UnforeseenClaim,
                         testing::Values(ClaimOrderCase{"ModuleFirst", true},
                                         ClaimOrderCase{"LooseSampleFirst", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// However many jobs are asked for, no more conversions run at once than the
// signal handlers can clean up after (each may hold a named temporary file).
TEST(Jobs, NoMoreAtOnceThanTheHandlersKnow) {
    class CountingWork : public batch::EntryWork {
    public:
        CountingWork(fs::path target, std::mutex& mutex, std::condition_variable& changed,
                     unsigned& running, unsigned& most)
            : m_target(std::move(target)), m_mutex(mutex), m_changed(changed), m_running(running),
              m_most(most) {}
        ConvertStatus Plan(std::vector<fs::path>& targets) override {
            targets = {m_target};
            return ConvertStatus::Ok;
        }
        ConvertStatus Write(std::size_t, const fs::path&, const ConvertOptions&) override {
            std::unique_lock lock(m_mutex);
            m_most = std::max(m_most, ++m_running);
            m_changed.notify_all();
            // Held until the most that may run at once do, or a while.
            m_changed.wait_for(lock, std::chrono::seconds(3),
                               [&] { return m_running >= batch::kMaxJobs; });
            --m_running;
            return ConvertStatus::Ok;
        }

    private:
        fs::path m_target;
        std::mutex& m_mutex;
        std::condition_variable& m_changed;
        unsigned& m_running;
        unsigned& m_most;
    };
    TempDir dir;
    std::vector<batch::Entry> entries;
    for (int i = 0; i < 3 * static_cast<int>(batch::kMaxJobs); ++i)
        entries.push_back({.source = dir / ("s" + std::to_string(i) + ".its")});
    std::mutex mutex;
    std::condition_variable changed;
    unsigned running = 0, most = 0;
    batch::BatchOptions options;
    options.jobs = 4 * batch::kMaxJobs;
    options.existing = batch::ExistingTargets::Overwrite;
    const auto result = batch::RunBatch(
        entries, nullptr, options, {},
        [&](const fs::path&, const fs::path& target, SampleConverter&) {
            return std::make_unique<CountingWork>(target, mutex, changed, running, most);
        });
    EXPECT_EQ(result.converted, entries.size());
    EXPECT_EQ(most, batch::kMaxJobs);
    static_assert(batch::kMaxJobs < kMaxNamedTemporaryFiles);
}

// ----------------------------------------------------------------------------
// Paths through links

// "link/../b.its" is "sub/b.its" when link points into sub: the file system
// resolves the link before "..". Beside "sub/b.st3" both would write
// "sub/b.wav"; named twice, it is one source.
TEST(LinkedPaths, DotDotAfterALinkIsWhereTheLinkLeads) {
    TempDir dir;
    fs::create_directories(dir / "sub" / "deeper");
    fs::create_directory_symlink("sub/deeper", dir / "link");
    clitest::WriteFile(dir / "sub" / "b.its", kLoose);
    clitest::WriteFile(dir / "sub" / "b.st3", tf::St3File(8363, tf::Ramp(64)));

    const RunResult twice = RunConvert(dir.path(), {"link/../b.its", "sub/b.its"});
    EXPECT_EQ(twice.exitStatus, 0) << twice.err;
    EXPECT_EQ(twice.out, "Converted link/../b.its -> link/../b.wav\n1 of 1 file(s) converted\n");
    fs::remove(dir / "sub" / "b.wav");

    const RunResult run =
        RunConvert(dir.path(), {"-f", "--remove-source", "link/../b.its", "sub/b.st3"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "Converted link/../b.its -> link/../b.wav\n"
                       "Same target as link/../b.its - sub/b.st3\n"
                       "1 of 2 file(s) converted\n");
    EXPECT_TRUE(fs::exists(dir / "sub" / "b.st3"));
    EXPECT_EQ(PcmBytes(dir / "sub" / "b.wav"), 200u);
}

// A case-insensitive file system mounted at a folder while it lives: a tmpfs
// with casefold where the kernel has it, otherwise an exFAT image on a loop
// device through FUSE (exfatprogs, exfat-fuse), as a USB stick is. Both need
// root.
class CaseInsensitiveMount {
public:
    CaseInsensitiveMount(const fs::path& at, const fs::path& scratch)
        : m_at(at), m_scratch(scratch) {
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m,casefold=utf8") == 0) {
            m_mounted = true;
            return;
        }
        why = "a tmpfs with casefold needs root and a kernel with Unicode support";
        const fs::path image = scratch / "exfat.img";
        tf::WriteFile(image, {});
        std::error_code ec;
        fs::resize_file(image, 8 << 20, ec);
        const auto run = [&](const std::vector<std::string>& args) {
            return runprogram::Run(args, scratch);
        };
        const runprogram::Result made = run({"/usr/sbin/mkfs.exfat", image.string()});
        if (made.exitStatus != 0) {
            why += "; /usr/sbin/mkfs.exfat failed (scripts/install-deps installs exfatprogs): " +
                   made.err;
            return;
        }
        const runprogram::Result loop = run({"/usr/sbin/losetup", "-f", "--show", image.string()});
        if (loop.exitStatus != 0) {
            why += "; no loop device for an exFAT image: " + loop.err;
            return;
        }
        m_loop = loop.out.substr(0, loop.out.find('\n'));
        const runprogram::Result mounted = run({"/usr/sbin/mount.exfat-fuse", m_loop, at.string()});
        if (mounted.exitStatus != 0) {
            why += "; mount.exfat-fuse failed (scripts/install-deps installs exfat-fuse): " +
                   mounted.out + mounted.err;
            return;
        }
        m_mounted = m_fuse = true;
    }
    CaseInsensitiveMount(const CaseInsensitiveMount&) = delete;
    CaseInsensitiveMount& operator=(const CaseInsensitiveMount&) = delete;
    ~CaseInsensitiveMount() {
        if (m_mounted)
            ::umount(m_at.c_str());
        if (!m_loop.empty())
            runprogram::Run({"/usr/sbin/losetup", "-d", m_loop}, m_scratch);
    }

    bool Mounted() const { return m_mounted; }
    // Through FUSE: a file system without RENAME_NOREPLACE and hard links.
    bool Fuse() const { return m_fuse; }
    std::string why; // when it could not be mounted

private:
    fs::path m_at, m_scratch;
    std::string m_loop;
    bool m_mounted = false;
    bool m_fuse = false;
};

// A case-insensitive file system mounted inside a case-sensitive one: "-o"
// at its root, and at a folder below still to be made. "Kick.its" and
// "kick.its" would meet at one WAVE file there.
TEST(CaseFold, MountRoot) {
    TempDir dir, scratch;
    fs::create_directories(dir / "stick");
    const CaseInsensitiveMount stick(dir / "stick", scratch.path());
    if (!stick.Mounted())
        GTEST_SKIP() << "no case-insensitive file system can be mounted here (" << stick.why
                     << "): the probe at a mount root is not tested";
    ASSERT_FALSE(batch::FolderIgnoresCase(dir.path()));
    EXPECT_TRUE(batch::FolderIgnoresCase(dir / "stick"));
    EXPECT_TRUE(batch::FolderIgnoresCase(dir / "stick" / "new"));
    for (const char* out : {"stick", "stick/new"}) {
        SCOPED_TRACE(out);
        clitest::WriteFile(dir / "Kick.its", kLoose);
        clitest::WriteFile(dir / "kick.its", tf::ItsFile(0x01, 0x01, 8363, tf::Ramp(30)));
        const RunResult run =
            RunConvert(dir.path(), {"-f", "--remove-source", "-o", out, "Kick.its", "kick.its"});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.out.find("Same target as Kick.its - kick.its"), std::string::npos) << run.out;
        EXPECT_TRUE(fs::exists(dir / "kick.its"));
    }
}

// ----------------------------------------------------------------------------
// Paths chosen after No

// The rename answer for a module's sample may not be another sample's target
// of the same module, nor the module itself: each is refused with the
// reason and the question comes again.
TEST(ChosenPath, AnotherTargetOfTheModuleOrTheModuleIsRefused) {
    TempDir dir;
    tf::WriteFile(dir / "m.it", TwoSampleModule());
    const Bytes old = {'o', 'l', 'd'};
    clitest::WriteFile(dir / "m" / "01 - Hat.wav", old);
    ScriptedQuestions questions;
    const fs::path hat = dir / "m" / "01 - Hat.wav", kick = dir / "m" / "02 - Kick.wav";
    questions.script = {{Step::Overwrite, hat, batch::OverwriteAnswer::No},
                        {Step::Rename, hat, {}, kick},
                        {Step::Rename, hat, {}, dir / "m.it"},
                        {Step::Rename, hat, {}, {}}};
    std::vector<batch::Entry> entries = {{.source = dir / "m.it"}};
    batch::BatchOptions options;
    options.convert.removeSource = true;
    batch::RunBatch(entries, &questions, options, {}, batch::MakeWorkForSource);

    EXPECT_EQ(questions.unexpected, std::vector<std::string>{});
    const std::string module = PathToUtf8(dir / "m.it");
    EXPECT_EQ(questions.refused,
              (std::vector<std::string>{PathToUtf8(kick) + ": Same target as " + module,
                                        module + ": Target is the source of " + module}));
    EXPECT_EQ(entries[0].status, batch::EntryStatus::Converted);
    EXPECT_EQ(tf::ReadFile(hat), old);
    EXPECT_EQ(PcmBytes(kick), 20u);
    EXPECT_TRUE(fs::exists(dir / "m.it")) << "a sample was skipped: the module stays";
}

// ----------------------------------------------------------------------------
// The source's removal cut short

// A system call made to fail: with `action` (SECCOMP_RET_ERRNO | e, or
// SECCOMP_RET_TRAP for a SIGSYS); with `arg` set, only when that argument
// has any of `bits` (the low 32 bits of it).
struct CallRule {
    long nr;
    std::uint32_t action;
    int arg = -1;
    std::uint32_t bits = 0;
};

constexpr std::uint32_t Errno(int e) {
    return SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(e) & SECCOMP_RET_DATA);
}

// Makes the calls of `rules` fail for the rest of this process's life.
bool FilterCalls(const std::vector<CallRule>& rules) {
    std::vector<sock_filter> filter;
    for (const CallRule& rule : rules) {
        const auto nr = static_cast<std::uint32_t>(rule.nr);
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        if (rule.arg >= 0) {
            const auto at = static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                                       sizeof(std::uint64_t) * unsigned(rule.arg));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 4));
            filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at));
            filter.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, rule.bits));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
        } else {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1));
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, rule.action));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The deletion of a file fails with `action`.
std::vector<CallRule> UnlinkFails(std::uint32_t action) {
    std::vector<CallRule> rules = {{__NR_unlinkat, action}};
#ifdef __NR_unlink
    rules.push_back({__NR_unlink, action});
#endif
    return rules;
}

// Runs `body` in a child; its wait status, or -1 when seccomp is refused
// (exit status 99).
int InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 99 ? -1 : status;
}

extern "C" void TerminateOnTrap(int) {
    ::raise(SIGTERM);
}

struct RemovalCase {
    const char* name;
    bool signal; // SIGTERM at the deletion, else the deletion fails with EIO
};

class InterruptedRemoval : public testing::TestWithParam<RemovalCase> {};

// The deletion of the checked source, under its hidden name, fails (a disk
// error) or is cut by SIGTERM: the source goes back to its own name. A
// failed deletion still converts; the signal ends the process by itself.
TEST_P(InterruptedRemoval, SourceGoesBackToItsName) {
    const bool signal = GetParam().signal;
    TempDir dir;
    tf::WriteFile(dir / "s.its", kLoose);
    const int status = InChild([&] {
        InstallTemporaryFileCleanup();
        if (signal) {
            struct sigaction trap {};
            trap.sa_handler = TerminateOnTrap;
            ::sigaction(SIGSYS, &trap, nullptr);
        }
        // Only the removal unlinks: the WAVE file starts without a name.
        if (!FilterCalls(UnlinkFails(signal ? SECCOMP_RET_TRAP : Errno(EIO))))
            return 99;
        return ConvertSample(dir / "s.its", dir / "s.wav", {.removeSource = true}) ? 0 : 1;
    });
    if (status == -1)
        GTEST_SKIP() << "seccomp filters are refused here: the failing deletion is not tested";
    if (signal) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
    } else {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a source that cannot be deleted is still converted";
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"s.its", "s.wav"}));
    EXPECT_EQ(tf::ReadFile(dir / "s.its"), kLoose);
    EXPECT_EQ(PcmBytes(dir / "s.wav"), 200u);
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptedRemoval,
                         testing::Values(RemovalCase{"DeletionFails", false},
                                         RemovalCase{"TerminatedAtDeletion", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A source that stays under its hidden name (the process was killed, or a
// file took its name) is named so that a person knows it, and the next run
// that walks its folder says where it is and how to restore it.
TEST(InterruptedRemoval, LeftoverIsReportedByTheNextRun) {
    const fs::path hidden = RemovingName(fs::path("lib") / "Kick drum.its");
    EXPECT_EQ(hidden.parent_path(), fs::path("lib"));
    EXPECT_EQ(RemovedSourceName(hidden.filename()), fs::path("Kick drum.its"));
    EXPECT_EQ(RemovedSourceName(".orvik-1234abcd.tmp"), std::nullopt);
    const fs::path longest = RemovingName(std::string(255, 'n'));
    EXPECT_LE(longest.native().size(), 255u);

    TempDir dir;
    clitest::WriteFile(dir / hidden, kLoose);
    clitest::WriteFile(dir / "lib" / "snare.its", kLoose);
    const RunResult run = RunConvert(dir.path(), {"-r", "lib"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out,
              "Interrupted removal: rename to \"Kick drum.its\" to restore - " + hidden.string() +
                  "\nConverted lib/snare.its -> lib/snare.wav\n1 of 2 file(s) converted\n");
    EXPECT_EQ(tf::ReadFile(dir / hidden), kLoose) << "the hidden source is left as it is";
}

} // namespace

namespace {

// ----------------------------------------------------------------------------
// A file system like FAT: no files without a name, no rename that refuses to
// replace, no hard links, no modes or owners (the calls fail as FAT through
// FUSE fails them)

struct FatCase {
    const char* name;
    bool targetExists;
    bool overwrite;
    bool converted; // else "Output file exists"
};

class FatLike : public testing::TestWithParam<FatCase> {};

// The calls that FAT through FUSE refuses: files without a name, a rename
// with flags (RENAME_NOREPLACE), hard links, modes and owners.
std::vector<CallRule> FatRules() {
    std::vector<CallRule> rules = {{__NR_openat, Errno(EOPNOTSUPP), 2, O_TMPFILE & ~O_DIRECTORY},
                                   {__NR_renameat2, Errno(EINVAL), 4, ~0u},
                                   {__NR_linkat, Errno(EPERM)},
                                   {__NR_fchmod, Errno(EPERM)},
                                   {__NR_fchmodat, Errno(EPERM)},
                                   {__NR_fchown, Errno(EPERM)},
                                   {__NR_fchownat, Errno(EPERM)}};
#ifdef __NR_link
    rules.push_back({__NR_link, Errno(EPERM)});
#endif
    return rules;
}

TEST_P(FatLike, TargetIsWrittenWithWhatTheFileSystemOffers) {
    const FatCase& c = GetParam();
    TempDir dir;
    tf::WriteFile(dir / "s.its", kLoose);
    const Bytes old = {'o', 'l', 'd'};
    if (c.targetExists)
        tf::WriteFile(dir / "s.wav", old);
    const int status = InChild([&] {
        SetAnonymousOutputFiles(false);
        if (!FilterCalls(FatRules()))
            return 99;
        const bool ok = ConvertSample(dir / "s.its", dir / "s.wav",
                                      {.removeSource = true, .overwrite = c.overwrite});
        return ok ? 0 : LastError == "Output file exists" ? 1 : 2;
    });
    if (status == -1)
        GTEST_SKIP() << "seccomp filters are refused here: a FAT-like file system is not tested";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.converted ? 0 : 1);
    if (c.converted) {
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"s.wav"});
        EXPECT_EQ(PcmBytes(dir / "s.wav"), 200u);
    } else {
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"s.its", "s.wav"}));
        EXPECT_EQ(tf::ReadFile(dir / "s.wav"), old);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FatLike,
                         testing::Values(FatCase{"NewTarget", false, false, true},
                                         FatCase{"ReplacedWithLeave", true, true, true},
                                         FatCase{"KeptWithoutLeave", true, false, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The command line on such a file system: every file is written, and
// standard error says what the file system refused, each thing once: the
// look and rename at the first new file, the modes at the first replaced one.
TEST(FatLike, CommandLineSaysWhatTheFileSystemRefused) {
    TempDir dir, output;
    for (const char* name : {"a.its", "b.its", "c.its"})
        tf::WriteFile(dir / name, kLoose);
    tf::WriteFile(dir / "c.wav", {'o', 'l', 'd'});
    const int status = InChild([&] {
        const int out = ::open((output / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open((output / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(dir.path().c_str()) != 0)
            return 98;
        if (!FilterCalls(FatRules()))
            return 99;
        ::execl(ORVIK_CONVERT_EXE, ORVIK_CONVERT_EXE, "-f", "--remove-source", "a.its", "b.its",
                "c.its", nullptr);
        return 98;
    });
    if (status == -1)
        GTEST_SKIP() << "seccomp filters are refused here: a FAT-like file system is not tested";
    const auto text = [&](const char* name) {
        const Bytes bytes = tf::ReadFile(output / name).value_or(Bytes{});
        return std::string(bytes.begin(), bytes.end());
    };
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << text("err");
    EXPECT_EQ(text("out"), "Converted a.its -> a.wav\nConverted b.its -> b.wav\n"
                           "Converted c.its -> c.wav\n3 of 3 file(s) converted\n");
    EXPECT_EQ(text("err"),
              "note: the file system of . cannot rename without replacing or make hard links: "
              "files were put in place by a look at the name and a rename "
              "(see docs/reliability.md)\n"
              "note: the file system of . cannot keep modes or owners: replaced files have the "
              "mode and owner its mount gives (see docs/reliability.md)\n");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(PcmBytes(dir / "c.wav"), 200u);
}

} // namespace
