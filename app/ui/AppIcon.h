#pragma once

#include <QIcon>

// The program's own icon, a white paw on a blue disc, drawn for every common size.
QIcon ApplicationIcon();
