#include "TargetKeys.h"

#include <algorithm>
#include <numeric>
#include <system_error>

namespace fs = std::filesystem;

namespace batch {

namespace {

using Char = fs::path::value_type;

Char FoldAscii(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

fs::path::string_type SwapAsciiCase(const fs::path::string_type& name) {
    fs::path::string_type swapped = name;
    for (Char& c : swapped) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<Char>(c - 'A' + 'a');
        else if (c >= 'a' && c <= 'z')
            c = static_cast<Char>(c - 'a' + 'A');
    }
    return swapped;
}

constexpr bool kPlatformIgnoresCase =
#if defined(_WIN32) || defined(__APPLE__)
    true;
#else
    false;
#endif

} // namespace

bool FolderIgnoresCase(const fs::path& folder) {
    std::error_code ec;
    fs::path at = fs::absolute(folder, ec).lexically_normal();
    if (ec)
        return kPlatformIgnoresCase;
    for (; at.has_relative_path(); at = at.parent_path()) {
        const fs::path::string_type name = at.filename().native();
        const fs::path::string_type swapped = SwapAsciiCase(name);
        if (name.empty() || swapped == name || !fs::exists(at, ec))
            continue;
        // The folder exists; its other spelling names it too only where case
        // does not matter.
        const bool same = fs::equivalent(at, at.parent_path() / swapped, ec);
        return same && !ec;
    }
    return kPlatformIgnoresCase;
}

TargetKeys::TargetKeys(CaseProbe caseInsensitive) : m_probe(std::move(caseInsensitive)) {
    if (!m_probe)
        m_probe = FolderIgnoresCase;
    std::error_code ec;
    m_currentFolder = fs::current_path(ec);
}

TargetKeys::Key TargetKeys::operator()(const fs::path& path) {
    const fs::path full = (path.is_absolute() ? path : m_currentFolder / path).lexically_normal();
    const fs::path folder = full.parent_path();
    auto it = m_folders.find(folder.native());
    if (it == m_folders.end()) {
        // One look at the disk per folder: where it is and how it compares.
        std::error_code ec;
        fs::path resolved = fs::weakly_canonical(folder, ec);
        if (ec)
            resolved = folder;
        const bool ignoresCase = m_probe(resolved);
        Key key = resolved.native();
        if (ignoresCase)
            std::transform(key.begin(), key.end(), key.begin(), FoldAscii);
        it = m_folders.emplace(folder.native(), std::pair{std::move(key), ignoresCase}).first;
    }
    Key name = full.filename().native();
    if (it->second.second)
        std::transform(name.begin(), name.end(), name.begin(), FoldAscii);
    return (fs::path(it->second.first) / name).native();
}

std::vector<std::vector<std::size_t>>
ChainByPaths(const std::vector<std::vector<TargetKeys::Key>>& pathsOfItem) {
    // Union-find over the items, joined through the paths they touch.
    const std::size_t count = pathsOfItem.size();
    std::vector<std::size_t> parent(count);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    auto root = [&](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    std::map<TargetKeys::Key, std::size_t> owner;
    for (std::size_t i = 0; i < count; ++i) {
        for (const TargetKeys::Key& key : pathsOfItem[i]) {
            const auto [it, isNew] = owner.emplace(key, i);
            if (!isNew) {
                // The smaller index stays the root, so chains sort by first item.
                const std::size_t a = root(it->second), b = root(i);
                parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }

    std::vector<std::vector<std::size_t>> chains;
    std::vector<std::size_t> chainOfRoot(count, count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t r = root(i);
        if (chainOfRoot[r] == count) {
            chainOfRoot[r] = chains.size();
            chains.emplace_back();
        }
        chains[chainOfRoot[r]].push_back(i);
    }
    return chains;
}

} // namespace batch
