#include "TargetKeys.h"

#include "FileIo.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>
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

#ifdef _WIN32
constexpr const Char* kSeparators = L"\\/";
#else
constexpr const Char* kSeparators = "/";
#endif

// What lexically_normal would change in `path` (absolute): nothing; only
// "." and empty components or a separator at the end, which it may drop
// safely; or a "..", which it must not take away lexically: "link/.." is the
// folder above the link's target, not the folder holding the link.
enum class Dots { None, Harmless, Parent };

Dots FindDots(const fs::path::string_type& path) {
#ifdef _WIN32
    // Two separators and drive letters: leave it to the library, with a ".."
    // resolved against the file system.
    return path.find(L"..") != fs::path::string_type::npos ? Dots::Parent : Dots::Harmless;
#else
    Dots found = Dots::None;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == fs::path::string_type::npos)
            end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (part == "..")
            return Dots::Parent;
        if ((part.empty() || part == ".") && path.size() > 1)
            found = Dots::Harmless;
        start = end + 1;
    }
    return found;
#endif
}

constexpr bool kPlatformIgnoresCase =
#if defined(_WIN32) || defined(__APPLE__)
    true;
#else
    false;
#endif

} // namespace

namespace {

// Whether `name`, a file in `folder`, is found under its other spelling too:
// true when both spellings are one file, false when the other names nothing;
// nothing when the name has no letters to swap, or when the other spelling
// names a file that the file system numbers apart. That is two files on a
// case-sensitive file system, but also one file on a case-insensitive one
// through FUSE, which numbers each spelling looked up apart.
std::optional<bool> FoundWithCaseSwapped(const fs::path& folder, const fs::path& name) {
    const fs::path::string_type swapped = SwapAsciiCase(name.native());
    if (swapped == name.native())
        return std::nullopt;
    std::error_code ec;
    const fs::file_status other = fs::symlink_status(folder / swapped, ec);
    if (other.type() == fs::file_type::not_found)
        return false;
    if (ec)
        return std::nullopt;
    if (fs::equivalent(folder / name, folder / swapped, ec) && !ec)
        return true;
    return std::nullopt;
}

// The answer from a name inside `folder` itself, which is on the folder's
// own file system whatever is mounted where: a name listed there, or else a
// file made for the question and removed again. Its other spelling names
// nothing before it is made; found after, it is the probe's.
std::optional<bool> AskInside(const fs::path& folder) {
    std::error_code ec;
    constexpr int kNamesLooked = 64; // a folder of names without letters ends the search
    int looked = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end && looked < kNamesLooked;
         it.increment(ec), ++looked)
        if (const auto found = FoundWithCaseSwapped(folder, it->path().filename()))
            return found;
    const fs::path probe = TemporaryName(folder); // its letters are lower case
    const fs::path swapped = folder / SwapAsciiCase(probe.filename().native());
    if (fs::symlink_status(swapped, ec).type() != fs::file_type::not_found)
        return std::nullopt;
    File made = File::CreateNew(probe);
    if (!made.IsOpen())
        return std::nullopt;
    const TemporaryFileToken token = RegisterTemporaryFile(probe);
    made.Close();
    const bool found = fs::symlink_status(swapped, ec).type() != fs::file_type::not_found && !ec;
    fs::remove(probe, ec);
    ForgetTemporaryFile(token);
    return found;
}

} // namespace

bool FolderIgnoresCase(const fs::path& folder) {
    std::error_code ec;
    fs::path at = fs::absolute(folder, ec).lexically_normal();
    if (ec)
        return kPlatformIgnoresCase;
    // A folder not made yet will be made on the file system of the nearest
    // folder above it that exists.
    while (!fs::is_directory(at, ec)) {
        if (!at.has_relative_path())
            return kPlatformIgnoresCase;
        at = at.parent_path();
    }
    if (const auto inside = AskInside(at))
        return *inside;
    // Nothing to look up inside (an empty folder that may not be written):
    // the folder's own name, or the nearest one above it with letters.
    for (; at.has_relative_path(); at = at.parent_path()) {
        if (const auto found = FoundWithCaseSwapped(at.parent_path(), at.filename()))
            return *found;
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
    Key full;
    if (path.is_absolute()) {
        full = path.native();
    } else {
#ifdef _WIN32
        full = (m_currentFolder / path).native(); // a drive of its own, say
#else
        // What operator/ makes of a relative path, without parsing it.
        full.reserve(m_currentFolder.native().size() + 1 + path.native().size());
        full = m_currentFolder.native();
        if (!full.empty() && full.back() != '/')
            full += '/';
        full += path.native();
#endif
    }
    switch (FindDots(full)) {
    case Dots::None:
        break;
    case Dots::Harmless:
        full = fs::path(full).lexically_normal().native();
        break;
    case Dots::Parent: {
        // Links resolved before each "..", as opening the path would: the
        // folder is resolved by the file system, the name kept as it is.
        const fs::path spelled(full);
        fs::path name = spelled.filename();
        fs::path folder = spelled.parent_path();
        if (name.empty() || name == "." || name == "..") {
            folder = spelled;
            name.clear();
        }
        std::error_code ec;
        fs::path resolved = fs::weakly_canonical(folder, ec);
        if (ec)
            resolved = folder.lexically_normal();
        full = (name.empty() ? resolved : resolved / name).native();
        break;
    }
    }
    // Split by hand: path's own parent_path() and filename() parse every
    // component, which a run over many thousand entries pays for.
    const std::size_t cut = full.find_last_of(kSeparators);
    const std::basic_string_view<Char> folder =
        cut == Key::npos ? std::basic_string_view<Char>()
                         : std::basic_string_view<Char>(full).substr(0, cut == 0 ? 1 : cut);
    const std::size_t nameStart = cut == Key::npos ? 0 : cut + 1;

    auto it = m_folders.find(folder);
    if (it == m_folders.end()) {
        // One look at the disk per folder: where it is and how it compares.
        std::error_code ec;
        fs::path resolved = fs::weakly_canonical(fs::path(folder), ec);
        if (ec)
            resolved = folder;
        const bool ignoresCase = m_probe(resolved);
        Key key = resolved.native();
        if (ignoresCase)
            std::transform(key.begin(), key.end(), key.begin(), FoldAscii);
        if (key.empty() || key.find_last_of(kSeparators) != key.size() - 1)
            key += fs::path::preferred_separator;
        it = m_folders.emplace(Key(folder), std::pair{std::move(key), ignoresCase}).first;
    }
    const auto& [folderKey, ignoresCase] = it->second;
    Key key;
    key.reserve(folderKey.size() + full.size() - nameStart);
    key = folderKey;
    key.append(full, nameStart);
    if (ignoresCase)
        std::transform(key.begin() + static_cast<std::ptrdiff_t>(folderKey.size()), key.end(),
                       key.begin() + static_cast<std::ptrdiff_t>(folderKey.size()), FoldAscii);
    return key;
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
