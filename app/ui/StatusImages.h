#pragma once

#include <QIcon>
#include <QList>

class QPainter;

// The eleven 16x16 images of the buddy tree, by index: 0 empty, 1 group expanded, 2 group
// collapsed, 3 available, 4 offline, 5 away, 6 extended away, 7 do not disturb, 8 free for
// chat, 9 unknown, 10 asking to subscribe.
enum StatusImage {
    ImageEmpty = 0,
    ImageGroupExpanded,
    ImageGroupCollapsed,
    ImageAvailable,
    ImageOffline,
    ImageAway,
    ImageExtendedAway,
    ImageDoNotDisturb,
    ImageFreeForChat,
    ImageUnknown,
    ImageRequesting,
    StatusImageCount
};

// Built once per process on first use and kept until the application object goes. Each
// image is drawn for the common screen densities, so it stays sharp on high-density screens.
const QList<QIcon>& StatusImages();

// Draws one image into the 16x16 square at the painter's origin.
void PaintStatusImage(QPainter& painter, int index);
