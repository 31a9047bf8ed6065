#pragma once

#include <QRegularExpression>
#include <QString>
#include <QTextEdit>

#include "chat/ui/ChatWindowDlg.h"

// The transcript with every line's time written as "(hh:mm:ss)", and without the invisible
// break points that the window puts into very long words.
inline QString Transcript(const CChatWindowDlg* chat) {
    static const QRegularExpression time(QStringLiteral("^\\(\\d\\d:\\d\\d:\\d\\d\\)"),
                                         QRegularExpression::MultilineOption);
    return chat->transcript->toPlainText()
        .remove(QChar(0x200B))
        .replace(time, QStringLiteral("(hh:mm:ss)"));
}
