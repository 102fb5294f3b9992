#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One file of a run: a source and the WAVE file it becomes, or a reason why
// the path cannot be converted at all.
struct FileTask {
    std::filesystem::path source;
    std::filesystem::path target;
    std::string failure; // when set, the task fails with this message
};

// Whether a file met in a folder is taken as a sample: ".its", ".st3" or
// ".s3i" in any case.
bool IsSampleFileName(const std::filesystem::path& name);

// Turns the command line's paths into tasks, in order. A file named directly
// is always a task; a folder is walked (sorted, subfolders included) when
// `recursive` is set and is a failed task otherwise. With `outputDir` the
// targets go there, keeping the structure below each folder walked.
std::vector<FileTask> CollectTasks(const std::vector<std::string>& paths, bool recursive,
                                   const std::optional<std::filesystem::path>& outputDir);

// Splits the tasks into chains that are safe to run side by side: tasks that
// share a path (one's source or target is another's) land in one chain, in
// their order, so that running each chain in order gives what one run over
// the whole list in order gives. Chains are listed by their first task.
std::vector<std::vector<std::size_t>> ChainTasks(const std::vector<FileTask>& tasks);
