#include "FileListModel.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>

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
    case Qt::ToolTipRole:
        return entry.text;
    case StatusRole:
        return static_cast<int>(entry.status);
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
    m_entries[static_cast<size_t>(row)].text = text;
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
    emit dataChanged(changed, changed, {StatusRole});
}

void FileListModel::replaceAll(const QStringList& paths) {
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths)
        m_entries.push_back({path, stPending});
    sortEntries();
    endResetModel();
}

void FileListModel::clear() {
    if (m_entries.empty())
        return;
    beginResetModel();
    m_entries.clear();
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
    beginResetModel();
    sortEntries();
    endResetModel();
}

void FileListModel::sortEntries() {
    // One collation key per entry, then cheap key comparisons: sorting a
    // hundred thousand paths with collator calls per comparison is slow.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        keys.push_back(m_collator.sortKey(entry.text));

    std::vector<size_t> order(m_entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int byKey = keys[a].compare(keys[b]);
        return byKey != 0 ? byKey < 0 : m_entries[a].text < m_entries[b].text;
    });

    std::vector<Entry> sorted;
    sorted.reserve(m_entries.size());
    for (size_t i : order)
        sorted.push_back(std::move(m_entries[i]));
    m_entries = std::move(sorted);
}
