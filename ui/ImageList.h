#pragma once

#include <QIcon>
#include <QPixmap>
#include <QVector>

// The eight 18 x 18 pictures shared by the file list, the tool bar, the menus
// and the actions, cut from one strip of two rows of four. Picture n of the
// first four is the picture of FileStatus n.
class ImageList {
public:
    static constexpr int ImageSize = 18;
    static constexpr int Count = 8;

    enum Index {
        PendingImage = 0,
        ConvertedImage = 1,
        FailedImage = 2,
        SkippedImage = 3,
        AddImage = 4,
        ClearImage = 5,
        ConvertImage = 6,
        HelpImage = 7,
    };

    ImageList();

    int count() const { return static_cast<int>(m_images.size()); }
    // Picture `index`, or a null pixmap for an index outside the list.
    QPixmap image(int index) const;
    QIcon icon(int index) const;

private:
    QVector<QPixmap> m_images;
};
