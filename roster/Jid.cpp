#include "roster/Jid.h"

#include <QString>

#include <cstring>

namespace {

// Characters an address's user part may not hold besides white space and controls.
constexpr const char* kReserved = "\"&'/:<>@";

constexpr std::size_t kMaxLocalPart = 1023;
constexpr std::size_t kMaxDomain = 1023;

// Characters a server name may not hold besides white space and controls.
constexpr const char* kReservedInDomain = "\"&'/:<>@\\";

std::string DomainProblem(const std::string& domain) {
    if (domain.empty()) {
        return "The JID needs the server's name after \"@\".";
    }
    if (domain.size() > kMaxDomain) {
        return "The server's name is longer than 1023 bytes.";
    }
    const QString text = QString::fromStdString(domain);
    if (text.toStdString() != domain) {
        return "The server's name is not valid UTF-8 text.";
    }
    for (const QChar c : text) {
        if (c == u'@') {
            return "The JID can hold \"@\" only once: write an \"@\" in the buddy's own name "
                   "as \"%\".";
        }
        if (c.isSpace()) {
            return "The server's name cannot contain spaces.";
        }
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return "The server's name cannot contain control characters.";
        }
    }
    // An address in brackets, as for IPv6, holds colons.
    if (text.startsWith(u'[') && text.endsWith(u']')) {
        return {};
    }
    for (const QChar c : text) {
        if (c.unicode() < 0x80 && std::strchr(kReservedInDomain, char(c.unicode())) != nullptr) {
            return std::string("The server's name cannot contain the character \"") +
                   char(c.unicode()) + "\".";
        }
    }
    // One final dot is allowed ("example.org."), no other empty part.
    const QString name = text.endsWith(u'.') ? text.chopped(1) : text;
    if (name.isEmpty() || name.startsWith(u'.') || name.endsWith(u'.') ||
        name.contains(QStringLiteral(".."))) {
        return "The server's name cannot have an empty part between dots.";
    }
    return {};
}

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

std::string BuddyJidProblem(const std::string& jid) {
    if (jid.find('/') != std::string::npos) {
        return "A buddy's JID has no \"/\": type the user name, \"@\" and the server's name "
               "(like bob@example.org), without a resource.";
    }
    const std::size_t at = jid.find('@');
    if (at == std::string::npos) {
        return "The JID needs a user name, \"@\" and the server's name, like bob@example.org.";
    }
    const std::string user = jid.substr(0, at);
    if (user.empty()) {
        return "The JID needs a user name before \"@\".";
    }
    if (std::string problem = LocalPartProblem(user); !problem.empty()) {
        return problem;
    }
    return DomainProblem(jid.substr(at + 1));
}
