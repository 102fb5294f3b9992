#include "FileIo.h"

#include <array>
#include <cstdio>
#include <random>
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

std::filesystem::path TemporaryName(const std::filesystem::path& folder) {
    thread_local std::minstd_rand random{std::random_device{}()};
    std::array<char, 32> name;
    std::snprintf(name.data(), name.size(), ".orvik-%08x.tmp", static_cast<unsigned>(random()));
    return folder / name.data();
}
