#pragma once

// Helpers for running orvik-convert on generated sample files: a temporary
// folder, writers for the two source formats, a small WAVE reader and a
// process runner.

#include "RunProgram.h"
#include "TestFiles.h"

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

namespace clitest {

namespace fs = std::filesystem;
using testfiles::Bytes;
using testfiles::TempDir;

inline void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    testfiles::Put32(b, at, v);
}

inline std::uint32_t GetU32(const Bytes& b, std::size_t at) {
    return testfiles::Get32(b, at);
}

inline std::uint16_t GetU16(const Bytes& b, std::size_t at) {
    return testfiles::Get16(b, at);
}

// Writes `bytes` to `path`, making the folders on the way.
inline void WriteFile(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    testfiles::WriteFile(path, bytes);
    ASSERT_TRUE(fs::exists(path)) << path;
}

// The bytes of `path`; none when it cannot be read.
inline Bytes ReadFile(const fs::path& path) {
    return testfiles::ReadFile(path).value_or(Bytes{});
}

inline std::string ReadText(const fs::path& path) {
    const Bytes b = ReadFile(path);
    return std::string(b.begin(), b.end());
}

// An Impulse Tracker sample of plain mono data.
inline Bytes ItsFile(const Bytes& data, bool is16Bit = false, bool isSigned = true,
                     std::uint32_t c5Speed = 8363) {
    return testfiles::ItsFile(is16Bit ? 0x02 : 0x00, isSigned ? 0x01 : 0x00, c5Speed, data);
}

// A Scream Tracker 3 sample of 8-bit unsigned mono data.
inline Bytes St3File(const Bytes& data, std::uint32_t c2Speed = 8363) {
    return testfiles::St3File(c2Speed, data);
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

using RunResult = runprogram::Result;

// Who runs the program: the test's own user, or (when that is root, on
// POSIX) nobody, for tests about files the user may not read.
enum class RunAs { Self, Nobody };

// Runs orvik-convert in `folder` with `args`; standard input is the null
// device. What it printed comes back with LF line ends and '/' separators.
inline RunResult RunConvert(const fs::path& folder, const std::vector<std::string>& args,
                            RunAs user = RunAs::Self) {
    std::vector<std::string> argv;
#ifndef _WIN32
    if (user == RunAs::Nobody && geteuid() == 0)
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
#else
    (void)user;
#endif
    argv.push_back(ORVIK_CONVERT_EXE);
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult result = runprogram::Run(argv, folder, folder);
    result.out = runprogram::PortableText(result.out);
    result.err = runprogram::PortableText(result.err);
    return result;
}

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
