#pragma once

#include <QIcon>
#include <QPixmap>

#include <memory>

// The pictures shared by the file list, the tool bar, the menus and the
// actions. The first eight are the cells of one strip of two rows of four
// 18 x 18 pictures (resources/images/imagelist.svg); picture n of the first
// four is the picture of FileStatus n. The Stop picture has a file of its own;
// the marks drawn over a status picture (a module, a removed source) and the
// Add Folder picture share another strip (resources/images/marks.svg).
// Every picture is drawn from its SVG source at the pixel density it is shown
// at, so it stays sharp at any scale.
class ImageList {
public:
    static constexpr int ImageSize = 18;
    static constexpr int Count = 12;

    enum Index {
        PendingImage = 0,
        ConvertedImage = 1,
        FailedImage = 2,
        SkippedImage = 3,
        AddImage = 4,
        ClearImage = 5,
        ConvertImage = 6,
        HelpImage = 7,
        StopImage = 8,
        ContainerMarkImage = 9,      // drawn over the status picture of a module
        SourceRemovedMarkImage = 10, // over the tick of an entry whose source went
        AddFolderImage = 11,
    };

    ImageList();

    int count() const { return Count; }
    // Picture `index`, 18 x 18 pixels drawn with `ratio` device pixels per
    // pixel (the pixmap's device pixel ratio), or a null pixmap for an index
    // outside the list.
    QPixmap image(int index, qreal ratio = 1.0) const;
    // Picture `index` as an icon that draws itself at whatever size and
    // pixel density it is asked for; a null icon for an index outside.
    QIcon icon(int index) const;

    class Pictures;

private:
    std::shared_ptr<Pictures> m_pictures; // shared with the icons
};
