#include "FileIo.h"

#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>
#include <utility>

// What every platform shares; the platform calls are in FileIo_posix.cpp and
// FileIo_win.cpp.

Folder::Folder(Folder&& other) noexcept {
    *this = std::move(other);
}

Folder::~Folder() {
    Close();
}

File::File(File&& other) noexcept {
    *this = std::move(other);
}

File::~File() {
    Close();
}

#ifndef _WIN32
// Windows has its own in FileIo_win.cpp: one that never writes onto a device.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return !ec;
}
#endif

void FileSystemLimits::Add(const FileSystemLimits& other) {
    if (!other.Any())
        return;
    if (!Any())
        folder = other.folder;
    lookThenRename = lookThenRename || other.lookThenRename;
    noModes = noModes || other.noModes;
}

namespace {

// Each thread's limits, in one map rather than in thread_local objects: a
// thread_local with a destructor (a path) is not safe on every platform's
// runtime when the thread ends.
std::mutex g_limitsMutex;
std::map<std::thread::id, FileSystemLimits> g_limits;

} // namespace

void NoteFileSystemLimits(const FileSystemLimits& limits) {
    if (!limits.Any())
        return;
    const std::lock_guard lock(g_limitsMutex);
    g_limits[std::this_thread::get_id()].Add(limits);
}

FileSystemLimits TakeFileSystemLimits() {
    const std::lock_guard lock(g_limitsMutex);
    const auto it = g_limits.find(std::this_thread::get_id());
    if (it == g_limits.end())
        return {};
    FileSystemLimits taken = std::move(it->second);
    g_limits.erase(it);
    return taken;
}

std::filesystem::path TemporaryName(const std::filesystem::path& folder) {
    thread_local std::minstd_rand random{std::random_device{}()};
    std::array<char, 32> name;
    std::snprintf(name.data(), name.size(), ".orvik-%08x.tmp", static_cast<unsigned>(random()));
    return folder / name.data();
}

namespace {

using Char = std::filesystem::path::value_type;
using String = std::filesystem::path::string_type;

// The parts of a removing name; the random part is 8 hex digits.
constexpr std::string_view kRemovingStart = ".orvik-", kRemovingEnd = ".removing";
constexpr std::size_t kRandomChars = 8;

String Widened(std::string_view text) {
    return String(text.begin(), text.end());
}

// Whether `unit` continues a character begun before it (UTF-8 on POSIX,
// UTF-16 on Windows): a name is never cut there.
bool ContinuesCharacter(Char unit) {
#ifdef _WIN32
    return unit >= 0xDC00 && unit <= 0xDFFF;
#else
    return (static_cast<unsigned char>(unit) & 0xC0) == 0x80;
#endif
}

} // namespace

std::filesystem::path RemovingName(const std::filesystem::path& path) {
    // Every common file system takes 255 units in a name.
    constexpr std::size_t kRoom =
        255 - kRemovingStart.size() - 1 - kRandomChars - kRemovingEnd.size();
    String name = path.filename().native();
    if (name.size() > kRoom) {
        std::size_t cut = kRoom;
        while (cut > 0 && ContinuesCharacter(name[cut]))
            --cut;
        name.resize(cut);
    }
    thread_local std::minstd_rand random{std::random_device{}()};
    std::array<char, 16> digits;
    std::snprintf(digits.data(), digits.size(), ".%08x", static_cast<unsigned>(random()));
    String hidden = Widened(kRemovingStart) + name + Widened(digits.data()) + Widened(kRemovingEnd);
    return path.parent_path() / std::filesystem::path(std::move(hidden));
}

std::optional<std::filesystem::path> RemovedSourceName(const std::filesystem::path& name) {
    const String& text = name.native();
    const String start = Widened(kRemovingStart), end = Widened(kRemovingEnd);
    const std::size_t fixed = start.size() + 1 + kRandomChars + end.size();
    if (text.size() <= fixed || text.compare(0, start.size(), start) != 0 ||
        text.compare(text.size() - end.size(), end.size(), end) != 0)
        return std::nullopt;
    const std::size_t dot = text.size() - end.size() - kRandomChars - 1;
    if (text[dot] != '.')
        return std::nullopt;
    for (std::size_t i = dot + 1; i < dot + 1 + kRandomChars; ++i) {
        const Char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    }
    return std::filesystem::path(text.substr(start.size(), dot - start.size()));
}
