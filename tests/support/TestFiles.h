#pragma once

// Helpers shared by the tests: a temporary folder, builders of source files
// and a minimal WAVE reader written independently of the converter's writer.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace testfiles {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        for (;;) {
            m_path = fs::temp_directory_path() / ("orvik-test-" + std::to_string(rd()));
            if (fs::create_directory(m_path))
                break;
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        // Undo read-only modes a test may have set so everything can go.
        for (auto it = fs::recursive_directory_iterator(m_path, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }
    fs::path operator/(const fs::path& name) const { return m_path / name; }

    // Names of everything in the folder, for checking that nothing was left.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path m_path;
};

inline void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t Get16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t Get32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
           (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// An Impulse Tracker sample file: "IMPS", flags at 18, convert flags at 46,
// C5 speed at 60, data from byte 80.
inline Bytes ItsFile(std::uint8_t flags, std::uint8_t cvt, std::uint32_t c5Speed,
                     const Bytes& data) {
    Bytes b(80, 0);
    b[0] = 'I', b[1] = 'M', b[2] = 'P', b[3] = 'S';
    b[18] = flags;
    b[46] = cvt;
    Put32(b, 60, c5Speed);
    b.resize(80 + data.size());
    std::copy(data.begin(), data.end(), b.begin() + 80);
    return b;
}

// A Scream Tracker 3 sample file: C2 speed at 32, "SCRS" at 76, data from 80.
inline Bytes St3File(std::uint32_t c2Speed, const Bytes& data) {
    Bytes b(80, 0);
    b[0] = 1;
    Put32(b, 32, c2Speed);
    b[76] = 'S', b[77] = 'C', b[78] = 'R', b[79] = 'S';
    b.resize(80 + data.size());
    std::copy(data.begin(), data.end(), b.begin() + 80);
    return b;
}

inline Bytes Ramp(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

inline void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::optional<Bytes> ReadFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// What a WAVE file says about itself, read chunk by chunk.
struct Wave {
    std::uint32_t riffSize = 0;
    std::uint16_t formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
    std::uint32_t sampleRate = 0, byteRate = 0;
    std::uint32_t dataSize = 0;
    std::size_t dataOffset = 0;
    Bytes data;
    std::map<std::string, Bytes> chunks; // every chunk after "RIFF....WAVE" by id
};

inline std::optional<Wave> ParseWave(const Bytes& b) {
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return std::nullopt;
    Wave w;
    w.riffSize = Get32(b, 4);
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id(b.begin() + at, b.begin() + at + 4);
        const std::uint32_t size = Get32(b, at + 4);
        if (at + 8 + size > b.size())
            return std::nullopt;
        Bytes payload(b.begin() + at + 8, b.begin() + at + 8 + size);
        if (id == "fmt " && size >= 16) {
            w.formatTag = Get16(payload, 0);
            w.channels = Get16(payload, 2);
            w.sampleRate = Get32(payload, 4);
            w.byteRate = Get32(payload, 8);
            w.blockAlign = Get16(payload, 12);
            w.bits = Get16(payload, 14);
        } else if (id == "data") {
            w.dataSize = size;
            w.dataOffset = at + 8;
            w.data = payload;
        }
        w.chunks[id] = std::move(payload);
        at += 8 + size + (size & 1);
    }
    return w;
}

// What `command` prints on its standard output, run with `file` (quoted) as
// its last argument; for reading outputs with tools nobody here wrote.
inline std::optional<std::string> ToolReport(const std::string& command, const fs::path& file) {
    const std::string line = command + " '" + file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
    if (!pipe)
        return std::nullopt;
    std::string report;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get()))
        report.append(buf, n);
    return report;
}

} // namespace testfiles
