#include "TargetKeys.h"

#include "FileIo.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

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
constexpr bool IsSeparator(Char c) {
    return c == L'\\' || c == L'/';
}
#else
constexpr const Char* kSeparators = "/";
constexpr bool IsSeparator(Char c) {
    return c == '/';
}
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
    Located located = Locate(path.native());
    Key key;
    const Key& folderKey = FolderKey(located.folder);
    key.reserve(folderKey.size() + located.name.size());
    key = folderKey;
    if (IgnoresCase(located.folder))
        std::transform(located.name.begin(), located.name.end(), located.name.begin(), FoldAscii);
    key += located.name;
    return key;
}

bool TargetKeys::SameName(FolderId folder, KeyView a, KeyView b) const {
    if (!IgnoresCase(folder))
        return a == b;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](Char x, Char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

namespace {
std::atomic<KeyHashHook> g_keyHashHook{nullptr};
} // namespace

void SetKeyHashHookForTesting(KeyHashHook hook) {
    g_keyHashHook = hook;
}

std::uint64_t TargetKeys::Hash(FolderId folder, KeyView name) const {
    // FNV-1a over the folder's number and the name's characters as compared.
    constexpr std::uint64_t kPrime = 0x100000001b3u;
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (int shift = 0; shift < 32; shift += 8)
        hash = (hash ^ ((folder >> shift) & 0xFFu)) * kPrime;
    const bool fold = IgnoresCase(folder);
    for (const Char c : name) {
        const auto unit = static_cast<std::make_unsigned_t<Char>>(fold ? FoldAscii(c) : c);
        for (std::size_t shift = 0; shift < 8 * sizeof(Char); shift += 8)
            hash = (hash ^ ((unit >> shift) & 0xFFu)) * kPrime;
    }
    const KeyHashHook hook = g_keyHashHook.load(std::memory_order_relaxed);
    return hook ? hook(hash) : hash;
}

bool TargetKeys::IsPlainName(KeyView name) {
    if (name.empty())
        return false;
    for (const Char c : name)
        if (IsSeparator(c))
            return false;
    const Char dot = '.';
    return !(name.size() == 1 && name[0] == dot) &&
           !(name.size() == 2 && name[0] == dot && name[1] == dot);
}

TargetKeys::FolderId TargetKeys::FolderOf(KeyView folder) {
    // Any plain name stands for all: no step below changes one, nor
    // depends on it.
    Key spelled(folder);
    spelled += Char('x');
    return Locate(spelled).folder;
}

TargetKeys::Located TargetKeys::Locate(KeyView path) {
#ifdef _WIN32
    const bool absolute = fs::path(Key(path)).is_absolute();
#else
    const bool absolute = !path.empty() && path.front() == '/';
#endif
    Key full;
    if (absolute) {
        full = path;
    } else {
#ifdef _WIN32
        full = (m_currentFolder / fs::path(Key(path))).native(); // a drive of its own, say
#else
        // What operator/ makes of a relative path, without parsing it.
        full.reserve(m_currentFolder.native().size() + 1 + path.size());
        full = m_currentFolder.native();
        if (!full.empty() && full.back() != '/')
            full += '/';
        full += path;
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
        auto [known, added] = m_folderIds.try_emplace(std::pair{std::move(key), ignoresCase},
                                                      static_cast<FolderId>(m_folderKeys.size()));
        if (added)
            m_folderKeys.emplace_back(&known->first.first, ignoresCase);
        it = m_folders.emplace(Key(folder), known->second).first;
    }
    return {it->second, full.substr(nameStart)};
}

std::vector<std::vector<std::size_t>>
ChainByPaths(const std::vector<std::vector<TargetKeys::Key>>& pathsOfItem) {
    // The paths numbered in the order they are met.
    std::map<TargetKeys::Key, std::uint32_t, std::less<>> numbers;
    std::vector<std::uint32_t> paths, starts{0};
    for (const auto& item : pathsOfItem) {
        for (const TargetKeys::Key& key : item)
            paths.push_back(
                numbers.try_emplace(key, static_cast<std::uint32_t>(numbers.size())).first->second);
        starts.push_back(static_cast<std::uint32_t>(paths.size()));
    }
    const Chains chains = ChainByPathIds(paths, starts, numbers.size());
    std::vector<std::vector<std::size_t>> lists(chains.size());
    for (std::size_t c = 0; c < chains.size(); ++c)
        lists[c].assign(chains.items.begin() + chains.chainStarts[c],
                        chains.items.begin() + chains.chainStarts[c + 1]);
    return lists;
}

Chains ChainByPathIds(const std::vector<std::uint32_t>& paths,
                      const std::vector<std::uint32_t>& starts, std::size_t pathCount) {
    // Union-find over the items, joined through the paths they touch.
    constexpr std::uint32_t kNobody = 0xFFFFFFFFu;
    const std::uint32_t count = starts.empty() ? 0 : static_cast<std::uint32_t>(starts.size() - 1);
    std::vector<std::uint32_t> parent(count);
    std::iota(parent.begin(), parent.end(), std::uint32_t{0});
    auto root = [&](std::uint32_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    std::vector<std::uint32_t> owner(pathCount, kNobody);
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::uint32_t at = starts[i]; at < starts[i + 1]; ++at) {
            std::uint32_t& first = owner[paths[at]];
            if (first == kNobody) {
                first = i;
            } else {
                // The smaller index stays the root, so chains sort by first item.
                const std::uint32_t a = root(first), b = root(i);
                parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }

    // Counted first, then placed: two flat lists, whatever the chains.
    Chains chains;
    std::vector<std::uint32_t> chainOfRoot(count, kNobody), sizes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t r = root(i);
        if (chainOfRoot[r] == kNobody) {
            chainOfRoot[r] = static_cast<std::uint32_t>(sizes.size());
            sizes.push_back(0);
        }
        ++sizes[chainOfRoot[r]];
    }
    chains.chainStarts.resize(sizes.size() + 1);
    chains.chainStarts[0] = 0;
    for (std::size_t c = 0; c < sizes.size(); ++c)
        chains.chainStarts[c + 1] = chains.chainStarts[c] + sizes[c];
    chains.items.resize(count);
    std::vector<std::uint32_t> next(chains.chainStarts.begin(), chains.chainStarts.end() - 1);
    for (std::uint32_t i = 0; i < count; ++i)
        chains.items[next[chainOfRoot[root(i)]]++] = i;
    return chains;
}

} // namespace batch
