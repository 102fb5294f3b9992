#pragma once

// Helpers for running orvik-convert on generated sample files: a temporary
// folder, writers for the two source formats, a small WAVE reader and a
// process runner (POSIX only; the runner needs fork and exec).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace clitest {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::random_device seed;
        for (;;) {
            m_path = fs::temp_directory_path() / ("orvik-cli-" + std::to_string(seed()));
            if (fs::create_directory(m_path))
                break;
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

inline void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t GetU32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t{b[at + i]} << (8 * i);
    return v;
}

inline std::uint16_t GetU16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline void WriteFile(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const fs::path& path) {
    const Bytes b = ReadFile(path);
    return std::string(b.begin(), b.end());
}

// An Impulse Tracker sample: "IMPS" at 0, flags at 18 (0x02 = 16-bit),
// cvt at 46 (bit 0 = signed), C5 speed at 60, data from 80.
inline Bytes ItsFile(const Bytes& data, bool is16Bit = false, bool isSigned = true,
                     std::uint32_t c5Speed = 8363) {
    Bytes b(80, 0);
    std::memcpy(b.data(), "IMPS", 4);
    b[18] = is16Bit ? 0x02 : 0x00;
    b[46] = isSigned ? 0x01 : 0x00;
    PutU32(b, 60, c5Speed);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A Scream Tracker 3 sample: C2 speed at 32, "SCRS" at 76, data from 80.
inline Bytes St3File(const Bytes& data, std::uint32_t c2Speed = 8363) {
    Bytes b(80, 0);
    PutU32(b, 32, c2Speed);
    std::memcpy(b.data() + 76, "SCRS", 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The fields of a canonical 44-byte-header PCM WAVE file that the tests check.
struct Wave {
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    Bytes data;
};

inline std::optional<Wave> ReadWave(const fs::path& path) {
    const Bytes b = ReadFile(path);
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0 || std::memcmp(b.data() + 36, "data", 4) != 0)
        return std::nullopt;
    if (GetU32(b, 4) != b.size() - 8 || GetU32(b, 40) != b.size() - 44 || GetU16(b, 20) != 1)
        return std::nullopt;
    Wave w;
    w.channels = GetU16(b, 22);
    w.sampleRate = GetU32(b, 24);
    w.bitsPerSample = GetU16(b, 34);
    w.data.assign(b.begin() + 44, b.end());
    return w;
}

// 8-bit samples widened as the converter must: value in the high byte.
inline Bytes Widened(const Bytes& samples, bool isSigned) {
    Bytes out;
    for (std::uint8_t s : samples) {
        out.push_back(0);
        out.push_back(isSigned ? s : static_cast<std::uint8_t>(s ^ 0x80));
    }
    return out;
}

struct RunResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

#ifndef _WIN32
// Runs orvik-convert in `folder` with `args`; standard input is /dev/null.
inline RunResult RunConvert(const fs::path& folder, const std::vector<std::string>& args) {
    const fs::path outFile = folder / ".stdout", errFile = folder / ".stderr";
    std::vector<std::string> argvStrings{ORVIK_CONVERT_EXE};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argvStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(folder.c_str()) != 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    result.out = ReadText(outFile);
    result.err = ReadText(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return result;
}
#endif

// The files below `folder`, relative and sorted, without the runner's own.
inline std::vector<std::string> ListFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(entry.path().lexically_relative(folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace clitest
