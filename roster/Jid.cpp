#include "roster/Jid.h"

#include <QString>

#include <cstring>

namespace {

// Characters an address's user part may not hold besides white space and controls.
constexpr const char* kReserved = "\"&'/:<>@";

constexpr std::size_t kMaxLocalPart = 1023;

}  // namespace

std::pair<std::string, std::string> SplitJid(const std::string& jid) {
    const std::size_t slash = jid.rfind('/');
    if (slash == std::string::npos) {
        return {jid, ""};
    }
    return {jid.substr(0, slash), jid.substr(slash + 1)};
}

std::string LocalPartProblem(const std::string& user) {
    if (user.size() > kMaxLocalPart) {
        return "The user name is longer than 1023 bytes.";
    }
    const QString text = QString::fromStdString(user);
    if (text.toStdString() != user) {
        return "The user name is not valid UTF-8 text.";
    }
    for (const QChar c : text) {
        if (c == u'@') {
            return "The user name cannot contain \"@\": type only the name before it, and "
                   "the server's name in the Server field.";
        }
        if (c.unicode() < 0x80 && std::strchr(kReserved, char(c.unicode())) != nullptr) {
            return std::string("The user name cannot contain the character \"") +
                   char(c.unicode()) + "\".";
        }
        if (c.isSpace()) {
            return "The user name cannot contain spaces.";
        }
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return "The user name cannot contain control characters.";
        }
    }
    return {};
}
