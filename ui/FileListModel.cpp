#include "FileListModel.h"

#include "Paths.h"
#include "Sources.h"

#include <QCollatorSortKey>

#include "EntryList.h"
#include "TargetName.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <unordered_set>

namespace {

// The user's collation; under the "C" locale Qt compares code points, where
// case matters, so a neutral alphabetical collation stands in for it.
QCollator ListCollator() {
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// A failed entry's text is the failure message, " - " and the path: the
// message goes on a line of its own. A container's count of written samples
// (and instruments, when it wrote any), each sample it could not write, a note on the conversion
// and where a removed source's WAVE file is follow on lines of their own.
QString DetailText(int samplesWritten, int instrumentsWritten, const QStringList& sampleFailures,
                   const QString& note, bool sourceRemoved, const std::filesystem::path& wave) {
    QStringList lines;
    if (samplesWritten >= 0 && instrumentsWritten >= 0)
        lines << FileListModel::tr("%1 sample(s), %2 instrument(s) written")
                     .arg(samplesWritten)
                     .arg(instrumentsWritten);
    else if (samplesWritten >= 0)
        lines << FileListModel::tr("%1 sample(s) written").arg(samplesWritten);
    lines << sampleFailures;
    // A note is written as a line of the command line's output is; the tip
    // starts it with a capital.
    for (QString line : note.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line[0] = line[0].toUpper();
        lines << line;
    }
    if (sourceRemoved) {
        lines << (samplesWritten >= 0
                      ? FileListModel::tr("Source removed; its WAVE files are in %1")
                      : FileListModel::tr("Source removed; its WAVE file is %1"))
                     .arg(ShownPath(wave));
    }
    return lines.join(QLatin1Char('\n'));
}

QString ToolTipText(const QString& text, FileStatus status, const QString& details) {
    const qsizetype dash = text.indexOf(QLatin1String(" - "));
    QString tip = status != stFailed || dash <= 0
                      ? text
                      : text.left(dash) + QLatin1Char('\n') + text.mid(dash + 3);
    if (!details.isEmpty())
        tip += QLatin1Char('\n') + details;
    return tip;
}

// What the status picture says, for screen readers.
QString StatusName(FileStatus status, bool container, bool sourceRemoved) {
    const QString kind =
        container ? FileListModel::tr("Module or instrument") + QLatin1String(", ") : QString();
    switch (status) {
    case stConverted:
        return kind + (sourceRemoved ? FileListModel::tr("Converted, source removed")
                                     : FileListModel::tr("Converted"));
    case stFailed:
        return kind + FileListModel::tr("Failed");
    case stSkipped:
        return kind + FileListModel::tr("Skipped");
    case stPending:
        break;
    }
    return kind + FileListModel::tr("Not converted");
}

} // namespace

// ---------------------------------------------------------------------------
// The store of folders and names

std::uint32_t FileListModel::PathStore::intern(NativeView folder) {
    if (const auto it = m_ids.find(folder); it != m_ids.end())
        return it->second;
    if (m_spellings.size() >= kNone)
        throw std::length_error("too many folders");
    const auto id = static_cast<std::uint32_t>(m_spellings.size());
    const auto [it, added] = m_ids.emplace(Native(folder), id);
    m_spellings.push_back(&it->first);
    m_shown.push_back(ShownSpelling(folder));
    return id;
}

std::uint32_t FileListModel::PathStore::find(NativeView folder) const {
    const auto it = m_ids.find(folder);
    return it == m_ids.end() ? kNone : it->second;
}

std::uint64_t FileListModel::PathStore::addName(NativeView name) {
    const std::uint64_t at = m_names.size();
    m_names.append(name);
    return at;
}

void FileListModel::PathStore::clear() {
    m_ids.clear();
    m_spellings.clear();
    m_shown.clear();
    m_names.clear();
    m_names.shrink_to_fit();
}

std::size_t FileListModel::PathStore::memoryUsed() const {
    std::size_t bytes = m_names.capacity() * sizeof(Char) +
                        m_spellings.capacity() * (sizeof(const Native*) + sizeof(QString));
    for (const auto& [spelling, id] : m_ids)
        bytes += sizeof(spelling) + spelling.capacity() * sizeof(Char) + sizeof(id) +
                 2 * sizeof(void*); // the node and its bucket
    for (const QString& shown : m_shown)
        bytes += static_cast<std::size_t>(shown.capacity()) * sizeof(QChar);
    return bytes;
}

// ---------------------------------------------------------------------------
// Rows and their side table

bool FileListModel::Extra::empty() const {
    return text.isNull() && wave.empty() && samplesWritten < 0 && instrumentsWritten < 0 &&
           sampleFailures.isEmpty() && note.isEmpty();
}

QString FileListModel::Rows::shownSource(const Row& row) const {
    return store.shownFolder(row.folder) + ShownSpelling(store.name(row.nameAt, row.nameLength));
}

QString FileListModel::Rows::text(const Row& row) const {
    const Extra* extra = extraOf(row);
    return extra && !extra->text.isNull() ? extra->text : shownSource(row);
}

std::filesystem::path FileListModel::Rows::source(const Row& row) const {
    Native spelled(store.folder(row.folder));
    spelled.append(store.name(row.nameAt, row.nameLength));
    return std::filesystem::path(std::move(spelled));
}

FileListModel::Extra& FileListModel::Rows::makeExtra(Row& row) {
    if (row.extra != kNoExtra)
        return extras[row.extra];
    if (!freeExtras.empty()) {
        row.extra = freeExtras.back();
        freeExtras.pop_back();
    } else {
        if (extras.size() >= kNoExtra)
            throw std::length_error("too many entries");
        row.extra = static_cast<std::uint32_t>(extras.size());
        extras.emplace_back();
    }
    return extras[row.extra];
}

void FileListModel::Rows::trimExtra(Row& row) {
    if (row.extra == kNoExtra || !extras[row.extra].empty())
        return;
    extras[row.extra] = Extra();
    freeExtras.push_back(row.extra);
    row.extra = kNoExtra;
}

FileListModel::Row FileListModel::Rows::add(const std::filesystem::path& source) {
    // The name is what follows the last separator: a path ending in one keeps
    // an empty name and the whole spelling as its folder.
    const Native& spelled = source.native();
    const std::size_t nameLength = source.has_filename() ? source.filename().native().size() : 0;
    const NativeView view(spelled);
    if (nameLength > 0xFFFFFFFFu)
        throw std::length_error("name too long");
    Row row;
    row.folder = store.intern(view.substr(0, spelled.size() - nameLength));
    row.nameAt = store.addName(view.substr(spelled.size() - nameLength));
    row.nameLength = static_cast<std::uint32_t>(nameLength);
    return row;
}

void FileListModel::Rows::clear() {
    store.clear();
    rows.clear();
    rows.shrink_to_fit();
    extras.clear();
    extras.shrink_to_fit();
    freeExtras.clear();
}

// ---------------------------------------------------------------------------

FileListModel::FileListModel(QObject* parent)
    : QAbstractListModel(parent), m_collator(ListCollator()) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rowAt(index.row());
    const auto status = static_cast<FileStatus>(row.status);
    const bool removed = (row.flags & SourceRemoved) != 0;
    switch (role) {
    case Qt::DisplayRole:
        return m_list.text(row);
    case Qt::ToolTipRole:
        return ToolTipText(m_list.text(row), status, details(row));
    case Qt::AccessibleDescriptionRole:
        return StatusName(status, isContainer(row), removed);
    case StatusRole:
        return static_cast<int>(status);
    case MarksRole:
        return (isContainer(row) ? ContainerMark : NoMark) | (removed ? SourceRemovedMark : NoMark);
    case HasDetailsRole:
        return !details(row).isEmpty();
    default:
        return {};
    }
}

QString FileListModel::textAt(int row) const {
    return isRow(row) ? m_list.text(rowAt(row)) : QString();
}

void FileListModel::setTextAt(int row, const QString& text) {
    if (!isRow(row))
        return;
    Row& entry = rowAt(row);
    // Never null: a null text stands for the source's path.
    m_list.makeExtra(entry).text = text.isNull() ? QStringLiteral("") : text;
    displaced(entry);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::ToolTipRole});
}

FileStatus FileListModel::statusAt(int row) const {
    return isRow(row) ? static_cast<FileStatus>(rowAt(row).status) : stPending;
}

void FileListModel::setStatusAt(int row, FileStatus status) {
    if (!isRow(row))
        return;
    rowAt(row).status = static_cast<std::uint8_t>(status);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed,
                     {StatusRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

std::filesystem::path FileListModel::sourceAt(int row) const {
    return isRow(row) ? m_list.source(rowAt(row)) : std::filesystem::path();
}

std::filesystem::path FileListModel::waveOf(const Row& row) const {
    if (const Extra* extra = m_list.extraOf(row); extra && !extra->wave.empty())
        return extra->wave;
    if ((row.flags & WaveBeside) == 0)
        return {};
    Native spelled(m_list.store.folder(row.folder));
    spelled.append(TargetName<Char>(m_list.store.name(row.nameAt, row.nameLength)));
    return std::filesystem::path(std::move(spelled));
}

void FileListModel::setWave(Row& row, const std::filesystem::path& wave) {
    // The usual WAVE file, beside its source under the proposed name, costs
    // a flag; any other is kept in full.
    const Native& spelled = wave.native();
    const NativeView folder = m_list.store.folder(row.folder);
    const bool beside = NativeView(spelled).starts_with(folder) &&
                        NativeView(spelled).substr(folder.size()) ==
                            TargetName<Char>(m_list.store.name(row.nameAt, row.nameLength));
    if (beside) {
        row.flags |= WaveBeside;
        if (row.extra != kNoExtra) {
            m_list.extras[row.extra].wave.clear();
            m_list.trimExtra(row);
        }
    } else {
        row.flags &= static_cast<std::uint8_t>(~WaveBeside);
        m_list.makeExtra(row).wave = wave;
    }
}

QString FileListModel::wavePathAt(int row) const {
    return isRow(row) ? ShownPath(waveOf(rowAt(row))) : QString();
}

void FileListModel::setWavePathAt(int row, const QString& path) {
    if (isRow(row))
        setWave(rowAt(row), ToPath(path));
}

int FileListModel::samplesWrittenAt(int row) const {
    if (!isRow(row))
        return -1;
    const Extra* extra = m_list.extraOf(rowAt(row));
    return extra ? extra->samplesWritten : -1;
}

void FileListModel::setSamplesWrittenAt(int row, int count) {
    if (!isRow(row) || samplesWrittenAt(row) == count)
        return;
    Row& entry = rowAt(row);
    m_list.makeExtra(entry).samplesWritten = count;
    m_list.trimExtra(entry);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::ToolTipRole});
}

bool FileListModel::sourceRemovedAt(int row) const {
    return isRow(row) && (rowAt(row).flags & SourceRemoved) != 0;
}

int FileListModel::nextFailure(int from, int step) const {
    const int n = count();
    if (n == 0)
        return -1;
    // From no selection, forwards starts at the first row and backwards at
    // the last.
    int row = from < 0 ? (step > 0 ? -1 : n) : from;
    for (int i = 0; i < n; ++i) {
        row = ((row + step) % n + n) % n;
        if (rowAt(row).status == stFailed)
            return row;
    }
    return -1;
}

int FileListModel::failureCount() const {
    return static_cast<int>(std::count_if(m_list.rows.begin(), m_list.rows.end(),
                                          [](const Row& r) { return r.status == stFailed; }));
}

bool FileListModel::isContainer(const Row& row) const {
    // Before its first conversion, a module or an instrument is known by
    // its name.
    if (const Extra* extra = m_list.extraOf(row); extra && extra->samplesWritten >= 0)
        return true;
    const std::filesystem::path name(Native(m_list.store.name(row.nameAt, row.nameLength)));
    return batch::IsSampleFileName(name) && !batch::IsLooseSampleName(name);
}

QString FileListModel::details(const Row& row) const {
    const Extra* extra = m_list.extraOf(row);
    static const Extra kNothing;
    const Extra& known = extra ? *extra : kNothing;
    const bool removed = (row.flags & SourceRemoved) != 0;
    return DetailText(known.samplesWritten, known.instrumentsWritten, known.sampleFailures,
                      known.note, removed, removed ? waveOf(row) : std::filesystem::path());
}

void FileListModel::setResults(std::vector<Result> results) {
    int first = count(), last = -1;
    for (Result& result : results) {
        if (!isRow(result.row))
            continue;
        Row& row = rowAt(result.row);
        // A text is made only where it changes: after a failure, and for the
        // first success after one.
        const Extra* before = m_list.extraOf(row);
        const bool showsSource = !before || before->text.isNull();
        if (result.status == stFailed) {
            QString text = result.failure + QStringLiteral(" - ") + m_list.shownSource(row);
            if (showsSource || text != before->text) {
                m_list.makeExtra(row).text = std::move(text);
                displaced(row);
            }
        } else if (!showsSource) {
            m_list.makeExtra(row).text = QString();
            displaced(row);
        }
        row.status = static_cast<std::uint8_t>(result.status);
        if (result.sourceRemoved)
            row.flags |= SourceRemoved;
        else
            row.flags &= static_cast<std::uint8_t>(~SourceRemoved);
        const bool plain = result.samplesWritten < 0 && result.instrumentsWritten < 0 &&
                           result.sampleFailures.isEmpty() && result.note.isEmpty();
        if (!plain || row.extra != kNoExtra) {
            Extra& extra = m_list.makeExtra(row);
            extra.samplesWritten = result.samplesWritten;
            extra.instrumentsWritten = result.instrumentsWritten;
            extra.sampleFailures = std::move(result.sampleFailures);
            extra.note = std::move(result.note);
        }
        if (!result.wave.empty())
            setWave(row, result.wave);
        m_list.trimExtra(row);
        first = std::min(first, result.row);
        last = std::max(last, result.row);
    }
    if (last >= 0)
        emit dataChanged(index(first), index(last),
                         {Qt::DisplayRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole,
                          StatusRole, MarksRole, HasDetailsRole});
}

void FileListModel::replaceAll(const QStringList& paths) {
    beginResetModel();
    m_list.clear();
    m_list.rows.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths)
        m_list.rows.push_back(m_list.add(ToPath(path)));
    SortRows(m_collator, m_list, m_list.rows);
    m_sorted = true;
    endResetModel();
}

int FileListModel::addPaths(const QStringList& paths, std::vector<int>* follow) {
    std::vector<NewFile> files;
    files.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths)
        files.push_back({ToPath(path)});
    return addFiles(files, follow);
}

int FileListModel::addFiles(const std::vector<NewFile>& files, std::vector<int>* follow) {
    Addition addition;
    for (const NewFile& file : files)
        addition.add(file.source, file.failure);
    return addPrepared(std::move(addition), follow);
}

namespace {

// A source as a folder and a name, for finding it among the entries.
struct SourceKey {
    std::basic_string_view<std::filesystem::path::value_type> folder, name;
    bool operator==(const SourceKey&) const = default;
};

struct SourceKeyHash {
    std::size_t operator()(const SourceKey& key) const {
        using View = std::basic_string_view<std::filesystem::path::value_type>;
        return std::hash<View>{}(key.folder) * 31 + std::hash<View>{}(key.name);
    }
};

} // namespace

void FileListModel::Addition::add(const std::filesystem::path& source, const QString& failure) {
    Row row = m_new.add(source);
    if (!failure.isEmpty())
        m_new.makeExtra(row).text = FailureText(failure, source);
    row.status = static_cast<std::uint8_t>(failure.isEmpty() ? stPending : stFailed);
    m_new.rows.push_back(row);
}

void FileListModel::prepare(Addition& addition, std::stop_token stop) const {
    // A collator of its own: this may run on another thread than the model's.
    const QCollator collator = ListCollator();
    addition.m_listCount = count();
    addition.m_prepared = true;
    Rows& fresh = addition.m_new;

    // Sources compare by the file system's own spelling, not by their texts;
    // a source splits into its folder and name the same way every time.
    std::unordered_set<SourceKey, SourceKeyHash> known;
    known.reserve(m_list.rows.size() + fresh.rows.size());
    for (const Row& row : m_list.rows)
        known.insert(
            {m_list.store.folder(row.folder), m_list.store.name(row.nameAt, row.nameLength)});
    // Names are looked up once they are all stored: the arena may move while
    // it grows.
    std::vector<Row> kept;
    kept.reserve(fresh.rows.size());
    for (const Row& row : fresh.rows) {
        // A duplicate's failure text stays unused in the side table, which
        // goes with the addition.
        if (known
                .insert(
                    {fresh.store.folder(row.folder), fresh.store.name(row.nameAt, row.nameLength)})
                .second)
            kept.push_back(row);
    }
    fresh.rows = std::move(kept);
    const auto nothing = [&fresh] { fresh.rows.clear(); };
    if (fresh.rows.empty() || stop.stop_requested())
        return nothing();
    SortRows(collator, fresh, fresh.rows);
    // Placed among entries out of order, they are out of order too.
    addition.m_outOfPlace = !m_sorted;

    // A merge: each new entry goes in front of the first existing entry, from
    // where the one before it went, that sorts after it. The existing entries
    // are not moved against each other, so texts changed since the last sort
    // stay where they are.
    std::vector<int>& before = addition.m_before;
    before.resize(fresh.rows.size());
    size_t next = 0;
    QString nextText = fresh.text(fresh.rows[0]);
    for (int row = 0; row < count() && next < fresh.rows.size(); ++row) {
        if (row % 4096 == 0 && stop.stop_requested())
            return nothing();
        const QString existing = m_list.text(rowAt(row));
        while (next < fresh.rows.size() && SortsBefore(collator, nextText, existing)) {
            before[next++] = row;
            if (next < fresh.rows.size())
                nextText = fresh.text(fresh.rows[next]);
        }
    }
    std::fill(before.begin() + static_cast<std::ptrdiff_t>(next), before.end(), count());
}

int FileListModel::addPrepared(Addition addition, std::vector<int>* follow) {
    if (!addition.m_prepared)
        prepare(addition);
    Rows& fresh = addition.m_new;
    if (fresh.rows.empty())
        return 0;
    if (addition.m_listCount != count())
        throw std::logic_error("the list changed while files were made ready for it");

    if (m_list.rows.empty()) {
        // Into an empty list, as they are: nothing to renumber or to move.
        beginInsertRows({}, 0, static_cast<int>(fresh.rows.size()) - 1);
        m_list = std::move(fresh);
        m_sorted = true;
        endInsertRows();
        return count();
    }

    // Into the list's own store: folders by their ids here, names after the
    // list's own, failure texts into its side table.
    std::vector<std::uint32_t> folderIds(fresh.store.folderCount());
    for (std::uint32_t id = 0; id < folderIds.size(); ++id)
        folderIds[id] = m_list.store.intern(fresh.store.folder(id));
    const std::uint64_t namesAt = m_list.store.names().size();
    m_list.store.appendNames(fresh.store.names());
    for (Row& row : fresh.rows) {
        row.folder = folderIds[row.folder];
        row.nameAt += namesAt;
        if (addition.m_outOfPlace)
            row.flags |= OutOfPlace;
        if (row.extra != kNoExtra) {
            Extra extra = std::move(fresh.extras[row.extra]);
            row.extra = kNoExtra;
            m_list.makeExtra(row) = std::move(extra);
        }
    }
    if (addition.m_outOfPlace)
        m_sorted = false;

    const std::vector<int>& before = addition.m_before;
    if (follow) {
        for (int& row : *follow) {
            if (row >= 0 && row < count())
                row += static_cast<int>(std::upper_bound(before.begin(), before.end(), row) -
                                        before.begin());
        }
    }

    std::vector<Row>& rows = m_list.rows;
    const int added = static_cast<int>(fresh.rows.size());
    int blocks = 1;
    for (size_t i = 1; i < before.size(); ++i)
        blocks += before[i] != before[i - 1] ? 1 : 0;
    if (blocks <= kMaxInsertedBlocks) {
        // Block by block, so that views keep their selection and rows.
        int inserted = 0;
        for (size_t first = 0; first < fresh.rows.size();) {
            size_t end = first;
            while (end < fresh.rows.size() && before[end] == before[first])
                ++end;
            const int row = before[first] + inserted;
            const int block = static_cast<int>(end - first);
            beginInsertRows({}, row, row + block - 1);
            rows.insert(rows.begin() + row, fresh.rows.begin() + static_cast<std::ptrdiff_t>(first),
                        fresh.rows.begin() + static_cast<std::ptrdiff_t>(end));
            endInsertRows();
            inserted += block;
            first = end;
        }
        return added;
    }

    // Each block would move every entry after it: with new entries spread all
    // over a long list, one pass that builds the merged list is far cheaper.
    beginResetModel();
    std::vector<Row> merged;
    merged.reserve(rows.size() + fresh.rows.size());
    size_t next = 0;
    for (int row = 0; row < count(); ++row) {
        while (next < fresh.rows.size() && before[next] == row)
            merged.push_back(fresh.rows[next++]);
        merged.push_back(rows[static_cast<size_t>(row)]);
    }
    while (next < fresh.rows.size())
        merged.push_back(fresh.rows[next++]);
    rows = std::move(merged);
    endResetModel();
    return added;
}

void FileListModel::clear() {
    if (m_list.rows.empty())
        return;
    beginResetModel();
    m_list.clear();
    m_sorted = true;
    endResetModel();
}

void FileListModel::deleteAt(int row) {
    if (!isRow(row))
        return;
    beginRemoveRows({}, row, row);
    Row& gone = rowAt(row);
    if (gone.extra != kNoExtra) {
        m_list.extras[gone.extra] = Extra();
        m_list.freeExtras.push_back(gone.extra);
    }
    // Its name stays in the arena until the list is cleared.
    m_list.rows.erase(m_list.rows.begin() + row);
    endRemoveRows();
}

void FileListModel::resort() {
    // The order depends on the texts alone.
    if (m_sorted)
        return;
    beginResetModel();
    std::vector<Row> staying, moving;
    std::vector<Row>& rows = m_list.rows;
    for (const Row& row : rows)
        ((row.flags & OutOfPlace) != 0 ? moving : staying).push_back(row);
    // A few failures in a long list: only they are sorted, and each is
    // merged in among the others, which are still in order, with a binary
    // search. Many of them: one sort of everything costs less.
    if (moving.size() * 8 > rows.size()) {
        SortRows(m_collator, m_list, rows);
    } else {
        SortRows(m_collator, m_list, moving);
        rows.clear();
        auto from = staying.begin();
        for (const Row& row : moving) {
            const auto to =
                std::upper_bound(from, staying.end(), m_list.text(row),
                                 [this](const QString& text, const Row& other) {
                                     return SortsBefore(m_collator, text, m_list.text(other));
                                 });
            rows.insert(rows.end(), from, to);
            rows.push_back(row);
            from = to;
        }
        rows.insert(rows.end(), from, staying.end());
    }
    for (Row& row : rows)
        row.flags &= static_cast<std::uint8_t>(~OutOfPlace);
    m_sorted = true;
    endResetModel();
}

void FileListModel::displaced(Row& row) {
    row.flags |= OutOfPlace;
    m_sorted = false;
}

bool FileListModel::SortsBefore(const QCollator& collator, const QString& a, const QString& b) {
    const int byCollation = collator.compare(a, b);
    return byCollation != 0 ? byCollation < 0 : a < b;
}

void FileListModel::SortRows(const QCollator& collator, const Rows& list, std::vector<Row>& rows) {
    // One collation key per entry, then cheap key comparisons: sorting a
    // hundred thousand paths with collator calls per comparison is slow. The
    // texts themselves are made again only for keys that tie.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(rows.size());
    for (const Row& row : rows)
        keys.push_back(collator.sortKey(list.text(row)));

    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int byKey = keys[a].compare(keys[b]);
        return byKey != 0 ? byKey < 0 : list.text(rows[a]) < list.text(rows[b]);
    });
    keys.clear();
    keys.shrink_to_fit();

    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order)
        sorted.push_back(rows[i]);
    rows = std::move(sorted);
}

std::size_t FileListModel::runnableCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_list.rows.begin(), m_list.rows.end(),
                      [](const Row& row) { return (row.flags & SourceRemoved) == 0; }));
}

void FileListModel::appendSources(
    batch::EntryList& entries, std::vector<int>& rows,
    const std::map<std::filesystem::path, std::string>& refusals) const {
    // The list's folders become the run's, each once.
    std::vector<batch::EntryList::FolderId> folders(m_list.store.folderCount(),
                                                    batch::EntryList::kNoFolder);
    entries.Reserve(entries.size() + m_list.rows.size(), m_list.store.names().size());
    for (int i = 0; i < count(); ++i) {
        const Row& row = rowAt(i);
        if ((row.flags & SourceRemoved) != 0)
            continue;
        batch::EntryList::FolderId& folder = folders[row.folder];
        if (folder == batch::EntryList::kNoFolder)
            folder = entries.Folder(m_list.store.folder(row.folder));
        const std::size_t index =
            entries.Add(folder, m_list.store.name(row.nameAt, row.nameLength));
        if (row.status == stFailed && !refusals.empty()) {
            if (const auto it = refusals.find(m_list.source(row)); it != refusals.end())
                entries.Refuse(index, it->second);
        }
        rows.push_back(i);
    }
}

std::size_t FileListModel::memoryUsed() const {
    std::size_t bytes = m_list.store.memoryUsed() + m_list.rows.capacity() * sizeof(Row) +
                        m_list.extras.capacity() * sizeof(Extra) +
                        m_list.freeExtras.capacity() * sizeof(std::uint32_t);
    for (const Extra& extra : m_list.extras)
        bytes += static_cast<std::size_t>(extra.text.capacity() + extra.note.capacity()) *
                     sizeof(QChar) +
                 extra.wave.native().capacity() * sizeof(Char);
    return bytes;
}
