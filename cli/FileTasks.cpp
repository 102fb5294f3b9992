/*
 * Turns command-line paths into source/target tasks and groups the tasks into chains that can run
 * side by side. CollectTasks keeps files as named, walks folders when recursive, and computes each
 * WAVE target either beside the source or under the output folder. ChainTasks joins every two
 * tasks that touch the same path, as source or target, using union-find over text-normalised
 * paths. Joined tasks stay in one chain in their original order.
 */
#include "FileTasks.h"

#include "PathText.h"
#include "TargetName.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Applies TargetName to the file name alone, for targets placed in an output folder.
fs::path TargetFileName(const fs::path& name) {
    return fs::path(TargetName<fs::path::value_type>(name.native()));
}

// The sample files below `folder`, sorted, or nothing when it cannot be read.
std::optional<std::vector<fs::path>> SampleFilesBelow(const fs::path& folder) {
    // Any error opening or advancing the walk discards the whole listing. An entry whose type
    // cannot be read is skipped, because typeError is kept apart from `ec`.
    std::vector<fs::path> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return std::nullopt;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            return std::nullopt;
        std::error_code typeError;
        if (it->is_regular_file(typeError) && IsSampleFileName(it->path().filename()))
            files.push_back(it->path());
    }
    if (ec)
        return std::nullopt;
    std::sort(files.begin(), files.end());
    return files;
}

// The spelling under which two paths naming the same place compare equal
// (as far as text can tell; links and case folding are not resolved).
fs::path::string_type PathKey(const fs::path& path, const fs::path& currentFolder) {
    // Relative paths are joined to the current folder and normalised, so "a/../b.its" and "b.its"
    // get the same key. If the current folder could not be read, it is empty and relative paths
    // stay relative.
    return (path.is_absolute() ? path : currentFolder / path).lexically_normal().native();
}

} // namespace

bool IsSampleFileName(const fs::path& name) {
    // Only ASCII letters are lowered, so ".ITS" and ".St3" match.
    std::string extension = PathToUtf8(name.extension());
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".its" || extension == ".st3" || extension == ".s3i";
}

std::vector<FileTask> CollectTasks(const std::vector<std::string>& paths, bool recursive,
                                   const std::optional<fs::path>& outputDir) {
    std::vector<FileTask> tasks;
    for (const std::string& text : paths) {
        const fs::path path = Utf8ToPath(text);
        std::error_code ec;
        // A path whose type cannot be checked is treated as a file.
        if (!fs::is_directory(path, ec)) {
            // Whatever it is, the converter decides: a missing or unreadable
            // file fails there with the window's message.
            FileTask task{path, {}, {}};
            // With an output folder only the file name is kept; otherwise the target sits beside
            // the source.
            task.target = outputDir ? *outputDir / TargetFileName(path.filename())
                                    : fs::path(TargetName<fs::path::value_type>(path.native()));
            tasks.push_back(std::move(task));
            continue;
        }
        if (!recursive) {
            // The failure task has an empty target.
            tasks.push_back({path, {}, "Is a folder (use --recursive to convert its files)"});
            continue;
        }
        const auto files = SampleFilesBelow(path);
        if (!files) {
            tasks.push_back({path, {}, "Error reading folder"});
            continue;
        }
        for (const fs::path& file : *files) {
            FileTask task{file, {}, {}};
            if (outputDir) {
                // The subfolders below the walked folder are kept: folder "in", file "in/a/b.its"
                // and output "out" give a target in "out/a".
                const fs::path relative = file.lexically_relative(path);
                task.target = *outputDir / relative.parent_path() / TargetFileName(file.filename());
            } else {
                task.target = fs::path(TargetName<fs::path::value_type>(file.native()));
            }
            tasks.push_back(std::move(task));
        }
    }
    return tasks;
}

std::vector<std::vector<std::size_t>> ChainTasks(const std::vector<FileTask>& tasks) {
    // Union-find over the tasks, joined through the paths they touch.
    std::vector<std::size_t> parent(tasks.size());
    // Each task starts as its own root.
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    auto root = [&](std::size_t i) {
        // Path halving: each step points a node at its grandparent, which shortens later searches.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    std::error_code ec;
    const fs::path currentFolder = fs::current_path(ec);
    std::map<fs::path::string_type, std::size_t> owner;
    auto claim = [&](const fs::path& path, std::size_t task) {
        // Empty paths, such as the target of a failed task, claim nothing and so join no chain.
        if (path.empty())
            return;
        // The first task to claim a path owns it; each later task claiming it is joined to the
        // owner's set.
        const auto [it, isNew] = owner.emplace(PathKey(path, currentFolder), task);
        if (!isNew) {
            // The smaller index stays the root, so chains sort by first task.
            const std::size_t a = root(it->second), b = root(task);
            parent[std::max(a, b)] = std::min(a, b);
        }
    };
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        claim(tasks[i].source, i);
        claim(tasks[i].target, i);
    }

    std::vector<std::vector<std::size_t>> chains;
    // tasks.size() marks a root that has no chain yet.
    std::vector<std::size_t> chainOfRoot(tasks.size(), tasks.size());
    // Roots are the smallest index of their set and i rises, so chains come out ordered by first
    // task, with ascending tasks inside each.
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const std::size_t r = root(i);
        if (chainOfRoot[r] == tasks.size()) {
            chainOfRoot[r] = chains.size();
            chains.emplace_back();
        }
        chains[chainOfRoot[r]].push_back(i);
    }
    return chains;
}
