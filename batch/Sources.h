#pragma once

#include "BatchEngine.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace batch {

// Whether a file met in a folder is taken as a sample: its name ends in
// ".its", ".st3" or ".s3i", or a module's or instrument's ".it", ".s3m",
// ".iti", ".xm", ".mod" or ".xi", in any case (a name that is only the
// extension counts too), or starts with the Amiga's "mod." before a name. A
// file named directly is converted whatever its name.
bool IsSampleFileName(const std::filesystem::path& name);
// Whether a name ends in a loose sample's ".its", ".st3" or ".s3i", in any
// case.
bool IsLooseSampleName(const std::filesystem::path& name);

// A file found by a walk, or a file or folder that the walk could not read.
struct FoundFile {
    std::filesystem::path path;
    std::string failure{}; // empty for a sample file; else why `path` was not read
};

// The sample files below `folder`, subfolders included, sorted by path, with
// a failure for every folder below that cannot be read and for every source
// left under its hidden removing name (RemovingName): nothing is left out in
// silence. Links to folders are not followed (a link back up the tree
// cannot make the walk endless); links to files are. Names are kept as the
// file system's own bytes.
std::vector<FoundFile> SampleFilesBelow(const std::filesystem::path& folder);

// The entries of a command line: a file named directly is always an entry; a
// folder is walked when `recursive` is set and is a refused entry otherwise.
// With `outputDir` the targets go there, keeping the structure below each
// folder walked. A name met again under another spelling (a link or ".." in
// its folder, a folder given twice) is left out: one source, one entry.
std::vector<Entry> CollectEntries(const std::vector<std::filesystem::path>& paths, bool recursive,
                                  const std::optional<std::filesystem::path>& outputDir);

} // namespace batch
