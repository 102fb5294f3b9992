#pragma once

#include "BatchEngine.h"
#include "EntryList.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// What a walk meets, in the order of the paths: the sample files of a
// folder come as the folder's spelling (ending in a separator) and their
// names; a folder that cannot be read, or a source left under its hidden
// removing name, comes as a failure with its whole path.
class WalkSink {
public:
    using Native = std::filesystem::path::string_type;
    using NativeView = std::basic_string_view<std::filesystem::path::value_type>;

    virtual ~WalkSink() = default;
    // The sample file `name` in the folder spelled `folder`.
    virtual void File(const Native& folder, NativeView name) = 0;
    // `path` was not read, for `why`.
    virtual void Failure(const std::filesystem::path& path, std::string why) = 0;
};

// Walks `folder` and its subfolders, each listed once, and tells `sink` of
// every sample file and every failure as it goes, sorted by path: a folder's
// names bytewise, a subfolder's files in its name's place. Nothing is left
// out in silence: a folder below that cannot be read, a listing broken off
// and a source left under its hidden removing name (RemovingName) are
// failures. Links to folders are not followed (a link back up the tree
// cannot make the walk endless); links to files are. Names are kept as the
// file system's own bytes; a file's path is `folder` / its subfolders / its
// name, as spelled.
void WalkSampleFiles(const std::filesystem::path& folder, WalkSink& sink);

// A file found by a walk, or a file or folder that the walk could not read.
struct FoundFile {
    std::filesystem::path path;
    std::string failure{}; // empty for a sample file; else why `path` was not read
};

// What WalkSampleFiles meets below `folder`, as a list.
std::vector<FoundFile> SampleFilesBelow(const std::filesystem::path& folder);

// The name a folder given on the command line has under the output folder
// when several are given: its last name as spelled (`lib/` gives `lib`), or,
// for `.`, `..` and the like, the name of the folder they lead to; never
// empty, `.` or `..`. A file system's root has none and gets "root" (or the
// letters of its drive, `C` for `C:\`).
std::filesystem::path OwnFolderName(const std::filesystem::path& folder);

// The sources of a list so far, each known by the folder it is in (links
// and ".." resolved, as opening it resolves them, once per spelling of a
// folder) and its name: a table of entry indexes addressed by a hash of the
// two, each hit confirmed on the entry itself, so that two files never meet
// by chance and no path is kept twice.
class ListedSources {
public:
    using NativeView = std::basic_string_view<std::filesystem::path::value_type>;
    // The hash of a name in the folder numbered `folder`.
    using Hash = std::uint64_t (*)(std::uint32_t folder, NativeView name);
    static std::uint64_t DefaultHash(std::uint32_t folder, NativeView name);

    explicit ListedSources(const EntryList& list, Hash hash = DefaultHash);

    // Whether `name` in `folder` is a source of the list under any spelling.
    // When it is not, the caller adds it as the list's next entry at once:
    // the table has noted it under that index.
    bool SeenBefore(EntryList::FolderId folder, NativeView name);

private:
    struct Slot {
        std::uint32_t tag;   // the hash's upper half
        std::uint32_t entry; // its index + 1; 0 for a free slot
    };
    static constexpr std::uint32_t kUnresolved = 0xFFFFFFFFu;
    static std::uint32_t Tag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

    // The number of the folder that `folder`'s spelling opens.
    std::uint32_t Resolved(EntryList::FolderId folder);
    void Grow();

    const EntryList& m_list;
    Hash m_hash;
    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
    std::vector<std::uint32_t> m_resolvedOf; // by folder id
    std::unordered_map<EntryList::Native, std::uint32_t> m_folders;
};

// The entries of a command line: a file named directly is always an entry; a
// folder is walked when `recursive` is set and is a refused entry otherwise.
// With `outputDir` the targets go there, keeping the structure below each
// folder walked: one folder's files go straight into `outputDir`, and when
// several folders are walked each one's go into a folder of its own name
// (OwnFolderName) there; a file named directly goes straight into it. A name
// met again under another spelling (a link or ".." in its folder, a folder
// given twice) is left out: one source, one entry.
EntryList CollectEntries(const std::vector<std::filesystem::path>& paths, bool recursive,
                         const std::optional<std::filesystem::path>& outputDir);

} // namespace batch
