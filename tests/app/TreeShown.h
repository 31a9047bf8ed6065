#pragma once

// What the main window's buddy tree shows, in a form tests compare easily.

#include <QStringList>
#include <QTreeWidget>

#include <string>

#include "roster/ui/RosterTreeCtrl.h"

// "group: label=image, ..." for every group, in the tree's order.
inline QStringList Shown(const QTreeWidget* tree) {
    QStringList shown;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = tree->topLevelItem(g);
        QStringList buddies;
        for (int b = 0; b < group->childCount(); ++b) {
            buddies << QStringLiteral("%1=%2")
                           .arg(group->child(b)->text(0))
                           .arg(CRosterTreeCtrl::ImageOf(group->child(b)));
        }
        shown << group->text(0) + ": " + buddies.join(", ");
    }
    return shown;
}

// The first buddy entry in the tree's order that shows `label`.
inline QTreeWidgetItem* Entry(const CRosterTreeCtrl* tree, const std::string& label) {
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        for (int b = 0; b < group->childCount(); ++b) {
            if (group->child(b)->text(0) == QString::fromStdString(label)) {
                return group->child(b);
            }
        }
    }
    return nullptr;
}
