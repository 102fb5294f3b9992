/*
 * Paints each file list row and decides whether hovering it shows a tool tip. The painter fills
 * the row, draws the status picture with any mark pictures over it, then the entry's text, and
 * finally a focus frame on top. Rows have a fixed height and are as wide as their view. The tool
 * tip appears only when the text is cut off or the model reports details for the row.
 */
#include "FileListDelegate.h"

#include "FileListModel.h"
#include "ImageList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

FileListDelegate::FileListDelegate(const ImageList& images, QObject* parent)
    : QStyledItemDelegate(parent), m_images(images) {}

void FileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // The disabled state wins over active or inactive. The chosen group supplies both the
    // background and the text colours, so a row in an unfocused window uses the inactive colours.
    const QPalette::ColorGroup group =
        !option.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
        : option.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                      : QPalette::Inactive;
    const QRect& row = option.rect;

    // The clip keeps the picture and the text inside the row. The restore comes before the focus
    // frame, so the style draws it without this font, pen or clip.
    painter->save();
    painter->setClipRect(row);
    painter->fillRect(row,
                      option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));

    const int status = index.data(FileListModel::StatusRole).toInt();
    // Drawn for the pixel density of where it goes, so it stays sharp.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPoint at(row.left() + ImageLeft, row.top());
    painter->drawPixmap(at, m_images.image(status, ratio));
    const int marks = index.data(FileListModel::MarksRole).toInt();
    // Mark pictures go on the same point as the status picture; a source-removed mark is drawn
    // over a container mark.
    if (marks & FileListModel::ContainerMark)
        painter->drawPixmap(at, m_images.image(ImageList::ContainerMarkImage, ratio));
    if (marks & FileListModel::SourceRemovedMark)
        painter->drawPixmap(at, m_images.image(ImageList::SourceRemovedMarkImage, ratio));

    painter->setFont(option.font);
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // A 300-pixel row leaves 276 pixels for text; the single-line flag cuts off anything longer
    // rather than wrapping it.
    const QRect textRect(row.left() + TextLeft, row.top(), row.width() - TextLeft, row.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();

    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QStyleOptionFocusRect focus;
        // Copies only the QStyleOption part of the item option, such as its rect, state and
        // palette, into the focus option.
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

bool FileListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !view || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);

    // The text has the row from x = 24 to the visible right edge.
    const int right = std::min(option.rect.right(), view->viewport()->rect().right());
    // Example: a row spanning 0 to 299 in a viewport ending at 199 gives right = 199 and room =
    // 199 - 24 + 1 = 176 pixels.
    const int room = right - (option.rect.left() + TextLeft) + 1;
    const QString text = index.data(Qt::DisplayRole).toString();
    // A tip that tells more than the text is shown whether the text fits.
    if (option.fontMetrics.horizontalAdvance(text) <= room &&
        !index.data(FileListModel::HasDetailsRole).toBool()) {
        // Returning true marks the event as handled, so no default tip appears for a text that
        // fits.
        QToolTip::hideText();
        return true;
    }

    QString tip = index.data(Qt::ToolTipRole).toString();
    // A path may look like markup ("<b>"); the tip shows it as written.
    if (Qt::mightBeRichText(tip)) {
        tip = QLatin1String("<p style='white-space:pre'>") +
              tip.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")) +
              QLatin1String("</p>");
    }
    // Passing the row's rect makes the tip close once the mouse leaves that row.
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}
