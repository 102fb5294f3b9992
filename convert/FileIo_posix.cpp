#include "FileIo.h"

#include "TemporaryRegistry.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <utility>

namespace {

FileStamp ToStamp(const struct stat& st) {
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    s.modifiedNs = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    s.owner = static_cast<std::uint32_t>(st.st_uid);
    s.group = static_cast<std::uint32_t>(st.st_gid);
    s.isRegular = S_ISREG(st.st_mode);
    return s;
}

const char* FolderName(const std::filesystem::path& folder) {
    return folder.empty() ? "." : folder.c_str();
}

} // namespace

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

Folder Folder::Open(const std::filesystem::path& path) {
    Folder f;
    f.m_path = path;
    f.m_fd = ::open(FolderName(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return f;
}

bool Folder::IsOpen() const {
    return m_fd >= 0;
}

void Folder::Close() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_position = other.m_position;
        m_openedAs = other.m_openedAs;
    }
    return *this;
}

File File::OpenForReading(const std::filesystem::path& path) {
    File f;
    // O_NONBLOCK so that opening a fifo without a writer does not hang; the
    // file type is checked before anything is read, and on a regular file
    // the flag changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return f;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return f;
    }
    f.m_fd = fd;
    f.m_openedAs = ToStamp(st);
    return f;
}

File File::CreateNew(const std::filesystem::path& path) {
    File f;
    f.m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    return f;
}

File File::CreateAnonymous(const std::filesystem::path& folder) {
    File f;
#ifdef O_TMPFILE
    f.m_fd = ::open(FolderName(folder), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
    (void)folder;
#endif
    return f;
}

File File::CreateAnonymous(const Folder& folder) {
    File f;
#ifdef O_TMPFILE
    if (folder.IsOpen())
        f.m_fd = ::openat(folder.m_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
    (void)folder;
#endif
    return f;
}

bool File::IsOpen() const {
    return m_fd >= 0;
}

std::optional<std::uint64_t> File::Size() const {
    const auto stamp = Stamp();
    if (!stamp)
        return std::nullopt;
    return stamp->size;
}

std::optional<FileStamp> File::Stamp() const {
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return std::nullopt;
    return ToStamp(st);
}

std::optional<std::size_t> File::Read(void* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(m_fd, static_cast<char*>(data) + done, size - done,
                                    static_cast<off_t>(m_position + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    m_position += done;
    return done;
}

bool File::Seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    m_position = offset;
    return true;
}

bool File::Write(const void* data, std::size_t size) {
    return WriteBoth(data, size, nullptr, 0);
}

bool File::WriteBoth(const void* first, std::size_t firstSize, const void* second,
                     std::size_t secondSize) {
    iovec parts[2] = {{const_cast<void*>(first), firstSize},
                      {const_cast<void*>(second), secondSize}};
    iovec* next = parts;
    int count = secondSize != 0 ? 2 : 1;
    while (count > 0) {
        if (next->iov_len == 0) {
            ++next, --count;
            continue;
        }
        const ssize_t put = ::writev(m_fd, next, count);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (put == 0)
            return false;
        // A short write: go on from where it stopped.
        auto left = static_cast<std::size_t>(put);
        while (count > 0 && left >= next->iov_len) {
            left -= next->iov_len;
            ++next, --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + left;
            next->iov_len -= left;
        }
    }
    return true;
}

bool File::Sync() {
    return ::fsync(m_fd) == 0;
}

bool File::Close() {
    if (m_fd < 0)
        return true;
    // On Linux the descriptor is gone even when close reports an error, so it
    // is never retried.
    return ::close(std::exchange(m_fd, -1)) == 0;
}

bool File::IsSameFile(const std::filesystem::path& path) const {
    struct stat mine, other;
    return ::fstat(m_fd, &mine) == 0 && ::stat(path.c_str(), &other) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

namespace {

// Links the file without a name open as `fd` to `name` in the folder `at`
// (or relative to the working folder), never replacing a file there.
PlaceResult LinkOpenFile(int fd, int at, const char* name) {
    // Through /proc, which needs no privilege; AT_EMPTY_PATH is the way
    // without /proc but needs CAP_DAC_READ_SEARCH.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, at, name, AT_SYMLINK_FOLLOW) == 0)
        return PlaceResult::Done;
    if (errno == EEXIST)
        return PlaceResult::NameTaken;
#ifdef AT_EMPTY_PATH
    if (errno == ENOENT && ::linkat(fd, "", at, name, AT_EMPTY_PATH) == 0)
        return PlaceResult::Done;
    if (errno == EEXIST)
        return PlaceResult::NameTaken;
#endif
    return PlaceResult::Failed;
}

} // namespace

PlaceResult File::LinkAs(const std::filesystem::path& path) {
    return LinkOpenFile(m_fd, AT_FDCWD, path.c_str());
}

PlaceResult File::LinkAs(const Folder& folder, const std::filesystem::path& name) {
    if (!folder.IsOpen())
        return LinkAs(folder.Path() / name);
    return LinkOpenFile(m_fd, folder.m_fd, name.c_str());
}

ModeResult File::TakeModeAndOwner(const FileStamp& model) {
    // The owner first: a change of owner may clear set-user-ID bits. Whoever
    // may not give the file away may still be in the model's group.
    if (::fchown(m_fd, model.owner, model.group) != 0)
        (void)::fchown(m_fd, static_cast<uid_t>(-1), model.group);
    if (::fchmod(m_fd, static_cast<mode_t>(model.mode)) == 0)
        return ModeResult::Taken;
    // A file system that holds no modes (FAT) refuses them for a file this
    // process owns; its files have what its mount gives them.
    return errno == EPERM || errno == EOPNOTSUPP ? ModeResult::NotHeld : ModeResult::Failed;
}

std::optional<FileStamp> StampOf(const std::filesystem::path& path, bool& missing) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        missing = errno == ENOENT;
        return std::nullopt;
    }
    missing = false;
    return ToStamp(st);
}

bool CanOpenForWriting(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

PlaceResult MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return PlaceResult::Done;
    if (errno == EEXIST)
        return PlaceResult::NameTaken;
    if (errno != EINVAL && errno != ENOSYS)
        return PlaceResult::Failed;
#endif
    // File systems without the flag: a link fails when the name is taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return PlaceResult::Done;
    }
    if (errno == EEXIST)
        return PlaceResult::NameTaken;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return PlaceResult::Failed;
    // Nor hard links (FAT through FUSE, say): the name is looked at, then
    // taken by a rename. A file that a second writer puts there between the
    // two is replaced; nothing better is offered by such a file system.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0)
        return PlaceResult::NameTaken;
    if (errno != ENOENT)
        return PlaceResult::Failed;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return PlaceResult::Failed;
    NoteFileSystemLimits({.lookThenRename = true, .folder = to.parent_path()});
    return PlaceResult::Done;
}

namespace {

// Sources under their removing name, each as "hidden\0original", so that
// the signal handlers can put them back.
TemporaryRegistry<char, 2 * PATH_MAX, kMaxNamedTemporaryFiles> g_removing;

// Puts a source back from its removing name, never over a file that took
// its name meanwhile; async-signal-safe.
void PutBack(const char* hidden, const char* original) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, hidden, AT_FDCWD, original, RENAME_NOREPLACE) == 0)
        return;
#endif
    // File systems without the flag.
    if (::link(hidden, original) == 0) {
        ::unlink(hidden);
        return;
    }
    struct stat a, b;
    if (errno == EEXIST) {
        // The name is the source's own already (a move cut short between
        // its link and its unlink): the hidden name is a second one.
        if (::lstat(hidden, &a) == 0 && ::lstat(original, &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino)
            ::unlink(hidden);
    } else if ((errno == EPERM || errno == EOPNOTSUPP) && ::lstat(original, &b) != 0 &&
               errno == ENOENT) {
        // Nor hard links: a rename once the name is seen free.
        ::rename(hidden, original);
    }
}

RemoveResult RemoveByHiddenName(const std::filesystem::path& path, const FileStamp& expected,
                                const std::filesystem::path& hidden) {
    if (MoveToFreeName(path, hidden) != PlaceResult::Done)
        return RemoveResult::Failed;
    struct stat st;
    const bool unchanged = ::stat(hidden.c_str(), &st) == 0 && expected.IsUnchanged(ToStamp(st));
    if (unchanged && ::unlink(hidden.c_str()) == 0)
        return RemoveResult::Removed;
    // Not the file read, or it cannot be deleted: back to its name. Where a
    // file took that name meanwhile, it stays under the hidden one, which
    // says what it is.
    PutBack(hidden.c_str(), path.c_str());
    return unchanged ? RemoveResult::Failed : RemoveResult::Changed;
}

} // namespace

RemoveResult RemoveIfUnchanged(const std::filesystem::path& path, const FileStamp& expected) {
    // The file is first moved to a hidden name of its own, then checked
    // there: what is checked is then what is removed, whatever happens to
    // `path` meanwhile. A file that is not the expected one, or that cannot
    // be deleted, goes back. A signal meanwhile puts it back too, before
    // the process ends.
    const std::filesystem::path hidden = RemovingName(path);
    std::string both = hidden.native();
    both += '\0';
    both += path.native();
    const TemporaryFileToken token = g_removing.Register(both);
    const RemoveResult result = RemoveByHiddenName(path, expected, hidden);
    g_removing.Forget(token);
    return result;
}

bool SyncFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(FolderName(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool IsTerminal(StandardStream stream) {
    const int fd = stream == StandardStream::Input ? 0 : stream == StandardStream::Output ? 1 : 2;
    return ::isatty(fd) != 0;
}

namespace {

TemporaryRegistry<char, PATH_MAX, kMaxNamedTemporaryFiles> g_temporaries;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void RemoveTemporariesAndDie(int signal) {
    // Only async-signal-safe calls from here on.
    g_temporaries.RemoveAll([](const char* path) { ::unlink(path); });
    g_removing.RemoveAll([](const char* both) { PutBack(both, both + ::strlen(both) + 1); });
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // Blocked while this handler runs; delivered, with its default effect,
    // as soon as it returns.
    ::raise(signal);
}

} // namespace

TemporaryFileToken RegisterTemporaryFile(const std::filesystem::path& path) {
    return g_temporaries.Register(path.native());
}

void ForgetTemporaryFile(TemporaryFileToken token) {
    g_temporaries.Forget(token);
}

void InstallTemporaryFileCleanup() {
    for (const int signal : kCleanupSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        for (const int other : kCleanupSignals)
            sigaddset(&action.sa_mask, other);
        ::sigaction(signal, &action, nullptr);
    }
}

void SetConsoleToUtf8() {}
