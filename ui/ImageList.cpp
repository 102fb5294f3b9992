#include "ImageList.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <cmath>

// The resources live in the static ui library; this reference keeps the
// linker from dropping them.
static void InitResources() {
    Q_INIT_RESOURCE(orvik);
}

// The SVG sources and the pictures drawn from them so far, by picture and
// size in device pixels. Used on the window's thread only.
class ImageList::Pictures {
public:
    Pictures()
        : m_strip(QStringLiteral(":/images/imagelist.svg")),
          m_stop(QStringLiteral(":/images/stop.svg")),
          m_marks(QStringLiteral(":/images/marks.svg")) {}

    QPixmap draw(int index, QSize pixels) {
        const quint64 key = (quint64(quint32(index)) << 40) | (quint64(pixels.width()) << 20) |
                            quint64(pixels.height());
        if (const auto found = m_drawn.constFind(key); found != m_drawn.cend())
            return *found;

        QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        if (index == StopImage) {
            m_stop.render(&painter, QRectF(QPointF(0, 0), pixels));
        } else if (index > StopImage) {
            m_marks.setViewBox(
                QRectF((index - ContainerMarkImage) * ImageSize, 0, ImageSize, ImageSize));
            m_marks.render(&painter, QRectF(QPointF(0, 0), pixels));
        } else {
            constexpr int perRow = 4;
            m_strip.setViewBox(QRectF((index % perRow) * ImageSize, (index / perRow) * ImageSize,
                                      ImageSize, ImageSize));
            m_strip.render(&painter, QRectF(QPointF(0, 0), pixels));
        }
        painter.end();
        const QPixmap drawn = QPixmap::fromImage(picture);
        m_drawn.insert(key, drawn);
        return drawn;
    }

private:
    QSvgRenderer m_strip;
    QSvgRenderer m_stop;
    QSvgRenderer m_marks;
    QHash<quint64, QPixmap> m_drawn;
};

namespace {

// An icon of one picture: drawn from the source at each size and density
// asked for, greyed by the style when disabled.
class PictureEngine : public QIconEngine {
public:
    PictureEngine(std::shared_ptr<ImageList::Pictures> pictures, int index)
        : m_pictures(std::move(pictures)), m_index(index) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize pixels(qMax(1, int(std::lround(rect.width() * ratio))),
                           qMax(1, int(std::lround(rect.height() * ratio))));
        painter->drawPixmap(rect, draw(pixels, mode, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return draw(size, mode, 1.0);
    }

    // QIcon asks with the size in device pixels already.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return draw(size, mode, scale);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(ImageList::ImageSize, ImageList::ImageSize)};
    }

    QIconEngine* clone() const override { return new PictureEngine(m_pictures, m_index); }

private:
    // The picture drawn `pixels` large, greyed by the style unless `mode` is
    // Normal, for a density of `ratio`.
    QPixmap draw(QSize pixels, QIcon::Mode mode, qreal ratio) const {
        if (pixels.isEmpty())
            return {};
        QPixmap picture = m_pictures->draw(m_index, pixels);
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        }
        picture.setDevicePixelRatio(ratio);
        return picture;
    }

    std::shared_ptr<ImageList::Pictures> m_pictures;
    int m_index;
};

} // namespace

ImageList::ImageList() {
    InitResources();
    m_pictures = std::make_shared<Pictures>();
}

QPixmap ImageList::image(int index, qreal ratio) const {
    if (index < 0 || index >= count() || ratio <= 0)
        return {};
    const int side = qMax(1, int(std::lround(ImageSize * ratio)));
    QPixmap picture = m_pictures->draw(index, QSize(side, side));
    picture.setDevicePixelRatio(ratio);
    return picture;
}

QIcon ImageList::icon(int index) const {
    if (index < 0 || index >= count())
        return {};
    return QIcon(new PictureEngine(m_pictures, index));
}
