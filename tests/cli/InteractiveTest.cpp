// --interactive on a pseudo-terminal: the program asks on the terminal and
// the test answers each question as it appears.

#include "CliTestSupport.h"
#include "ContainerFiles.h"

#if defined(__linux__) || defined(__APPLE__)

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>

namespace clitest {
namespace {

// Every question, about a file or a container, ends with the answers.
constexpr std::string_view kQuestion = "a[L]l: ";

struct PtyRun {
    int exitStatus = -1;
    std::string output; // everything the terminal showed, answers echoed
    int questions = 0;
};

// Runs orvik-convert in `folder` on a new pseudo-terminal (standard input,
// output and error) and types the next of `answers` after each question.
PtyRun RunOnTerminal(const fs::path& folder, std::vector<std::string> args,
                     const std::vector<std::string>& answers) {
    PtyRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    const std::string slaveName = ptsname(master);

    args.insert(args.begin(), ORVIK_CONVERT_EXE);
    std::vector<char*> argv;
    for (auto& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int slave = open(slaveName.c_str(), O_RDWR);
        if (slave < 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0 ||
            chdir(folder.c_str()) != 0)
            _exit(127);
        close(master);
        execv(argv[0], argv.data());
        _exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::size_t answered = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        const int ready = poll(&p, 1, 200);
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no end in sight; output so far:\n" << run.output;
            kill(pid, SIGKILL);
            break;
        }
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break; // EIO once the program has closed the terminal
        run.output.append(buffer, static_cast<std::size_t>(got));
        // Answer each new question once its prompt is complete.
        std::size_t count = 0;
        for (std::size_t at = run.output.find(kQuestion); at != std::string::npos;
             at = run.output.find(kQuestion, at + 1))
            ++count;
        while (answered < count) {
            const std::string line = (answered < answers.size() ? answers[answered] : "") + "\n";
            if (answered >= answers.size())
                ADD_FAILURE() << "unexpected question " << answered + 1;
            if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                ADD_FAILURE() << "could not type the answer";
            ++answered;
        }
    }
    run.questions = static_cast<int>(answered);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    close(master);
    return run;
}

struct InteractiveCase {
    std::string name;
    std::vector<std::string> answers;
    int exitStatus;
    std::vector<std::string> converted; // of a, b, c (targets exist) and d (new)
    std::string summary;
};

// Test names in CTest show the case, not its bytes.
void PrintTo(const InteractiveCase& c, std::ostream* os) {
    *os << c.name;
}

class Interactive : public testing::TestWithParam<InteractiveCase> {};

TEST_P(Interactive, AnswersDecidePerFile) {
    const InteractiveCase& c = GetParam();
    TempDir dir;
    const Bytes samples = {1, 2, 3};
    const Bytes old(5, 'o');
    for (const char* name : {"a", "b", "c", "d"})
        WriteFile(dir.path() / (std::string(name) + ".its"), ItsFile(samples));
    for (const char* name : {"a", "b", "c"})
        WriteFile(dir.path() / (std::string(name) + ".wav"), old);

    const PtyRun run =
        RunOnTerminal(dir.path(), {"-i", "a.its", "b.its", "c.its", "d.its"}, c.answers);
    EXPECT_EQ(run.questions, static_cast<int>(c.answers.size())) << run.output;
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
    EXPECT_NE(run.output.find(c.summary), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Overwrite existing file \"a.wav\" ?"), std::string::npos)
        << run.output;

    for (const char* name : {"a", "b", "c", "d"}) {
        const fs::path target = dir.path() / (std::string(name) + ".wav");
        const bool converted =
            std::find(c.converted.begin(), c.converted.end(), name) != c.converted.end();
        SCOPED_TRACE(target.string());
        if (converted) {
            const auto wave = ReadWave(target);
            ASSERT_TRUE(wave);
            EXPECT_EQ(wave->data, Widened(samples, true));
        } else if (std::string(name) != "d") {
            EXPECT_EQ(ReadFile(target), old);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Interactive,
    testing::Values(
        InteractiveCase{
            "YesNoYes", {"y", "n", "yes"}, 0, {"a", "c", "d"}, "3 of 4 file(s) converted"},
        InteractiveCase{"EnterIsYes", {"", "no", "N"}, 0, {"a", "d"}, "2 of 4 file(s) converted"},
        InteractiveCase{"NoThenAll", {"n", "l"}, 0, {"b", "c", "d"}, "3 of 4 file(s) converted"},
        InteractiveCase{"IgnoreStillConvertsNew", {"i"}, 0, {"d"}, "1 of 4 file(s) converted"},
        InteractiveCase{"AbortStopsTheRun", {"y", "a"}, 1, {"a"}, "1 of 4 file(s) converted"},
        InteractiveCase{"UnclearAnswerIsAskedAgain",
                        {"maybe", "all"},
                        0,
                        {"a", "b", "c", "d"},
                        "4 of 4 file(s) converted"}),
    [](const auto& info) { return info.param.name; });

// A module whose WAVE files exist is asked about once, naming it, its folder
// and how many of its files exist; the answer holds for each of them.
TEST(Cli, AModuleIsAskedAboutOnce) {
    const struct {
        const char* answer;
        bool replaced;
        int exitStatus;
    } cases[] = {{"y", true, 0}, {"n", false, 0}, {"a", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        TempDir dir;
        const Bytes kick = {1, 2, 3}, snare = {4, 5};
        WriteFile(dir.path() / "song.it",
                  testfiles::ItModule({{testfiles::ItSample(0x01, 0x01, 8363, 3, "Kick"), kick},
                                       {testfiles::ItSample(0x01, 0x01, 8363, 2, "Snare"), snare},
                                       {testfiles::ItSample(0x01, 0x01, 8363, 2, "Hat"), snare}}));
        const Bytes old(5, 'o');
        WriteFile(dir.path() / "song/01 - Kick.wav", old);
        WriteFile(dir.path() / "song/03 - Hat.wav", old);

        const PtyRun run = RunOnTerminal(dir.path(), {"-i", "song.it"}, {c.answer});
        EXPECT_EQ(run.questions, 1) << run.output;
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
        EXPECT_NE(run.output.find("\"song.it\": 2 of 3 WAVE files in \"song\" exist. "
                                  "Overwrite them? [Y]es/[N]o/[A]bort/[I]gnore/a[L]l: "),
                  std::string::npos)
            << run.output;
        const auto wave = ReadWave(dir.path() / "song/01 - Kick.wav");
        if (c.replaced) {
            ASSERT_TRUE(wave);
            EXPECT_EQ(wave->data, Widened(kick, true));
        } else {
            EXPECT_EQ(ReadFile(dir.path() / "song/01 - Kick.wav"), old);
        }
        // The file that did not exist is written unless the run was aborted.
        EXPECT_EQ(fs::exists(dir.path() / "song/02 - Snare.wav"), c.exitStatus == 0);
    }
}

// Without -i a terminal gets a progress bar on standard error that is gone
// before the summary.
TEST(Cli, ProgressBarIsErasedBeforeTheSummary) {
    TempDir dir;
    std::vector<std::string> args;
    for (int i = 0; i < 20; ++i) {
        WriteFile(dir.path() / ("s" + std::to_string(i) + ".its"), ItsFile(Bytes(1000, 1)));
        args.push_back("s" + std::to_string(i) + ".its");
    }
    const PtyRun run = RunOnTerminal(dir.path(), args, {});
    EXPECT_EQ(run.exitStatus, 0);
    const std::size_t bar = run.output.rfind("files, ");
    const std::size_t summary = run.output.find("20 of 20 file(s) converted");
    ASSERT_NE(bar, std::string::npos) << run.output;
    ASSERT_NE(summary, std::string::npos) << run.output;
    ASSERT_LT(bar, summary);
    // Between the last bar and the summary: a carriage return, blanks over the
    // bar, and a carriage return.
    const std::string between = run.output.substr(bar, summary - bar);
    const std::size_t erase = between.find("\r ");
    ASSERT_NE(erase, std::string::npos) << between;
    EXPECT_EQ(between.find_first_not_of(' ', erase + 1), between.rfind('\r')) << between;
}

} // namespace
} // namespace clitest

#endif
