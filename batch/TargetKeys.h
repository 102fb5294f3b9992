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

// Whether the file system holding `folder` ignores case in names, asked
// inside the folder (or, for one not made yet, the nearest folder above it
// that exists), so that a folder at the root of a mounted file system is
// asked about its own: a name listed there is looked up with the case of its
// letters swapped; in a folder without such a name, a hidden file is made for
// the question and removed. Where neither can be done, the folder's own name
// is looked up in its parent; where nothing can be looked up, the platform's
// usual rule (Windows and macOS ignore case).
bool FolderIgnoresCase(const std::filesystem::path& folder);

// Splits items, each touching a few paths, into chains that are safe to run
// side by side: items that share a path land in one chain, in their order, so
// running each chain in order gives what one run over all items in order
// gives. Chains are listed by their first item.
std::vector<std::vector<std::size_t>>
ChainByPaths(const std::vector<std::vector<TargetKeys::Key>>& pathsOfItem);

} // namespace batch
