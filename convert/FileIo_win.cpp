#include "FileIo.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <utility>

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

File File::OpenForReading(const std::filesystem::path& path) {
    File f;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return f;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return f;
    }
    f.m_handle = h;
    return f;
}

File File::CreateNew(const std::filesystem::path& path) {
    File f;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE)
        f.m_handle = h;
    return f;
}

bool File::IsOpen() const {
    return m_handle != nullptr;
}

std::optional<std::uint64_t> File::Size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_handle, &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::size_t> File::Read(void* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(m_handle, static_cast<char*>(data) + done, chunk, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool File::Seek(std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN) != 0;
}

bool File::Write(const void* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(m_handle, static_cast<const char*>(data) + done, chunk, &put, nullptr) ||
            put == 0)
            return false;
        done += put;
    }
    return true;
}

bool File::Sync() {
    return FlushFileBuffers(m_handle) != 0;
}

bool File::Close() {
    if (m_handle == nullptr)
        return true;
    const bool ok = CloseHandle(std::exchange(m_handle, nullptr)) != 0;
    return ok;
}

bool File::IsSameFile(const std::filesystem::path& path) const {
    HANDLE other =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    const bool same = GetFileInformationByHandle(m_handle, &a) &&
                      GetFileInformationByHandle(other, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(other);
    return same;
}

bool CanOpenForWriting(const std::filesystem::path& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

void SyncFolder(const std::filesystem::path&) {
    // NTFS makes the rename durable with the file's own flush.
}

bool IsTerminal(StandardStream stream) {
    const int fd = stream == StandardStream::Input ? 0 : stream == StandardStream::Output ? 1 : 2;
    return _isatty(fd) != 0;
}
