#pragma once

#include <QStyledItemDelegate>

class ImageList;

// Draws one row of the file list: the row's background, the entry's status
// picture at x = 4 and its text at x = 24, cut off at the right edge. A row
// whose text is cut off shows the whole of it as a tool tip.
class FileListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int RowHeight = 18;
    static constexpr int ImageLeft = 4;
    static constexpr int TextLeft = 24;

    explicit FileListDelegate(const ImageList& images, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const ImageList& m_images;
};
