#pragma once

#include <QString>

#include <vector>

class QTreeWidgetItem;

// The order of the buddy tree's entries: by text regardless of letter case; texts that
// differ only in case keep a fixed order among themselves.
bool LabelLess(const QString& a, const QString& b);

// Sorts entries by their text in that order, keeping the order of equal texts (the order
// one-by-one insertion behind equal texts gives). Each text is folded once, so a rebuild
// that brings thousands of entries sorts them in n log n cheap comparisons.
void SortByLabel(std::vector<QTreeWidgetItem*>& entries);
