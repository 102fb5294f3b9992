#include "FileListBox.h"

#include "FileListDelegate.h"
#include "FileListModel.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

FileListBox::FileListBox(const ImageList& images, QWidget* parent)
    : QListView(parent), m_model(new FileListModel(this)) {
    setModel(m_model);
    setItemDelegate(new FileListDelegate(images, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the same height, which keeps a list of a hundred
    // thousand entries as quick as a short one.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setTextElideMode(Qt::ElideNone);
    setAccessibleName(tr("Files to convert"));
}

int FileListBox::count() const {
    return m_model->count();
}

QString FileListBox::textAt(int row) const {
    return m_model->textAt(row);
}

void FileListBox::setTextAt(int row, const QString& text) {
    m_model->setTextAt(row, text);
}

FileStatus FileListBox::statusAt(int row) const {
    return m_model->statusAt(row);
}

void FileListBox::setStatusAt(int row, FileStatus status) {
    m_model->setStatusAt(row, status);
}

std::filesystem::path FileListBox::sourceAt(int row) const {
    return m_model->sourceAt(row);
}

QString FileListBox::wavePathAt(int row) const {
    return m_model->wavePathAt(row);
}

void FileListBox::setWavePathAt(int row, const QString& path) {
    m_model->setWavePathAt(row, path);
}

int FileListBox::samplesWrittenAt(int row) const {
    return m_model->samplesWrittenAt(row);
}

bool FileListBox::sourceRemovedAt(int row) const {
    return m_model->sourceRemovedAt(row);
}

void FileListBox::setSamplesWrittenAt(int row, int count) {
    m_model->setSamplesWrittenAt(row, count);
}

void FileListBox::setResults(std::vector<FileListModel::Result> results) {
    m_model->setResults(std::move(results));
}

int FileListBox::addPaths(const QStringList& paths) {
    return addKeepingPlace([&](std::vector<int>* rows) { return m_model->addPaths(paths, rows); });
}

int FileListBox::addFiles(const std::vector<FileListModel::NewFile>& files) {
    return addKeepingPlace([&](std::vector<int>* rows) { return m_model->addFiles(files, rows); });
}

int FileListBox::addPrepared(FileListModel::Addition addition) {
    return addKeepingPlace(
        [&](std::vector<int>* rows) { return m_model->addPrepared(std::move(addition), rows); });
}

int FileListBox::addKeepingPlace(const std::function<int(std::vector<int>*)>& add) {
    // The selected, current and top entries stay the same entries, also when
    // the model is reset.
    std::vector<int> rows{selectedIndex(), currentIndex().row(), topIndex()};
    const int added = add(&rows);
    if (rows[1] >= 0)
        selectionModel()->setCurrentIndex(m_model->index(rows[1]), QItemSelectionModel::NoUpdate);
    setSelectedIndex(rows[0]);
    executeDelayedItemsLayout();
    setTopIndex(rows[2]);
    return added;
}

void FileListBox::replaceAll(const QStringList& paths) {
    m_model->replaceAll(paths);
}

void FileListBox::clear() {
    m_model->clear();
}

void FileListBox::deleteAt(int row) {
    m_model->deleteAt(row);
}

int FileListBox::selectedIndex() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FileListBox::setSelectedIndex(int row) {
    const QModelIndex index = m_model->index(row);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clearSelection();
}

int FileListBox::topIndex() const {
    return count() == 0 ? -1 : verticalScrollBar()->value();
}

void FileListBox::setTopIndex(int row) {
    // Scrolling is per row, so the scroll value is the top row.
    if (row >= 0)
        verticalScrollBar()->setValue(row);
}

void FileListBox::resort() {
    const int top = topIndex();
    const int selected = selectedIndex();
    const int current = currentIndex().row();
    m_model->resort();
    if (current >= 0)
        selectionModel()->setCurrentIndex(m_model->index(current), QItemSelectionModel::NoUpdate);
    setSelectedIndex(selected);
    // The scroll range follows the new rows only after a layout.
    executeDelayedItemsLayout();
    setTopIndex(top);
}

void FileListBox::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles) {
    // Every row has the same height whatever its data, so a change never
    // needs the new layout of all rows that QListView would start for it.
    // A screen reader is told of every change, which repaints the whole
    // list; otherwise only the changed rows that can be seen are repainted,
    // and a change out of sight costs nothing.
    if (QAccessible::isActive() || topLeft == bottomRight || !topLeft.isValid() ||
        !bottomRight.isValid()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (!isVisible())
        return;
    const QRect changed = visualRect(topLeft).united(visualRect(bottomRight));
    const QRect seen = changed.intersected(viewport()->rect());
    if (!seen.isEmpty())
        viewport()->update(seen);
}

void FileListBox::contextMenuEvent(QContextMenuEvent* event) {
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        setSelectedIndex(indexAt(event->pos()).row());
    } else {
        // From the keyboard: the menu below the selected entry's row.
        const int row = selectedIndex();
        const QRect rowRect = row >= 0 ? visualRect(m_model->index(row)) : QRect();
        const QPoint corner = rowRect.isValid() && viewport()->rect().intersects(rowRect)
                                  ? rowRect.bottomLeft() + QPoint(FileListDelegate::TextLeft, 0)
                                  : QPoint(0, 0);
        at = viewport()->mapToGlobal(corner);
    }
    emit entryMenuRequested(at);
    event->accept();
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
    // The platform turns the Menu key into a context menu event when nobody
    // takes the key; Shift+F10, the other usual key for it, is not. Both are
    // handled here so that they behave alike.
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (menuKey || shiftF10) {
        const QPoint centre = viewport()->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, centre, viewport()->mapToGlobal(centre),
                               event->modifiers());
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

QString FileListBox::emptyHint() {
    return tr("Add samples (.its, .st3), modules or instruments\n"
              "with Add... (Ctrl+A), or drop files and folders here.");
}

void FileListBox::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (count() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect room = viewport()->rect().adjusted(8, 8, -8, -8);
    painter.drawText(room, Qt::AlignCenter | Qt::TextWordWrap, emptyHint());
}
