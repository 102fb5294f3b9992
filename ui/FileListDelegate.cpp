#include "FileListDelegate.h"

#include "FileListModel.h"
#include "ImageList.h"

#include <QApplication>
#include <QPainter>

FileListDelegate::FileListDelegate(const ImageList& images, QObject* parent)
    : QStyledItemDelegate(parent), m_images(images) {}

void FileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group =
        !option.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
        : option.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                      : QPalette::Inactive;
    const QRect& row = option.rect;

    painter->save();
    painter->setClipRect(row);
    painter->fillRect(row,
                      option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));

    const int status = index.data(FileListModel::StatusRole).toInt();
    painter->drawPixmap(row.left() + ImageLeft, row.top(), m_images.image(status));

    painter->setFont(option.font);
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect textRect(row.left() + TextLeft, row.top(), row.width() - TextLeft, row.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();

    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.backgroundColor =
            option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

QSize FileListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // As wide as the view: the list never scrolls sideways, long texts are cut.
    const int width = option.widget ? option.widget->width() : 0;
    return {width, RowHeight};
}
