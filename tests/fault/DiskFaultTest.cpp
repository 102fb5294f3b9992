// Faults of the file system itself: no space left, and sources that are
// devices rather than files.

#include "ConvertSample.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/mount.h>
#include <unistd.h>

using namespace testfiles;

namespace {

// A tmpfs of a few hundred kilobytes mounted on a folder of its own. Needs
// root; elsewhere the test is skipped, saying so, except in CI where it must run.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const fs::path& where, const char* size) : m_path(where) {
        fs::create_directory(where);
        const std::string options = std::string("size=") + size;
        m_mounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (m_mounted)
            ::umount(m_path.c_str());
    }
    bool mounted() const { return m_mounted; }

private:
    fs::path m_path;
    bool m_mounted = false;
};

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

TEST(DiskFault, NoSpaceLeftMidWrite) {
    TempDir dir;
    SmallFileSystem small(dir / "small", "256k");
    if (!small.mounted()) {
        if (InCi())
            FAIL() << "cannot mount a small tmpfs; CI runs as root and must test a full disk";
        GTEST_SKIP() << "mounting a small tmpfs needs root; full-disk case not tested here";
    }
    const Bytes oldTarget(10'000, 0x33);
    WriteFile(dir / "small" / "a.wav", oldTarget);
    // 200 kB of 8-bit data become 400 kB: more than the file system holds.
    WriteFile(dir / "a.its", ItsFile(0x01, 0x01, 8363, Ramp(200'000)));

    EXPECT_FALSE(ConvertSample(dir / "a.its", dir / "small" / "a.wav",
                               {.removeSource = true, .overwrite = true}));
    EXPECT_EQ(LastError, "Error writing output file");
    EXPECT_EQ(ReadFile(dir / "small" / "a.wav"), oldTarget);
    EXPECT_TRUE(fs::exists(dir / "a.its"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "small"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a.wav"}) << "no temporary file remains";

    // With the space freed, the same conversion goes through.
    fs::remove(dir / "small" / "a.wav");
    WriteFile(dir / "a.its", ItsFile(0x01, 0x01, 8363, Ramp(100'000)));
    EXPECT_TRUE(ConvertSample(dir / "a.its", dir / "small" / "a.wav", {.removeSource = true}))
        << LastError;
    EXPECT_FALSE(fs::exists(dir / "a.its"));
}

// Devices, directly or behind a link, are refused at once: /dev/zero would
// otherwise never end and /dev/null would pass for an empty file.
TEST(DiskFault, DevicesAreNotSources) {
    TempDir dir;
    fs::create_symlink("/dev/zero", dir / "zero.its");
    for (const fs::path& source : {fs::path("/dev/zero"), fs::path("/dev/null"),
                                   fs::path("/dev/urandom"), dir / "zero.its"}) {
        SCOPED_TRACE(source.string());
        LastError.clear();
        EXPECT_FALSE(ConvertSample(source, dir / "out.wav", {.removeSource = true}));
        EXPECT_EQ(LastError, "Error opening input file");
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
    EXPECT_TRUE(fs::is_symlink(dir / "zero.its"));
}

// A device as the target is never replaced by a file.
TEST(DiskFault, DeviceAsTargetIsRefused) {
    TempDir dir;
    WriteFile(dir / "a.its", ItsFile(0x01, 0x01, 8363, Ramp(10)));
    EXPECT_FALSE(ConvertSample(dir / "a.its", "/dev/null"));
    EXPECT_EQ(LastError, "Error opening output file");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

} // namespace
