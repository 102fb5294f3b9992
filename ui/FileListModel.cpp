#include "FileListModel.h"

#include "Paths.h"
#include "Sources.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>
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

FileListModel::FileListModel(QObject* parent)
    : QAbstractListModel(parent), m_collator(ListCollator()) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& entry = m_entries[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return entry.text;
    case Qt::ToolTipRole:
        return ToolTipText(entry.text, entry.status, details(entry));
    case Qt::AccessibleDescriptionRole:
        return StatusName(entry.status, isContainer(entry), entry.sourceRemoved);
    case StatusRole:
        return static_cast<int>(entry.status);
    case MarksRole:
        return (isContainer(entry) ? ContainerMark : NoMark) |
               (entry.sourceRemoved ? SourceRemovedMark : NoMark);
    case HasDetailsRole:
        return !details(entry).isEmpty();
    default:
        return {};
    }
}

QString FileListModel::textAt(int row) const {
    return isRow(row) ? m_entries[static_cast<size_t>(row)].text : QString();
}

void FileListModel::setTextAt(int row, const QString& text) {
    if (!isRow(row))
        return;
    Entry& entry = m_entries[static_cast<size_t>(row)];
    entry.text = text;
    entry.showsSource = false;
    displaced(entry);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::ToolTipRole});
}

FileStatus FileListModel::statusAt(int row) const {
    return isRow(row) ? m_entries[static_cast<size_t>(row)].status : stPending;
}

void FileListModel::setStatusAt(int row, FileStatus status) {
    if (!isRow(row))
        return;
    m_entries[static_cast<size_t>(row)].status = status;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed,
                     {StatusRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

std::filesystem::path FileListModel::sourceAt(int row) const {
    return isRow(row) ? m_entries[static_cast<size_t>(row)].source : std::filesystem::path();
}

QString FileListModel::wavePathAt(int row) const {
    return isRow(row) ? ShownPath(m_entries[static_cast<size_t>(row)].wave) : QString();
}

void FileListModel::setWavePathAt(int row, const QString& path) {
    if (isRow(row))
        m_entries[static_cast<size_t>(row)].wave = ToPath(path);
}

int FileListModel::samplesWrittenAt(int row) const {
    return isRow(row) ? m_entries[static_cast<size_t>(row)].samplesWritten : -1;
}

void FileListModel::setSamplesWrittenAt(int row, int count) {
    if (!isRow(row) || m_entries[static_cast<size_t>(row)].samplesWritten == count)
        return;
    m_entries[static_cast<size_t>(row)].samplesWritten = count;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::ToolTipRole});
}

bool FileListModel::sourceRemovedAt(int row) const {
    return isRow(row) && m_entries[static_cast<size_t>(row)].sourceRemoved;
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
        if (m_entries[static_cast<size_t>(row)].status == stFailed)
            return row;
    }
    return -1;
}

int FileListModel::failureCount() const {
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const Entry& e) { return e.status == stFailed; }));
}

bool FileListModel::isContainer(const Entry& entry) {
    // Before its first conversion, a module or an instrument is known by
    // its name.
    if (entry.samplesWritten >= 0)
        return true;
    const std::filesystem::path name = entry.source.filename();
    return batch::IsSampleFileName(name) && !batch::IsLooseSampleName(name);
}

QString FileListModel::details(const Entry& entry) {
    return DetailText(entry.samplesWritten, entry.instrumentsWritten, entry.sampleFailures,
                      entry.note, entry.sourceRemoved, entry.wave);
}

void FileListModel::setResults(std::vector<Result> results) {
    int first = count(), last = -1;
    for (Result& result : results) {
        if (!isRow(result.row))
            continue;
        Entry& entry = m_entries[static_cast<size_t>(result.row)];
        // A text is made only where it changes: after a failure, and for the
        // first success after one.
        if (result.status == stFailed) {
            QString text = FailureText(result.failure, entry.source);
            if (text != entry.text) {
                entry.text = std::move(text);
                displaced(entry);
            }
            entry.showsSource = false;
        } else if (!entry.showsSource) {
            entry.text = ShownPath(entry.source);
            entry.showsSource = true;
            displaced(entry);
        }
        entry.status = result.status;
        entry.samplesWritten = result.samplesWritten;
        entry.instrumentsWritten = result.instrumentsWritten;
        entry.sourceRemoved = result.sourceRemoved;
        entry.sampleFailures = std::move(result.sampleFailures);
        entry.note = std::move(result.note);
        if (!result.wave.empty())
            entry.wave = std::move(result.wave);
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
    m_entries.clear();
    m_entries.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths)
        m_entries.push_back({path, stPending, ToPath(path)});
    sortEntries(m_entries);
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
    // Sources compare by the file system's own spelling, not by their texts.
    std::unordered_set<std::filesystem::path::string_type> known;
    known.reserve(m_entries.size() + files.size());
    for (const Entry& entry : m_entries)
        known.insert(entry.source.native());
    std::vector<Entry> fresh;
    for (const NewFile& file : files) {
        if (known.insert(file.source.native()).second) {
            const QString shown = ShownPath(file.source);
            if (file.failure.isEmpty())
                fresh.push_back({shown, stPending, file.source});
            else
                fresh.push_back(
                    {FailureText(file.failure, file.source), stFailed, file.source, {}, -1, false});
        }
    }
    if (fresh.empty())
        return 0;
    sortEntries(fresh);
    // Placed among entries out of order, they are out of order too.
    if (!m_sorted) {
        for (Entry& entry : fresh)
            entry.outOfPlace = true;
    }

    // A merge: each new entry goes in front of the first existing entry, from
    // where the one before it went, that sorts after it. The existing entries
    // are not moved against each other, so texts changed since the last sort
    // stay where they are.
    std::vector<int> before(fresh.size()); // the existing row each goes in front of
    size_t next = 0;
    for (int row = 0; row < count() && next < fresh.size(); ++row) {
        while (next < fresh.size() &&
               sortsBefore(fresh[next].text, m_entries[static_cast<size_t>(row)].text))
            before[next++] = row;
    }
    std::fill(before.begin() + static_cast<std::ptrdiff_t>(next), before.end(), count());

    if (follow) {
        for (int& row : *follow) {
            if (row >= 0 && row < count())
                row += static_cast<int>(std::upper_bound(before.begin(), before.end(), row) -
                                        before.begin());
        }
    }

    const int added = static_cast<int>(fresh.size());
    int blocks = 1;
    for (size_t i = 1; i < before.size(); ++i)
        blocks += before[i] != before[i - 1] ? 1 : 0;
    if (blocks <= kMaxInsertedBlocks) {
        // Block by block, so that views keep their selection and rows.
        int inserted = 0;
        for (size_t first = 0; first < fresh.size();) {
            size_t end = first;
            while (end < fresh.size() && before[end] == before[first])
                ++end;
            const int row = before[first] + inserted;
            const int block = static_cast<int>(end - first);
            beginInsertRows({}, row, row + block - 1);
            m_entries.insert(
                m_entries.begin() + row,
                std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(first)),
                std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(end)));
            endInsertRows();
            inserted += block;
            first = end;
        }
        return added;
    }

    // Each block would move every entry after it: with new entries spread all
    // over a long list, one pass that builds the merged list is far cheaper.
    beginResetModel();
    std::vector<Entry> merged;
    merged.reserve(m_entries.size() + fresh.size());
    next = 0;
    for (int row = 0; row < count(); ++row) {
        while (next < fresh.size() && before[next] == row)
            merged.push_back(std::move(fresh[next++]));
        merged.push_back(std::move(m_entries[static_cast<size_t>(row)]));
    }
    while (next < fresh.size())
        merged.push_back(std::move(fresh[next++]));
    m_entries = std::move(merged);
    endResetModel();
    return added;
}

void FileListModel::clear() {
    if (m_entries.empty())
        return;
    beginResetModel();
    m_entries.clear();
    m_sorted = true;
    endResetModel();
}

void FileListModel::deleteAt(int row) {
    if (!isRow(row))
        return;
    beginRemoveRows({}, row, row);
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
}

void FileListModel::resort() {
    // The order depends on the texts alone.
    if (m_sorted)
        return;
    beginResetModel();
    std::vector<Entry> staying, moving;
    for (Entry& entry : m_entries)
        (entry.outOfPlace ? moving : staying).push_back(std::move(entry));
    // A few failures in a long list: only they are sorted, and each is
    // merged in among the others, which are still in order, with a binary
    // search. Many of them: one sort of everything costs less.
    if (moving.size() * 8 > m_entries.size()) {
        staying.insert(staying.end(), std::make_move_iterator(moving.begin()),
                       std::make_move_iterator(moving.end()));
        m_entries = std::move(staying);
        sortEntries(m_entries);
    } else {
        sortEntries(moving);
        m_entries.clear();
        auto from = staying.begin();
        for (Entry& entry : moving) {
            const auto to = std::upper_bound(from, staying.end(), entry.text,
                                             [this](const QString& text, const Entry& other) {
                                                 return sortsBefore(text, other.text);
                                             });
            m_entries.insert(m_entries.end(), std::make_move_iterator(from),
                             std::make_move_iterator(to));
            m_entries.push_back(std::move(entry));
            from = to;
        }
        m_entries.insert(m_entries.end(), std::make_move_iterator(from),
                         std::make_move_iterator(staying.end()));
    }
    for (Entry& entry : m_entries)
        entry.outOfPlace = false;
    m_sorted = true;
    endResetModel();
}

void FileListModel::displaced(Entry& entry) {
    entry.outOfPlace = true;
    m_sorted = false;
}

bool FileListModel::sortsBefore(const QString& a, const QString& b) const {
    const int byCollation = m_collator.compare(a, b);
    return byCollation != 0 ? byCollation < 0 : a < b;
}

void FileListModel::sortEntries(std::vector<Entry>& entries) const {
    // One collation key per entry, then cheap key comparisons: sorting a
    // hundred thousand paths with collator calls per comparison is slow.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(entries.size());
    for (const Entry& entry : entries)
        keys.push_back(m_collator.sortKey(entry.text));

    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int byKey = keys[a].compare(keys[b]);
        return byKey != 0 ? byKey < 0 : entries[a].text < entries[b].text;
    });

    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (size_t i : order)
        sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}
