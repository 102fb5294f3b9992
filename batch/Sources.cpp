#include "Sources.h"

#include "TargetName.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>
#include <type_traits>

namespace fs = std::filesystem;

namespace batch {

namespace {

using Char = fs::path::value_type;

bool EndsWithFolded(const fs::path::string_type& name, std::string_view extension) {
    if (name.size() < extension.size())
        return false;
    const std::size_t at = name.size() - extension.size();
    for (std::size_t i = 0; i < extension.size(); ++i) {
        Char c = name[at + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<Char>(c - 'A' + 'a');
        if (c != static_cast<Char>(extension[i]))
            return false;
    }
    return true;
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
           EndsWithFolded(text, ".iti");
}

std::vector<FoundFile> SampleFilesBelow(const fs::path& folder) {
    std::vector<FoundFile> found;
    Walk(folder, found);
    std::stable_sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
        return InPathOrder(a.path.native(), b.path.native());
    });
    return found;
}

std::vector<Entry> CollectEntries(const std::vector<fs::path>& paths, bool recursive,
                                  const std::optional<fs::path>& outputDir) {
    std::vector<Entry> entries;
    for (const fs::path& path : paths) {
        std::error_code ec;
        if (!fs::is_directory(path, ec)) {
            // Whatever it is, the converter decides: a missing or unreadable
            // file fails there with its message.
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
