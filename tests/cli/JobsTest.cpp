// Parallel runs: the same output and files with one job as with four.

#include "CliTestSupport.h"

namespace clitest {
namespace {


// A batch of about fifty files with every kind of outcome, including two
// sources that share a target, listed out of name order.
std::vector<std::string> MakeBatch(const fs::path& d) {
    std::vector<std::string> args;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "s" + std::to_string((i * 17) % 40);
        const Bytes data(static_cast<std::size_t>(100 + i * 37), static_cast<std::uint8_t>(i));
        if (i % 2 == 0) {
            WriteFile(d / (name + ".its"), ItsFile(data, i % 4 == 0, i % 3 == 0, 8000 + i));
            args.push_back(name + ".its");
        } else {
            WriteFile(d / (name + ".st3"), St3File(data, 11025 + i));
            args.push_back(name + ".st3");
        }
    }
    for (int i = 0; i < 4; ++i) {
        WriteFile(d / ("bad" + std::to_string(i) + ".its"), Bytes(90 + i, 'b'));
        args.insert(args.begin() + 10 * i, "bad" + std::to_string(i) + ".its");
    }
    for (int i = 0; i < 3; ++i) {
        WriteFile(d / ("old" + std::to_string(i) + ".its"), ItsFile(Bytes(10, 1)));
        WriteFile(d / ("old" + std::to_string(i) + ".wav"), Bytes(7, 'w'));
        args.push_back("old" + std::to_string(i) + ".its");
    }
    // The first of each pair is large, so that the second would finish first
    // if the two ran side by side.
    for (const char* pair : {"p", "q"}) {
        WriteFile(d / (std::string(pair) + ".its"), ItsFile(Bytes(std::size_t{4} << 20, 2)));
        WriteFile(d / (std::string(pair) + ".st3"), St3File(Bytes(500, 3)));
        args.push_back(std::string(pair) + ".its");
        args.push_back(std::string(pair) + ".st3");
    }
    args.push_back("missing.its");
    return args;
}

TEST(Jobs, OneJobAndFourJobsGiveTheSameOutputAndFiles) {
    TempDir one, four;
    const std::vector<std::string> files = MakeBatch(one.path());
    MakeBatch(four.path());
    ASSERT_GE(files.size(), 50u);

    auto args = [&](const char* jobs) {
        std::vector<std::string> a = {"-j", jobs};
        a.insert(a.end(), files.begin(), files.end());
        return a;
    };
    const RunResult serial = RunConvert(one.path(), args("1"));
    const RunResult parallel = RunConvert(four.path(), args("4"));

    EXPECT_EQ(serial.exitStatus, 1);
    EXPECT_EQ(parallel.exitStatus, serial.exitStatus);
    EXPECT_EQ(parallel.out, serial.out);
    // 40 good files and the first of each pair; the rest skipped or failed.
    EXPECT_NE(serial.out.find("\n42 of 52 file(s) converted\n"), std::string::npos) << serial.out;
    EXPECT_NE(serial.out.find("Same target as p.its - p.st3\n"), std::string::npos);

    const auto names = ListFiles(one.path());
    ASSERT_EQ(ListFiles(four.path()), names);
    for (const std::string& name : names)
        EXPECT_EQ(ReadFile(one.path() / name), ReadFile(four.path() / name)) << name;
    EXPECT_EQ(ReadWave(one.path() / "p.wav")->data, Widened(Bytes(std::size_t{4} << 20, 2), true));
}

} // namespace
} // namespace clitest
