#include "FileIo.h"

#include "TemporaryRegistry.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

// DOS device names: a file name whose part before the first dot (blanks and
// dots at its end ignored) is one of these opens the device, not a file.
bool IsReservedName(const fs::path& path) {
    std::wstring stem = path.filename().native();
    stem = stem.substr(0, stem.find(L'.'));
    while (!stem.empty() && (stem.back() == L' ' || stem.back() == L'.'))
        stem.pop_back();
    for (wchar_t& c : stem)
        c = static_cast<wchar_t>(std::towupper(c));
    static constexpr std::array<std::wstring_view, 6> kNames = {L"CON", L"PRN",    L"AUX",
                                                                L"NUL", L"CONIN$", L"CONOUT$"};
    if (std::find(kNames.begin(), kNames.end(), stem) != kNames.end())
        return true;
    // COM0-COM9 and LPT0-LPT9, the digit also as a superscript ¹ ² ³.
    if (stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT"))) {
        const wchar_t d = stem[3];
        return (d >= L'0' && d <= L'9') || d == L'\u00B9' || d == L'\u00B2' || d == L'\u00B3';
    }
    return false;
}

// The name to hand to the system: a long path gets the \\?\ prefix (made
// absolute first, since the prefix turns off the system's own clean-up), so
// paths beyond MAX_PATH work wherever the file system allows them.
// Both separators become '\\' (Wine takes a name starting with '/' for a
// Unix path, not for one from the root of the current drive).
std::wstring SystemName(const fs::path& path) {
    std::wstring name = path.native();
    if (name.starts_with(L"\\\\?\\"))
        return name;
    std::replace(name.begin(), name.end(), L'/', L'\\');
    if (name.size() < MAX_PATH - 12)
        return name;
    std::wstring full(32768, L'\0');
    const DWORD n =
        GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size())
        return name;
    full.resize(n);
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool IsDisk(HANDLE h) {
    return GetFileType(h) == FILE_TYPE_DISK;
}

// FILETIME counts 100 ns steps from 1601; FileStamp counts ns from 1970.
std::int64_t FileTimeNs(const FILETIME& time) {
    const auto ticks = (std::int64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    return (ticks - 116'444'736'000'000'000) * 100;
}

// Windows has no POSIX mode or owner: a read-only file shows as 0444, any
// other as 0666; owner and group stay 0.
std::optional<FileStamp> StampOfHandle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return std::nullopt;
    FileStamp s;
    s.device = info.dwVolumeSerialNumber;
    s.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    s.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    s.modifiedNs = FileTimeNs(info.ftLastWriteTime);
    s.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    s.isRegular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsDisk(h);
    return s;
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// `h` if it is open on a file of a disk; otherwise closed, and null.
HANDLE OnlyDisk(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    if (!IsDisk(h)) {
        CloseHandle(h);
        return nullptr;
    }
    return h;
}

} // namespace

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_openedAs = other.m_openedAs;
    }
    return *this;
}

File File::OpenForReading(const fs::path& path) {
    File f;
    // Others may write, rename or delete meanwhile, as on POSIX: a target
    // that is a hard link to the source must stay replaceable while the
    // source is open.
    HANDLE h =
        CreateFileW(SystemName(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    f.m_handle = OnlyDisk(h);
    if (f.m_handle == nullptr)
        return f;
    const auto stamp = StampOfHandle(f.m_handle);
    if (!stamp) {
        f.Close();
        return f;
    }
    f.m_openedAs = *stamp;
    return f;
}

File File::CreateNew(const fs::path& path) {
    File f;
    if (IsReservedName(path))
        return f;
    const HANDLE h =
        CreateFileW(SystemName(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    f.m_handle = OnlyDisk(h);
    return f;
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other)
        m_path = std::move(other.m_path);
    return *this;
}

Folder Folder::Open(const fs::path& path) {
    Folder f;
    f.m_path = path;
    return f;
}

bool Folder::IsOpen() const {
    return false; // files are made and named by path here
}

void Folder::Close() {}

File File::CreateAnonymous(const Folder&) {
    return {};
}

PlaceResult File::LinkAs(const Folder&, const fs::path&) {
    return PlaceResult::Failed; // CreateAnonymous never makes one here
}

File File::CreateAnonymous(const fs::path&) {
    // Windows cannot give a name to a file made without one: the caller
    // falls back to a named temporary file.
    return {};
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
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(m_handle, static_cast<char*>(data) + done, chunk, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::optional<FileStamp> File::Stamp() const {
    return StampOfHandle(m_handle);
}

bool File::Seek(std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN) != 0;
}

bool File::Write(const void* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(m_handle, static_cast<const char*>(data) + done, chunk, &put, nullptr) ||
            put == 0)
            return false;
        done += put;
    }
    return true;
}

bool File::WriteBoth(const void* first, std::size_t firstSize, const void* second,
                     std::size_t secondSize) {
    return Write(first, firstSize) && Write(second, secondSize);
}

PlaceResult File::LinkAs(const fs::path&) {
    return PlaceResult::Failed; // CreateAnonymous never makes one here
}

ModeResult File::TakeModeAndOwner(const FileStamp&) {
    // Nothing to keep: a new file takes its access rights from its folder,
    // like the file it replaces, and a read-only target is never replaced.
    return ModeResult::Taken;
}

bool File::Sync() {
    return FlushFileBuffers(m_handle) != 0;
}

bool File::Close() {
    if (m_handle == nullptr)
        return true;
    return CloseHandle(std::exchange(m_handle, nullptr)) != 0;
}

bool File::IsSameFile(const fs::path& path) const {
    HANDLE other = CreateFileW(SystemName(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

std::optional<FileStamp> StampOf(const fs::path& path, bool& missing) {
    // No access asked: this looks at any file, in use or not, devices
    // included (which are then not regular).
    const HANDLE h = CreateFileW(SystemName(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        missing = IsMissing(GetLastError());
        return std::nullopt;
    }
    missing = false;
    auto stamp = StampOfHandle(h);
    CloseHandle(h);
    if (stamp && IsReservedName(path))
        stamp->isRegular = false;
    return stamp;
}

bool CanOpenForWriting(const fs::path& path) {
    if (IsReservedName(path))
        return false;
    // Refused outright: an administrator (or Wine run as root) could open it.
    const DWORD attributes = GetFileAttributesW(SystemName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    HANDLE h = CreateFileW(SystemName(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool disk = IsDisk(h);
    CloseHandle(h);
    return disk;
}

bool MoveIntoPlace(const fs::path& from, const fs::path& to) {
    // Never onto a device, whatever the caller checked before.
    if (IsReservedName(to))
        return false;
    return MoveFileExW(SystemName(from).c_str(), SystemName(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

PlaceResult MoveToFreeName(const fs::path& from, const fs::path& to) {
    if (IsReservedName(to))
        return PlaceResult::Failed;
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (MoveFileExW(SystemName(from).c_str(), SystemName(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return PlaceResult::Done;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? PlaceResult::NameTaken
                                                                       : PlaceResult::Failed;
}

RemoveResult RemoveIfUnchanged(const fs::path& path, const FileStamp& expected) {
    // Opened for deletion with nobody else allowed to write meanwhile; the
    // file checked through this handle is the one its deletion removes.
    const HANDLE h = OnlyDisk(CreateFileW(SystemName(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h == nullptr)
        return RemoveResult::Failed;
    const auto stamp = StampOfHandle(h);
    RemoveResult result = RemoveResult::Changed;
    if (stamp && expected.IsUnchanged(*stamp)) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        result =
            SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition)
                ? RemoveResult::Removed
                : RemoveResult::Failed;
    }
    // The file goes when this last handle closes.
    CloseHandle(h);
    return result;
}

bool SyncFile(const fs::path& path) {
    // FlushFileBuffers needs a handle that may write.
    HANDLE h = CreateFileW(SystemName(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool synced = FlushFileBuffers(h) != 0;
    CloseHandle(h);
    return synced;
}

void SyncFolder(const fs::path&) {
    // NTFS makes the rename durable with MOVEFILE_WRITE_THROUGH.
}

namespace {

HANDLE StandardHandle(StandardStream stream) {
    switch (stream) {
    case StandardStream::Input:
        return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output:
        return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error:
        return GetStdHandle(STD_ERROR_HANDLE);
    }
    return INVALID_HANDLE_VALUE;
}

UINT g_previousOutputCodePage = 0;

void RestoreConsoleCodePage() {
    SetConsoleOutputCP(g_previousOutputCodePage);
}

} // namespace

bool IsTerminal(StandardStream stream) {
    // Only a console has a console mode: the NUL device, files and pipes
    // have none (the C runtime's _isatty counts every character device).
    DWORD mode = 0;
    const HANDLE h = StandardHandle(stream);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

void SetConsoleToUtf8() {
    if (g_previousOutputCodePage != 0)
        return;
    g_previousOutputCodePage = GetConsoleOutputCP();
    if (g_previousOutputCodePage == 0 || g_previousOutputCodePage == CP_UTF8 ||
        !SetConsoleOutputCP(CP_UTF8))
        return;
    // The code page belongs to the console, which outlives the program.
    std::atexit(RestoreConsoleCodePage);
}

// Read by the console's control handler, on its own thread. Longer names
// than a slot holds are not registered.
namespace {

TemporaryRegistry<wchar_t, 1024, kMaxNamedTemporaryFiles> g_temporaries;

BOOL WINAPI RemoveTemporaries(DWORD) {
    g_temporaries.RemoveAll([](const wchar_t* path) { DeleteFileW(path); });
    return FALSE; // on to the default handler, which ends the process
}

} // namespace

TemporaryFileToken RegisterTemporaryFile(const fs::path& path) {
    return g_temporaries.Register(SystemName(path));
}

void ForgetTemporaryFile(TemporaryFileToken token) {
    g_temporaries.Forget(token);
}

void InstallTemporaryFileCleanup() {
    // Ctrl+C, Ctrl+Break, the console closed, logoff and shutdown.
    SetConsoleCtrlHandler(RemoveTemporaries, TRUE);
}
