#pragma once
// Pictures of tens of megabytes (a desktop drawn at a dense screen's pixels, an editor's canvas) are made
// when a window opens or changes size, into memory the system has never handed out before: in pages of
// 4 KB, each one a fault into the kernel on its first write, thousands for one picture. Such a picture is
// made here in memory the system may back with pages of 2 MB instead.

#include <QImage>
#include <QSize>

namespace qv::qt {

// An image of `size` pixels in `format`, uninitialised, as QImage(size, format) makes it. A large one has
// its pixels in memory of its own, advised for huge pages, and given back when the last copy sharing it
// goes; a copy that is written to gets ordinary memory, as for any image. A null image when there is no
// memory for it.
QImage makeLargeImage(QSize size, QImage::Format format);

}  // namespace qv::qt
