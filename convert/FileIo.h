#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

// What a file is at one moment: which file (device and number), how long and
// when its data last changed; and the mode and owner a file replacing it
// keeps. Each platform fills what it has.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0; // last change of the data, in ns since the epoch
    std::uint32_t mode = 0;      // permission bits (POSIX)
    std::uint32_t owner = 0;     // user and group (POSIX)
    std::uint32_t group = 0;
    bool isRegular = false;

    bool IsSameFile(const FileStamp& other) const {
        return device == other.device && inode == other.inode;
    }
    // The same file with, as far as the system tells, the same bytes.
    bool IsUnchanged(const FileStamp& other) const {
        return IsSameFile(other) && size == other.size && modifiedNs == other.modifiedNs;
    }
};

// How putting a finished file at a name went.
enum class PlaceResult { Done, NameTaken, Failed };

// How giving a new file the mode and owner of the file it replaces went.
enum class ModeResult {
    Taken,
    NotHeld, // the file system holds no modes (FAT): the mount gives them
    Failed,
};

// What a file system refused that this layer did without, as a thread met
// it: with neither a rename that keeps an existing file nor hard links, a
// name was looked at and then renamed onto (which a second writer may race);
// with no modes, a replaced file's mode and owner were not kept.
struct FileSystemLimits {
    bool lookThenRename = false;
    bool noModes = false;
    std::filesystem::path folder{}; // where the first of them was met

    bool Any() const { return lookThenRename || noModes; }
    // Adds `other`'s; the folder stays the first one met.
    void Add(const FileSystemLimits& other);
};
// Notes a limit met in `limits.folder` on the calling thread.
void NoteFileSystemLimits(const FileSystemLimits& limits);
// The limits the calling thread met since it last asked; clears them.
FileSystemLimits TakeFileSystemLimits();

// A folder held open, so that files made and named in it do not have its
// path looked up each time. Where the platform has no such handle, or the
// folder could not be opened, it is not open and only its path is kept. It
// stays the folder it was when opened, even if that is renamed meanwhile.
class Folder {
public:
    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    ~Folder();

    static Folder Open(const std::filesystem::path& path);
    bool IsOpen() const;
    const std::filesystem::path& Path() const { return m_path; }

private:
    friend class File;
    void Close();
#ifndef _WIN32
    int m_fd = -1;
#endif
    std::filesystem::path m_path;
};

// The program's one layer over the platform's file calls. Everything else
// goes through std::filesystem or this class.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // Opens an existing regular file for reading. Folders, pipes and devices
    // are refused without blocking. What the file was when opened is kept
    // (OpenedAs).
    static File OpenForReading(const std::filesystem::path& path);
    // Creates a new file for writing; fails when the name is taken.
    static File CreateNew(const std::filesystem::path& path);
    // Creates a file without a name in `folder`, for writing; it vanishes
    // when closed, even if the process is killed, unless LinkAs named it.
    // Not open where the platform or the file system has no such files.
    static File CreateAnonymous(const std::filesystem::path& folder);
    // The same in a folder held open.
    static File CreateAnonymous(const Folder& folder);

    bool IsOpen() const;
    std::optional<std::uint64_t> Size() const;
    // The file as OpenForReading found it.
    const FileStamp& OpenedAs() const { return m_openedAs; }
    // The file as it is now.
    std::optional<FileStamp> Stamp() const;
    // Reads until `size` bytes are in or the file ends; returns the count, or
    // nothing on a read error.
    std::optional<std::size_t> Read(void* data, std::size_t size);
    bool Seek(std::uint64_t offset);
    // Writes all of `size` bytes or fails.
    bool Write(const void* data, std::size_t size);
    // Writes `first`, then `second`, in one call where the platform can.
    bool WriteBoth(const void* first, std::size_t firstSize, const void* second,
                   std::size_t secondSize);
    // Gives a file made by CreateAnonymous the name `path`, never replacing a
    // file that has it.
    PlaceResult LinkAs(const std::filesystem::path& path);
    // The same for the name `name` in a folder held open.
    PlaceResult LinkAs(const Folder& folder, const std::filesystem::path& name);
    // Gives this new file the permissions of `model`, and its owner and group
    // where the process may.
    ModeResult TakeModeAndOwner(const FileStamp& model);
    // Flushes the file's data to the disk.
    bool Sync();
    // Closes the file; false when the platform reports a failure on close.
    bool Close();
    // Whether `path` names this very file (through any spelling or link).
    bool IsSameFile(const std::filesystem::path& path) const;

private:
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
    std::uint64_t m_position = 0; // where Read goes on; reads are positioned, not seeks
#endif
    FileStamp m_openedAs;
};

// What `path` names now (through links); nothing when it cannot be looked up,
// with `missing` telling whether that is because nothing has that name.
std::optional<FileStamp> StampOf(const std::filesystem::path& path, bool& missing);

// Whether an existing file could be opened for writing; touches nothing.
bool CanOpenForWriting(const std::filesystem::path& path);
// Moves `from` over `to` in one step, replacing a file of that name.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves `from` to `to` only if no file has that name, in one step where the
// file system allows it (otherwise a link and an unlink; where it has no hard
// links either, a look at the name and a rename, which a second writer may
// race, and which is noted: NoteFileSystemLimits).
PlaceResult MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to);

enum class RemoveResult { Removed, Changed, Failed };
// Removes `path` only if it still is the file `expected` describes, unchanged;
// the check and the removal are as close to one step as the platform allows.
// A file that is not removed keeps its name; where it cannot get it back (a
// file took it meanwhile), it stays under its RemovingName.
RemoveResult RemoveIfUnchanged(const std::filesystem::path& path, const FileStamp& expected);

// A hidden name in `folder` for a file being written: ".orvik-XXXXXXXX.tmp",
// random, short and fixed in length so that any valid target name leaves room.
std::filesystem::path TemporaryName(const std::filesystem::path& folder);

// The hidden name a source takes, beside itself, for the instant between its
// check and its deletion: ".orvik-NAME.XXXXXXXX.removing", NAME cut to fit a
// file name where it is long, so that a person who finds it left there (the
// process killed, the disk failing) knows what it is.
std::filesystem::path RemovingName(const std::filesystem::path& path);
// For a file name made by RemovingName: the source's name it holds (perhaps
// cut); nothing for any other name.
std::optional<std::filesystem::path> RemovedSourceName(const std::filesystem::path& name);

// Named temporary files are registered while they exist so that
// InstallTemporaryFileCleanup's handlers can remove them. Safe from any thread.
// The handlers know of this many at once: a program keeps the threads that
// write files below it (each holds one such file at a time, and one source
// under its removing name).
inline constexpr std::size_t kMaxNamedTemporaryFiles = 72;
using TemporaryFileToken = int;
TemporaryFileToken RegisterTemporaryFile(const std::filesystem::path& path);
void ForgetTemporaryFile(TemporaryFileToken token);
// On an interrupt, termination, hang-up or broken pipe, removes the
// registered temporary files, then ends the process as the signal would
// have. Signals the process ignores stay ignored. Call once, early in main.
void InstallTemporaryFileCleanup();
// Flushes the data of the file at `path` to the disk.
bool SyncFile(const std::filesystem::path& path);
// Makes a rename in `folder` durable where the platform allows it.
void SyncFolder(const std::filesystem::path& folder);

enum class StandardStream { Input, Output, Error };

// Whether a standard stream of this process is an interactive terminal.
bool IsTerminal(StandardStream stream);
// Makes a console show the UTF-8 this program prints as text until it exits
// (Windows consoles take the ANSI code page otherwise); terminals elsewhere
// take UTF-8 as it comes.
void SetConsoleToUtf8();
