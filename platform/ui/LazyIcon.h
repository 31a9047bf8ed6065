#pragma once

#include <QIcon>
#include <functional>

// An icon drawn when it is first shown or asked about, not when it is made: `draw` runs
// once for the icon and all its copies, and the icon it returns answers from then on.
QIcon LazyIcon(std::function<QIcon()> draw);
