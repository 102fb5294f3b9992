/*
 * Keeps a run's entries as small rows of integers. Each folder spelling is stored once by Folder:
 * the map owns the text, and m_folders points at its keys by id. Each name is appended to the
 * single m_names arena. Add splits a path into a folder spelling and a trailing name. Source,
 * Target and TargetSpelling join the two parts back together, using TargetName when no target name
 * was stored. Refusals live in a sparse map keyed by row index.
 */
#include "EntryList.h"

#include "TargetName.h"

#include <limits>
#include <stdexcept>

namespace fs = std::filesystem;

namespace batch {

// The transparent hash and equality let a view be looked up without building a Native first. Ids
// run 0, 1, 2… in order of first sight, and the check below keeps kNoFolder itself from ever being
// handed out.
EntryList::FolderId EntryList::Folder(NativeView spelling) {
    if (const auto it = m_folderIds.find(spelling); it != m_folderIds.end())
        return it->second;
    if (m_folders.size() >= kNoFolder)
        throw std::length_error("too many folders");
    const auto id = static_cast<FolderId>(m_folders.size());
    const auto [it, added] = m_folderIds.emplace(Native(spelling), id);
    // The pointer to the map's key stays valid through later inserts, because unordered_map nodes
    // do not move when it rehashes.
    m_folders.push_back(&it->first);
    return id;
}

EntryList::NativeView EntryList::FolderSpelling(FolderId folder) const {
    return *m_folders[folder];
}

// `name` must be the tail of `path`. For example, "in/a.xm" with "a.xm" gives "in/".
EntryList::NativeView EntryList::FolderPart(const Native& path, NativeView name) {
    return NativeView(path).substr(0, path.size() - name.size());
}

// Lengths must fit the row's 32-bit fields. The offset is the arena's size before the append, so
// names sit one after another.
std::uint64_t EntryList::Store(NativeView text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("name too long");
    const std::uint64_t at = m_names.size();
    m_names.append(text);
    return at;
}

// The view points into m_names, so a later Store that grows the arena invalidates it.
EntryList::NativeView EntryList::Stored(std::uint64_t at, std::uint32_t length) const {
    return NativeView(m_names).substr(static_cast<std::size_t>(at), length);
}

std::size_t EntryList::Add(const fs::path& source, const fs::path& target) {
    // The name is what follows the last separator: a path ending in one
    // (a folder) keeps an empty name and the whole spelling as its folder.
    const Native& spelled = source.native();
    const NativeView name =
        source.has_filename() ? NativeView(source.filename().native()) : NativeView();
    // The name is cut from the source's own spelling, so that folder plus name gives that spelling
    // back exactly. "music/a.xm" becomes "music/" and "a.xm"; "music/" becomes "music/" and "".
    const NativeView nameInPath = NativeView(spelled).substr(spelled.size() - name.size());
    const std::size_t index = Add(Folder(FolderPart(spelled, nameInPath)), nameInPath);
    // A given target replaces the Default kind that the inner Add set, and its folder and name are
    // stored the same way as a source's.
    if (!target.empty()) {
        const Native& targetSpelled = target.native();
        const std::size_t nameLength =
            target.has_filename() ? target.filename().native().size() : 0;
        const NativeView targetName =
            NativeView(targetSpelled).substr(targetSpelled.size() - nameLength);
        Row& row = m_rows[index];
        row.targetFolder = Folder(FolderPart(targetSpelled, targetName));
        row.targetAt = Store(targetName);
        row.targetLength = static_cast<std::uint32_t>(targetName.size());
        row.target = TargetKind::OwnName;
    }
    return index;
}

std::size_t EntryList::Add(FolderId folder, NativeView name, FolderId targetFolder) {
    Row row{};
    row.nameAt = Store(name);
    row.nameLength = static_cast<std::uint32_t>(name.size());
    row.folder = folder;
    row.targetFolder = targetFolder;
    // Any folder id other than kNoFolder means the target keeps the derived name but goes in that
    // folder.
    row.target = targetFolder == kNoFolder ? TargetKind::Default : TargetKind::InFolder;
    row.status = EntryStatus::Pending;
    m_rows.push_back(row);
    return m_rows.size() - 1;
}

std::size_t EntryList::Add(const Entry& entry) {
    const std::size_t index = Add(entry.source, entry.target);
    if (!entry.refusal.empty())
        Refuse(index, entry.refusal);
    // The entry's own status overrides the Pending that Add set.
    SetStatus(index, entry.status);
    return index;
}

void EntryList::Refuse(std::size_t index, std::string message) {
    // A second refusal for the same index replaces the first.
    m_refusals[index] = std::move(message);
}

void EntryList::Reserve(std::size_t entries, std::size_t nameChars) {
    m_rows.reserve(entries);
    m_names.reserve(nameChars);
}

EntryList::NativeView EntryList::SourceName(std::size_t index) const {
    const Row& row = m_rows[index];
    return Stored(row.nameAt, row.nameLength);
}

fs::path EntryList::Source(std::size_t index) const {
    const Row& row = m_rows[index];
    Native spelled(FolderSpelling(row.folder));
    spelled.append(SourceName(index));
    return fs::path(std::move(spelled));
}

EntryList::FolderId EntryList::TargetFolder(std::size_t index) const {
    return m_rows[index].targetFolder;
}

EntryList::Native EntryList::TargetFileName(std::size_t index) const {
    const Row& row = m_rows[index];
    if (row.target == TargetKind::OwnName)
        return Native(Stored(row.targetAt, row.targetLength));
    // Both Default and InFolder derive the name from the source name; only OwnName has one stored.
    return TargetName<Char>(SourceName(index));
}

EntryList::Native EntryList::TargetSpelling(std::size_t index) const {
    const Row& row = m_rows[index];
    // Default rows hold kNoFolder as their target folder, so the source's folder is used instead.
    // For example, "in/a.xm" becomes "in/" plus TargetName("a.xm").
    const FolderId folder = row.target == TargetKind::Default ? row.folder : row.targetFolder;
    Native spelled(FolderSpelling(folder));
    spelled.append(TargetFileName(index));
    return spelled;
}

fs::path EntryList::Target(std::size_t index) const {
    return fs::path(TargetSpelling(index));
}

Entry EntryList::MakeEntry(std::size_t index) const {
    Entry entry{.source = Source(index), .target = Target(index)};
    if (const std::string* refusal = Refusal(index))
        entry.refusal = *refusal;
    entry.status = Status(index);
    return entry;
}

const std::string* EntryList::Refusal(std::size_t index) const {
    // Most lists refuse nothing, and this skips the hashing for them.
    if (m_refusals.empty())
        return nullptr;
    const auto it = m_refusals.find(index);
    return it == m_refusals.end() ? nullptr : &it->second;
}

} // namespace batch
