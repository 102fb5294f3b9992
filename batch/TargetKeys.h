#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace batch {

// Spellings of paths under which two paths naming the same file compare
// equal: the folder made absolute and normalised (links in it resolved as far
// as it exists), the name as it is, or folded to lower case (ASCII letters)
// where the folder's file system ignores case.
class TargetKeys {
public:
    using Key = std::filesystem::path::string_type;
    using CaseProbe = std::function<bool(const std::filesystem::path& folder)>;

    // `caseInsensitive` tells whether names in a folder ignore case; empty
    // asks the file system (FolderIgnoresCase).
    explicit TargetKeys(CaseProbe caseInsensitive = {});

    Key operator()(const std::filesystem::path& path);

private:
    CaseProbe m_probe;
    std::filesystem::path m_currentFolder;
    std::map<std::filesystem::path::string_type, std::pair<Key, bool>, std::less<>> m_folders;
};

// Whether the file system holding `folder` ignores case in names: decided by
// looking up the folder (or the nearest folder above it whose name has
// letters) under its name with the case of its letters swapped. Where nothing
// can be looked up, the platform's usual rule (Windows and macOS ignore case).
bool FolderIgnoresCase(const std::filesystem::path& folder);

// Splits items, each touching a few paths, into chains that are safe to run
// side by side: items that share a path land in one chain, in their order, so
// running each chain in order gives what one run over all items in order
// gives. Chains are listed by their first item.
std::vector<std::vector<std::size_t>>
ChainByPaths(const std::vector<std::vector<TargetKeys::Key>>& pathsOfItem);

} // namespace batch
