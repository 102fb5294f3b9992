#pragma once

// A run's entries, kept compactly enough for a library of a million files:
// every folder spelling is stored once, the names beside it in one arena, and
// an entry is a few integers. A std::filesystem::path is made only when a
// caller asks for one (to open, create or show a file).

#include "BatchEngine.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace batch {

class EntryList {
public:
    using Char = std::filesystem::path::value_type;
    using Native = std::filesystem::path::string_type;
    using NativeView = std::basic_string_view<Char>;
    using FolderId = std::uint32_t;
    // No folder: an entry's target is its proposed default (beside the source).
    static constexpr FolderId kNoFolder = 0xFFFFFFFFu;

    EntryList() = default;
    // Moved, never copied: the folder table points into its own map, whose
    // nodes a move keeps and a copy would not.
    EntryList(EntryList&&) noexcept = default;
    EntryList& operator=(EntryList&&) noexcept = default;
    EntryList(const EntryList&) = delete;
    EntryList& operator=(const EntryList&) = delete;

    // The folder spelled exactly `spelling`, which is everything of a path
    // before its file name (its trailing separator included, or empty for a
    // name on its own); one id per spelling.
    FolderId Folder(NativeView spelling);
    NativeView FolderSpelling(FolderId folder) const;
    std::size_t FolderCount() const { return m_folders.size(); }

    // Adds the entry for `source`; an empty `target` proposes the default
    // (TargetName(source)). Returns its index.
    std::size_t Add(const std::filesystem::path& source, const std::filesystem::path& target = {});
    // Adds the entry for `folder` + `name`; its target is `targetFolder` +
    // TargetName(name), or the default for kNoFolder.
    std::size_t Add(FolderId folder, NativeView name, FolderId targetFolder = kNoFolder);
    // Adds `entry`'s source, target, refusal and status.
    std::size_t Add(const Entry& entry);
    // The entry fails with `message` at its turn, and nothing is converted.
    void Refuse(std::size_t index, std::string message);
    void Reserve(std::size_t entries, std::size_t nameChars = 0);

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }

    // The source, exactly as it was given.
    std::filesystem::path Source(std::size_t index) const;
    FolderId SourceFolder(std::size_t index) const { return m_rows[index].folder; }
    NativeView SourceName(std::size_t index) const;
    // The proposed target: the one given, or TargetName(source); and its
    // spelling, without a path made for it.
    std::filesystem::path Target(std::size_t index) const;
    Native TargetSpelling(std::size_t index) const;
    // The folder the proposed target is in, as an id (kNoFolder: the
    // source's own folder, with the default name); its name.
    FolderId TargetFolder(std::size_t index) const;
    Native TargetFileName(std::size_t index) const;
    // The entry as an Entry of its own (source, target, refusal and status),
    // made for the caller.
    Entry MakeEntry(std::size_t index) const;
    // Why the entry is refused; null when it is not.
    const std::string* Refusal(std::size_t index) const;

    // What became of the entry in the last run that reached it.
    EntryStatus Status(std::size_t index) const { return m_rows[index].status; }
    void SetStatus(std::size_t index, EntryStatus status) { m_rows[index].status = status; }

private:
    enum class TargetKind : std::uint8_t {
        Default,  // TargetName(source), beside it
        InFolder, // targetFolder + TargetName(name)
        OwnName,  // targetFolder + the name stored at targetAt
    };
    struct Row {
        std::uint64_t nameAt;   // in m_names
        std::uint64_t targetAt; // in m_names, for OwnName
        FolderId folder;
        FolderId targetFolder;
        std::uint32_t nameLength;
        std::uint32_t targetLength;
        TargetKind target;
        EntryStatus status;
    };
    struct FolderHash {
        using is_transparent = void;
        std::size_t operator()(NativeView text) const { return std::hash<NativeView>{}(text); }
    };
    struct FolderEqual {
        using is_transparent = void;
        bool operator()(NativeView a, NativeView b) const { return a == b; }
    };

    static NativeView FolderPart(const Native& path, NativeView name);
    std::uint64_t Store(NativeView text);
    NativeView Stored(std::uint64_t at, std::uint32_t length) const;

    std::vector<Row> m_rows;
    Native m_names; // every name, one after the other
    // Folder spellings: the map owns them; m_folders points at its keys,
    // which do not move.
    std::unordered_map<Native, FolderId, FolderHash, FolderEqual> m_folderIds;
    std::vector<const Native*> m_folders;
    std::unordered_map<std::size_t, std::string> m_refusals; // few
};

} // namespace batch
