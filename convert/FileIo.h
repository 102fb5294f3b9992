#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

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
    // are refused without blocking.
    static File OpenForReading(const std::filesystem::path& path);
    // Creates a new file for writing; fails when the name is taken.
    static File CreateNew(const std::filesystem::path& path);

    bool IsOpen() const;
    std::optional<std::uint64_t> Size() const;
    // Reads until `size` bytes are in or the file ends; returns the count, or
    // nothing on a read error.
    std::optional<std::size_t> Read(void* data, std::size_t size);
    bool Seek(std::uint64_t offset);
    // Writes all of `size` bytes or fails.
    bool Write(const void* data, std::size_t size);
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
#endif
};

// Whether an existing file could be opened for writing; touches nothing.
bool CanOpenForWriting(const std::filesystem::path& path);
// Moves `from` over `to` in one step, replacing a file of that name.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes a rename in `folder` durable where the platform allows it.
void SyncFolder(const std::filesystem::path& folder);

enum class StandardStream { Input, Output, Error };

// Whether a standard stream of this process is an interactive terminal.
bool IsTerminal(StandardStream stream);
// Makes a console show the UTF-8 this program prints as text until it exits
// (Windows consoles take the ANSI code page otherwise); terminals elsewhere
// take UTF-8 as it comes.
void SetConsoleToUtf8();
