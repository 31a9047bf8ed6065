#include "platform/ShownText.h"

namespace {

constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kPopDirectionalIsolate(0x2069);
constexpr QChar kReplacement(0xFFFD);

// What a text could hide or fake things with: the bidirectional formatting characters, and
// the C0 and C1 controls and DEL (a terminal's escapes among them) except tab and the line
// breaks.
bool ShowsAsMark(QChar c) {
    const char16_t u = c.unicode();
    if (u == '\t' || u == '\n' || u == '\r') {
        return false;
    }
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

// Arabic-script digits (DirAN) count too, though they are not letters.
bool IsRightToLeft(QChar c) {
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
}

}  // namespace

QString ShownText(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    // Lines end at paragraph separators (line feeds among them), where isolates end too.
    qsizetype lineStart = 0;
    bool rightToLeft = false;
    const auto endLine = [&] {
        if (rightToLeft) {
            out.insert(lineStart, kFirstStrongIsolate);
            out += kPopDirectionalIsolate;
        }
        rightToLeft = false;
    };
    for (const QChar c : text) {
        if (ShowsAsMark(c)) {
            out += kReplacement;
            continue;
        }
        if (c.direction() == QChar::DirB) {
            endLine();
            out += c;
            lineStart = out.size();
            continue;
        }
        rightToLeft = rightToLeft || IsRightToLeft(c);
        out += c;
    }
    endLine();
    return out;
}

std::string ShownText(const std::string& utf8) {
    return ShownText(QString::fromStdString(utf8)).toStdString();
}

QString WithoutIsolation(QString text) {
    return text.remove(kFirstStrongIsolate).remove(kPopDirectionalIsolate);
}
