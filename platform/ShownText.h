#pragma once

#include <QString>
#include <string>

// Text from outside (a buddy's message, a name, a status, a server's words) made fit to
// show among the program's own words. Every bidirectional formatting character (embeddings,
// overrides and isolates, U+202A to U+202E and U+2066 to U+2069) becomes a visible U+FFFD,
// so that no text can turn "evil.exe" into "exe.live", and so does every control character
// but tab, line feed and carriage return (C0, DEL and C1, U+0080 to U+009F); and each line that
// holds right-to-left letters is isolated (U+2068 ... U+2069), so that it cannot reorder the words
// around it. Other text comes back unchanged.
QString ShownText(const QString& text);
std::string ShownText(const std::string& utf8);

// The text without the isolating marks that ShownText adds (those a text brought itself
// were already replaced), for copies that should hold what was received.
QString WithoutIsolation(QString text);
