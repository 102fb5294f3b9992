#include "Sources.h"

#include "FileIo.h"
#include "PathText.h"
#include "TargetName.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace fs = std::filesystem;

namespace batch {

namespace {

using Char = fs::path::value_type;
using Native = fs::path::string_type;
using NativeView = std::basic_string_view<Char>;

// Whether the units at `text` spell `lower` in any case.
bool MatchesFolded(const Char* text, std::string_view lower) {
    for (std::size_t i = 0; i < lower.size(); ++i) {
        Char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<Char>(c - 'A' + 'a');
        if (c != static_cast<Char>(lower[i]))
            return false;
    }
    return true;
}

bool EndsWithFolded(NativeView name, std::string_view extension) {
    return name.size() >= extension.size() &&
           MatchesFolded(name.data() + (name.size() - extension.size()), extension);
}

// The Amiga's way of naming a module: "mod." before the name, in any case.
bool HasModPrefix(NativeView name) {
    constexpr std::string_view kPrefix = "mod.";
    return name.size() > kPrefix.size() && MatchesFolded(name.data(), kPrefix);
}

bool IsLooseSample(NativeView name) {
    return EndsWithFolded(name, ".its") || EndsWithFolded(name, ".st3") ||
           EndsWithFolded(name, ".s3i");
}

bool IsSample(NativeView name) {
    return IsLooseSample(name) || EndsWithFolded(name, ".it") || EndsWithFolded(name, ".s3m") ||
           EndsWithFolded(name, ".iti") || EndsWithFolded(name, ".xm") ||
           EndsWithFolded(name, ".mod") || EndsWithFolded(name, ".xi") || HasModPrefix(name);
}

bool IsSeparator(Char c) {
    return c == '/' || c == fs::path::preferred_separator;
}

// The name at the end of `path`: what follows its last separator.
NativeView LastName(NativeView path) {
    std::size_t cut = path.size();
    while (cut > 0 && !IsSeparator(path[cut - 1]))
        --cut;
#ifdef _WIN32
    if (cut == 0 && path.size() >= 2 && path[1] == ':')
        cut = 2; // "C:name"
#endif
    return path.substr(cut);
}

constexpr std::string_view kFolderUnreadable = kFolderUnreadableMessage;

// The names of one folder that the walk takes, listed once, in one arena.
class Listing {
public:
    enum class Kind : std::uint8_t { Sample, Folder, Hidden };

    void Add(NativeView name, Kind kind) {
        m_names.push_back({m_arena.size(), name.size(), kind});
        m_arena.append(name);
    }

    // Bytewise (as unsigned units) is the order of the paths below: a name
    // that another starts with comes first, as a path's end and its
    // separator come before every character.
    void Sort() {
        std::sort(m_names.begin(), m_names.end(),
                  [this](const Item& a, const Item& b) { return View(a) < View(b); });
    }

    std::size_t size() const { return m_names.size(); }
    NativeView Name(std::size_t i) const { return View(m_names[i]); }
    Kind KindOf(std::size_t i) const { return m_names[i].kind; }

private:
    struct Item {
        std::size_t at;
        std::size_t length;
        Kind kind;
    };
    NativeView View(const Item& name) const {
        return NativeView(m_arena).substr(name.at, name.length);
    }

    Native m_arena;
    std::vector<Item> m_names;
};

// Lists `folder` (spelled `spelling`, which ends in a separator) and tells
// `sink` what it holds, each subfolder walked in its place.
void Walk(const fs::path& folder, const Native& spelling, WalkSink& sink) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        sink.Failure(folder, std::string(kFolderUnreadable));
        return;
    }
    Listing listing;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const NativeView name = LastName(it->path().native());
        std::error_code typeError;
        // The link's own type: a link to a folder is not walked into.
        if (it->is_symlink(typeError) ? false : it->is_directory(typeError))
            listing.Add(name, Listing::Kind::Folder);
        else if (IsSample(name) && it->is_regular_file(typeError))
            listing.Add(name, Listing::Kind::Sample);
        else if (!name.empty() && name.front() == '.' && RemovedSourceName(fs::path(Native(name))))
            listing.Add(name, Listing::Kind::Hidden);
    }
    // The listing broke off: what it gave is kept, the rest is a failure,
    // in the folder's place before its files.
    if (ec)
        sink.Failure(folder, std::string(kFolderUnreadable));
    listing.Sort();
    Native below;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const NativeView name = listing.Name(i);
        switch (listing.KindOf(i)) {
        case Listing::Kind::Sample:
            sink.File(spelling, name);
            break;
        case Listing::Kind::Folder:
            below = spelling;
            below.append(name);
            below.push_back(static_cast<Char>(fs::path::preferred_separator));
            Walk(fs::path(below.substr(0, below.size() - 1)), below, sink);
            break;
        case Listing::Kind::Hidden: {
            // A source that a removal cut short left under its hidden name:
            // said, never converted nor removed.
            const fs::path path(spelling + Native(name));
            sink.Failure(path, std::string(kInterruptedRemovalMessage) + ": rename to \"" +
                                   PathToUtf8(*RemovedSourceName(path.filename())) +
                                   "\" to restore");
            break;
        }
        }
    }
}

// A folder's spelling with a separator at its end, as a file's path below
// it starts.
Native FolderSpelling(const fs::path& folder) {
    return (folder / fs::path()).native();
}

} // namespace

bool IsLooseSampleName(const fs::path& name) {
    return IsLooseSample(name.native());
}

bool IsSampleFileName(const fs::path& name) {
    return IsSample(name.native());
}

void WalkSampleFiles(const fs::path& folder, WalkSink& sink) {
    Walk(folder, FolderSpelling(folder), sink);
}

std::vector<FoundFile> SampleFilesBelow(const fs::path& folder) {
    class Collect : public WalkSink {
    public:
        void File(const Native& spelling, NativeView name) override {
            found.push_back({fs::path(spelling + Native(name))});
        }
        void Failure(const fs::path& path, std::string why) override {
            found.push_back({path, std::move(why)});
        }
        std::vector<FoundFile> found;
    } collect;
    WalkSampleFiles(folder, collect);
    return std::move(collect.found);
}

fs::path OwnFolderName(const fs::path& folder) {
    fs::path last;
    for (const fs::path& part : folder.relative_path())
        if (!part.empty())
            last = part;
    if (last.empty() || last == "." || last == "..") {
        // Where the path leads: "." is the working folder, "lib/.." the one
        // above lib, with links resolved on the way as opening it does.
        std::error_code ec;
        const fs::path resolved = fs::canonical(folder, ec);
        last = ec ? fs::path() : resolved.filename();
        if (!ec && last.empty()) {
            // A root: its drive's letters, or "root".
            Native letters;
            const fs::path drive = resolved.root_name();
            for (const Char c : drive.native())
                if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                    letters.push_back(c);
            last = letters.empty() ? fs::path("root") : fs::path(letters);
        }
    }
    if (last.empty() || last == "." || last == "..")
        return fs::path("folder"); // a folder that cannot be resolved
    return last;
}

ListedSources::ListedSources(const EntryList& list, Hash hash) : m_list(list), m_hash(hash) {}

std::uint64_t ListedSources::DefaultHash(std::uint32_t folder, NativeView name) {
    std::uint64_t h = std::hash<NativeView>{}(name) ^ (folder * 0x9E3779B97F4A7C15ull);
    // Mixed so that the low bits (the slot) depend on every bit.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

bool ListedSources::SeenBefore(EntryList::FolderId folder, NativeView name) {
    if ((m_used + 1) * 2 > m_slots.size())
        Grow();
    const std::uint32_t resolved = Resolved(folder);
    const std::uint64_t hash = m_hash(resolved, name);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        Slot& slot = m_slots[at];
        if (slot.entry == 0) {
            slot = {Tag(hash), static_cast<std::uint32_t>(m_list.size() + 1)};
            ++m_used;
            return false;
        }
        // A hash met before: the same file only if folder and name agree.
        const std::size_t index = slot.entry - 1;
        if (slot.tag == Tag(hash) && m_list.SourceName(index) == name &&
            Resolved(m_list.SourceFolder(index)) == resolved)
            return true;
    }
}

std::uint32_t ListedSources::Resolved(EntryList::FolderId folder) {
    if (folder >= m_resolvedOf.size())
        m_resolvedOf.resize(m_list.FolderCount(), kUnresolved);
    std::uint32_t& resolved = m_resolvedOf[folder];
    if (resolved == kUnresolved) {
        const NativeView spelling = m_list.FolderSpelling(folder);
        const fs::path path(spelling.empty() ? Native(1, '.') : Native(spelling));
        std::error_code ec;
        Native opened = fs::weakly_canonical(path, ec).native();
        if (ec)
            opened = path.native();
        // "sub/" and "link/../" alike: no separator at the end.
        while (opened.size() > 1 && IsSeparator(opened.back()))
            opened.pop_back();
        resolved =
            m_folders.emplace(std::move(opened), static_cast<std::uint32_t>(m_folders.size()))
                .first->second;
    }
    return resolved;
}

void ListedSources::Grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, m_slots.size() * 2));
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry == 0)
            continue;
        const std::size_t index = slot.entry - 1;
        const std::uint64_t hash =
            m_hash(Resolved(m_list.SourceFolder(index)), m_list.SourceName(index));
        std::size_t at = static_cast<std::size_t>(hash) & mask;
        while (m_slots[at].entry != 0)
            at = (at + 1) & mask;
        m_slots[at] = slot;
    }
}

namespace {

// Adds the files of one walked folder to the list, their targets under
// `outputRoot` (a spelling ending in a separator) when it is set.
class EntrySink : public WalkSink {
public:
    EntrySink(EntryList& list, ListedSources& listed, const Native& root,
              const std::optional<Native>& outputRoot)
        : m_list(list), m_listed(listed), m_root(root), m_outputRoot(outputRoot) {}

    void File(const Native& spelling, NativeView name) override {
        // A folder's files come together: its ids are looked up once.
        if (m_folder == EntryList::kNoFolder || spelling != m_lastSpelling) {
            m_lastSpelling = spelling;
            m_folder = m_list.Folder(spelling);
            m_target = EntryList::kNoFolder;
            if (m_outputRoot) // the path below the walked folder, under the output folder
                m_target = m_list.Folder(*m_outputRoot + spelling.substr(m_root.size()));
        }
        if (!m_listed.SeenBefore(m_folder, name))
            m_list.Add(m_folder, name, m_target);
    }

    void Failure(const fs::path& path, std::string why) override {
        m_list.Refuse(m_list.Add(path), std::move(why));
    }

private:
    EntryList& m_list;
    ListedSources& m_listed;
    const Native& m_root;
    const std::optional<Native>& m_outputRoot;
    Native m_lastSpelling;
    EntryList::FolderId m_folder = EntryList::kNoFolder;
    EntryList::FolderId m_target = EntryList::kNoFolder;
};

} // namespace

EntryList CollectEntries(const std::vector<fs::path>& paths, bool recursive,
                         const std::optional<fs::path>& outputDir) {
    EntryList list;
    ListedSources listed(list);
    std::vector<bool> walked(paths.size());
    std::size_t folders = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::error_code ec;
        walked[i] = recursive && fs::is_directory(paths[i], ec);
        if (walked[i])
            ++folders;
    }
    const std::optional<Native> output =
        outputDir ? std::optional<Native>(FolderSpelling(*outputDir)) : std::nullopt;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const fs::path& path = paths[i];
        if (walked[i]) {
            // Several folders keep their own names under the output folder.
            std::optional<Native> outputRoot = output;
            if (output && folders > 1)
                outputRoot = FolderSpelling(*outputDir / OwnFolderName(path));
            const Native root = FolderSpelling(path);
            EntrySink sink(list, listed, root, outputRoot);
            Walk(path, root, sink);
            continue;
        }
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            list.Refuse(list.Add(path), "Is a folder (use --recursive to convert its files)");
            continue;
        }
        // Whatever it is, the converter decides: a missing or unreadable file
        // fails there with its message. A file named twice is one entry.
        const Native& spelled = path.native();
        const NativeView name = path.has_filename() ? LastName(spelled) : NativeView();
        const EntryList::FolderId folder =
            list.Folder(NativeView(spelled).substr(0, spelled.size() - name.size()));
        if (listed.SeenBefore(folder, name))
            continue;
        list.Add(folder, name, output ? list.Folder(*output) : EntryList::kNoFolder);
    }
    return list;
}

} // namespace batch
