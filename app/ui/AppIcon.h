#pragma once

#include <QIcon>
#include <QImage>
#include <string>

// The program's own icon, a white paw on a blue disc. The one drawing serves the windows
// (every common size), the PNG files of the desktop's icon theme and their SVG.
QIcon ApplicationIcon();
QImage ApplicationIconImage(int side);
std::string ApplicationIconSvg();
