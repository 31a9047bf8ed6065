#include "roster/Jid.h"

#include <QString>

#include <cstring>

namespace {

// Characters an address's user part may not hold besides white space and controls.
constexpr const char* kReserved = "\"&'/:<>@";

constexpr std::size_t kMaxLocalPart = 1023;

// The same for a server name (no longer either); in brackets (an IPv6 address) it holds
// colons.
constexpr const char* kReservedInDomain = "\"&'/:<>@\\";
constexpr const char* kReservedInBrackets = "\"&'/<>@\\";

// Why `what` ("The user name") cannot be `text`: too long, not UTF-8, or its first
// character that is reserved, white space or a control; empty when none of these.
std::string TextProblem(const std::string& text, const std::string& what, const char* reserved) {
    if (text.size() > kMaxLocalPart) {
        return what + " is longer than 1023 bytes.";
    }
    const QString shown = QString::fromStdString(text);
    if (shown.toStdString() != text) {
        return what + " is not valid UTF-8 text.";
    }
    for (const QChar c : shown) {
        if (c.unicode() != 0 && c.unicode() < 0x80 &&
            std::strchr(reserved, char(c.unicode())) != nullptr) {
            return what + " cannot contain the character \"" + char(c.unicode()) + "\".";
        }
        if (c.isSpace()) {
            return what + " cannot contain spaces.";
        }
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return what + " cannot contain control characters.";
        }
    }
    return {};
}

std::string DomainProblem(const std::string& domain) {
    if (domain.empty()) {
        return "The JID needs the server's name after \"@\".";
    }
    if (domain.find('@') != std::string::npos) {
        return "The JID can hold \"@\" only once: write an \"@\" in the buddy's own name as "
               "\"%\".";
    }
    const bool bracketed = domain.front() == '[' && domain.back() == ']';
    if (std::string problem = TextProblem(domain, "The server's name",
                                          bracketed ? kReservedInBrackets : kReservedInDomain);
        !problem.empty() || bracketed) {
        return problem;
    }
    // One final dot is allowed ("example.org."), no other empty part.
    const std::string name = domain.back() == '.' ? domain.substr(0, domain.size() - 1) : domain;
    if (name.empty() || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string::npos) {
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
    if (user.find('@') != std::string::npos && user.size() <= kMaxLocalPart) {
        return "The user name cannot contain \"@\": type only the name before it, and the "
               "server's name in the Server field.";
    }
    return TextProblem(user, "The user name", kReserved);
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
