#include "Sources.h"

#include "FileIo.h"
#include "PathText.h"
#include "TargetName.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <system_error>
#include <type_traits>

namespace fs = std::filesystem;

namespace batch {

namespace {

using Char = fs::path::value_type;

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

bool EndsWithFolded(const fs::path::string_type& name, std::string_view extension) {
    return name.size() >= extension.size() &&
           MatchesFolded(name.data() + (name.size() - extension.size()), extension);
}

// The Amiga's way of naming a module: "mod." before the name, in any case.
bool HasModPrefix(const fs::path& name) {
    constexpr std::string_view kPrefix = "mod.";
    const fs::path::string_type& text = name.native();
    return text.size() > kPrefix.size() && MatchesFolded(text.data(), kPrefix);
}

fs::path TargetFileName(const fs::path& name) {
    return fs::path(TargetName<Char>(name.native()));
}

bool IsSeparator(Char c) {
    return c == '/' || c == fs::path::preferred_separator;
}

// Whether path `a` sorts before `b` component by component, as path's own
// comparison has it (names compared as unsigned units), for paths spelled
// alike up to their names, as a walk's are: the strings compared with the
// separator below every other character, without taking the paths apart.
bool InPathOrder(const fs::path::string_type& a, const fs::path::string_type& b) {
    using Unit = std::make_unsigned_t<Char>;
    const auto rank = [](Char c) -> std::uint32_t {
        return IsSeparator(c) ? 0 : std::uint32_t{static_cast<Unit>(c)} + 1;
    };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return rank(a[i]) < rank(b[i]);
    return a.size() < b.size();
}

constexpr std::string_view kFolderUnreadable = kFolderUnreadableMessage;

// Adds the sample files of `folder` and of its subfolders to `found`.
void Walk(const fs::path& folder, std::vector<FoundFile>& found) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        found.push_back({folder, std::string(kFolderUnreadable)});
        return;
    }
    std::vector<fs::path> subfolders;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        std::error_code typeError;
        // The link's own type: a link to a folder is not walked into.
        if (it->is_symlink(typeError) ? false : it->is_directory(typeError)) {
            subfolders.push_back(path);
        } else if (IsSampleFileName(path.filename()) && it->is_regular_file(typeError)) {
            found.push_back({path});
        } else if (const auto original = RemovedSourceName(path.filename())) {
            // A source that a removal cut short left under its hidden name:
            // said, never converted nor removed.
            found.push_back({path, std::string(kInterruptedRemovalMessage) + ": rename to \"" +
                                       PathToUtf8(*original) + "\" to restore"});
        }
    }
    if (ec) // the listing broke off: what it gave is kept, the rest is a failure
        found.push_back({folder, std::string(kFolderUnreadable)});
    for (const fs::path& subfolder : subfolders)
        Walk(subfolder, found);
}

} // namespace

bool IsLooseSampleName(const fs::path& name) {
    const fs::path::string_type& text = name.native();
    return EndsWithFolded(text, ".its") || EndsWithFolded(text, ".st3") ||
           EndsWithFolded(text, ".s3i");
}

bool IsSampleFileName(const fs::path& name) {
    const fs::path::string_type& text = name.native();
    return IsLooseSampleName(name) || EndsWithFolded(text, ".it") || EndsWithFolded(text, ".s3m") ||
           EndsWithFolded(text, ".iti") || EndsWithFolded(text, ".xm") ||
           EndsWithFolded(text, ".mod") || EndsWithFolded(text, ".xi") || HasModPrefix(name);
}

std::vector<FoundFile> SampleFilesBelow(const fs::path& folder) {
    std::vector<FoundFile> found;
    Walk(folder, found);
    std::stable_sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
        return InPathOrder(a.path.native(), b.path.native());
    });
    return found;
}

// The names listed so far, each as its folder (links and ".." resolved, as
// opening it resolves them) and its own name.
class ListedNames {
public:
    // Whether `path` names a file listed before under another spelling,
    // noting it when it does not.
    bool SeenBefore(const fs::path& path) {
        const fs::path folder = path.parent_path();
        auto it = m_folders.find(folder.native());
        if (it == m_folders.end()) {
            std::error_code ec;
            fs::path resolved = fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, ec);
            it = m_folders.emplace(folder.native(), ec ? folder.native() : resolved.native()).first;
        }
        return !m_names.insert((fs::path(it->second) / path.filename()).native()).second;
    }

private:
    std::map<fs::path::string_type, fs::path::string_type, std::less<>> m_folders;
    std::set<fs::path::string_type> m_names;
};

std::vector<Entry> CollectEntries(const std::vector<fs::path>& paths, bool recursive,
                                  const std::optional<fs::path>& outputDir) {
    std::vector<Entry> entries;
    ListedNames listed;
    for (const fs::path& path : paths) {
        std::error_code ec;
        if (!fs::is_directory(path, ec)) {
            // Whatever it is, the converter decides: a missing or unreadable
            // file fails there with its message. A file named twice is one
            // entry.
            if (listed.SeenBefore(path))
                continue;
            Entry entry{.source = path};
            if (outputDir)
                entry.target = *outputDir / TargetFileName(path.filename());
            entries.push_back(std::move(entry));
            continue;
        }
        if (!recursive) {
            entries.push_back(
                {.source = path, .refusal = "Is a folder (use --recursive to convert its files)"});
            continue;
        }
        // The walk lists a folder's files together: its place under the
        // output folder is worked out once.
        fs::path::string_type lastFolder;
        fs::path lastOutput;
        std::vector<FoundFile> found = SampleFilesBelow(path);
        entries.reserve(entries.size() + found.size());
        for (FoundFile& file : found) {
            if (file.failure.empty() && listed.SeenBefore(file.path))
                continue;
            Entry entry{.source = std::move(file.path), .refusal = std::move(file.failure)};
            if (outputDir && entry.refusal.empty()) {
                const fs::path::string_type& source = entry.source.native();
                std::size_t cut = source.size();
                while (cut > 0 && !IsSeparator(source[cut - 1]))
                    --cut;
                if (lastOutput.empty() || source.compare(0, cut, lastFolder) != 0 ||
                    lastFolder.size() != cut) {
                    lastFolder = source.substr(0, cut);
                    lastOutput = *outputDir / entry.source.lexically_relative(path).parent_path();
                }
                entry.target = lastOutput / TargetFileName(fs::path(source.substr(cut)));
            }
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

} // namespace batch
