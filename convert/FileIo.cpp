#include "FileIo.h"

#include <utility>

// What every platform shares; the platform calls are in FileIo_posix.cpp and
// FileIo_win.cpp.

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
