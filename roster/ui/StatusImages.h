#pragma once

#include <QIcon>
#include <QList>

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

// Made once per process on first use and kept until the application object goes; each
// image is drawn when it is first shown. It is drawn for the common screen densities: at 16 pixels
// the marks are laid out pixel by pixel, from 1.5 times up they are drawn as outlines, so both stay
// sharp. A selected entry shows the same image as an unselected one.
const QList<QIcon>& StatusImages();
