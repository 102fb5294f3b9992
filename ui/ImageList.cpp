#include "ImageList.h"

#include <QImage>

// The resources live in the static ui library; this reference keeps the
// linker from dropping them.
static void InitResources() {
    Q_INIT_RESOURCE(orvik);
}

ImageList::ImageList() {
    InitResources();
    const QImage strip(QStringLiteral(":/images/imagelist.png"));
    constexpr int perRow = 4;
    for (int i = 0; i < Count; ++i) {
        const QRect cell((i % perRow) * ImageSize, (i / perRow) * ImageSize, ImageSize, ImageSize);
        m_images.push_back(QPixmap::fromImage(strip.copy(cell)));
    }
}

QPixmap ImageList::image(int index) const {
    return index >= 0 && index < count() ? m_images[index] : QPixmap();
}

QIcon ImageList::icon(int index) const {
    const QPixmap picture = image(index);
    return picture.isNull() ? QIcon() : QIcon(picture);
}
