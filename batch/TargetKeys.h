#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace batch {

// Spellings of paths under which two paths naming the same file compare
// equal: the folder made absolute and normalised (links in it resolved as far
// as it exists), the name as it is, or folded to lower case (ASCII letters)
// where the folder's file system ignores case.
//
// A key is its folder's key (a number for each distinct folder key and case
// rule met) and the name in it, so that many keys can be kept and compared
// without a string of their own.
class TargetKeys {
public:
    using Key = std::filesystem::path::string_type;
    using KeyView = std::basic_string_view<std::filesystem::path::value_type>;
    using CaseProbe = std::function<bool(const std::filesystem::path& folder)>;
    using FolderId = std::uint32_t;

    // `caseInsensitive` tells whether names in a folder ignore case; empty
    // asks the file system (FolderIgnoresCase).
    explicit TargetKeys(CaseProbe caseInsensitive = {});

    Key operator()(const std::filesystem::path& path);

    // A path's key as its folder and its name (as spelled, not folded).
    struct Located {
        FolderId folder;
        Key name;
    };
    Located Locate(KeyView spelled);
    // The folder of every path spelled `folder` followed by a plain name
    // (IsPlainName): Locate(folder + name) is {FolderOf(folder), name}.
    FolderId FolderOf(KeyView folder);
    // A folder's key, ending in a separator, and whether names in it are
    // compared with ASCII letters folded to lower case.
    const Key& FolderKey(FolderId folder) const { return *m_folderKeys[folder].first; }
    bool IgnoresCase(FolderId folder) const { return m_folderKeys[folder].second; }
    // Whether two names in `folder` name one file.
    bool SameName(FolderId folder, KeyView a, KeyView b) const;
    // A hash of the key of `name` in `folder`: equal for names SameName
    // takes for one.
    std::uint64_t Hash(FolderId folder, KeyView name) const;
    // A name that no step of working out a key changes: not empty, ".",
    // "..", and without a separator.
    static bool IsPlainName(KeyView name);

private:
    struct KeyAndCaseHash {
        std::size_t operator()(const std::pair<Key, bool>& k) const {
            return std::hash<Key>{}(k.first) ^ static_cast<std::size_t>(k.second);
        }
    };

    CaseProbe m_probe;
    std::filesystem::path m_currentFolder;
    // The folder as spelled in a path made absolute, with its folder id.
    std::map<Key, FolderId, std::less<>> m_folders;
    // Each distinct folder key and case rule once, with its id.
    std::unordered_map<std::pair<Key, bool>, FolderId, KeyAndCaseHash> m_folderIds;
    std::vector<std::pair<const Key*, bool>> m_folderKeys; // by id; the map's keys stay put
};

// For tests: every hash Hash gives afterwards is passed through `hook`
// (nullptr: none), so that keys can be made to collide.
using KeyHashHook = std::uint64_t (*)(std::uint64_t hash);
void SetKeyHashHookForTesting(KeyHashHook hook);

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

// The same over paths numbered 0 to pathCount - 1: item i touches
// paths[starts[i]] to paths[starts[i + 1] - 1]. The chains come as one list
// of items, chain after chain; chain c is items[chainStarts[c]] to
// items[chainStarts[c + 1] - 1].
struct Chains {
    std::vector<std::uint32_t> items;
    std::vector<std::uint32_t> chainStarts;
    std::size_t size() const { return chainStarts.empty() ? 0 : chainStarts.size() - 1; }
};
Chains ChainByPathIds(const std::vector<std::uint32_t>& paths,
                      const std::vector<std::uint32_t>& starts, std::size_t pathCount);

} // namespace batch
