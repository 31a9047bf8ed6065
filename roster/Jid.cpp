#include "roster/Jid.h"

#include <idn2.h>

#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// Characters an address's user part may not hold besides white space and controls.
constexpr const char* kReserved = "\"&'/:<>@";

// Counted in bytes, not characters; TextProblem applies it to server names as well and repeats the
// number in its message.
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
    // Qt replaces bytes that are not UTF-8, so such text comes back changed.
    const QString shown = QString::fromStdString(text);
    if (shown.toStdString() != text) {
        return what + " is not valid UTF-8 text.";
    }
    for (const QChar c : shown) {
        // strchr also finds the terminating zero, so U+0000 is kept out here and reported as a
        // control character below. The 0x80 limit matters because the cast drops high bits: U+0122
        // would turn into a double quote.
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
    // A name in brackets skips the dot rules: the return below is taken for it even when no
    // problem was found.
    const bool bracketed = domain.front() == '[' && domain.back() == ']';
    if (std::string problem = TextProblem(domain, "The server's name",
                                          bracketed ? kReservedInBrackets : kReservedInDomain);
        !problem.empty() || bracketed) {
        return problem;
    }
    // One final dot is allowed ("example.org."), no other empty part.
    const std::string name = domain.back() == '.' ? domain.substr(0, domain.size() - 1) : domain;
    // At most one final dot is gone by now: "example.org." passes, while "example.org..", "." and
    // "a..b" fail.
    if (name.empty() || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string::npos) {
        return "The server's name cannot have an empty part between dots.";
    }
    return {};
}

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string AsciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// Unicode lower case, wide and narrow forms mapped to their plain ones, composed.
std::string LowerUnicode(const std::string& text) {
    if (IsAscii(text)) {
        return AsciiLower(text);
    }
    const QString unicode = QString::fromStdString(text);
    if (unicode.toStdString() != text) {
        return AsciiLower(text);  // not UTF-8: nothing to map it by
    }
    QString mapped;
    mapped.reserve(unicode.size());
    for (const QChar c : unicode) {
        // U+FF21, a wide A, becomes "A" here and "a" below. Characters with other decomposition
        // tags are kept as they are.
        const auto tag = c.decompositionTag();
        mapped += tag == QChar::Wide || tag == QChar::Narrow ? c.decomposition() : QString(c);
    }
    return mapped.toLower().normalized(QString::NormalizationForm_C).toStdString();
}

using Idn2Text = std::unique_ptr<char, decltype(&idn2_free)>;

std::string NormalizeDomain(std::string domain) {
    if (!domain.empty() && domain.back() == '.') {
        domain.pop_back();
    }
    const std::string lower = AsciiLower(domain);
    // An ASCII name with "xn--" still goes to the library, since it encodes a Unicode name and
    // must compare equal to it.
    if (IsAscii(lower) && lower.find("xn--") == std::string::npos) {
        return lower;  // the common case costs no library call
    }
    // International names: mapped and checked as IDNA2008 says, then in Unicode labels.
    char* ascii = nullptr;
    // A name the library refuses is just lower-cased, so it can still be compared.
    if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(domain.c_str()),
                       reinterpret_cast<uint8_t**>(&ascii),
                       IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK) {
        return LowerUnicode(domain);
    }
    // The library allocates both strings; their owners free them after the returned std::string
    // has been made from `unicode`.
    const Idn2Text asciiOwner(ascii, &idn2_free);
    char* unicode = nullptr;
    if (idn2_to_unicode_8z8z(ascii, &unicode, 0) != IDN2_OK) {
        return LowerUnicode(domain);
    }
    const Idn2Text unicodeOwner(unicode, &idn2_free);
    return unicode;
}

// An address in ASCII with no international label, as nearly every one is: its letters in
// lower case and one final dot of the domain dropped, in one copy. None otherwise.
std::optional<std::string> AsciiNormalized(const std::string& jid) {
    const std::size_t end = std::min(jid.find('/'), jid.size());
    std::string normalized = jid;
    std::size_t domain = 0;
    for (std::size_t i = 0; i < end; ++i) {
        char& c = normalized[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            return std::nullopt;
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c == '@' && domain == 0) {
            domain = i + 1;
        }
    }
    if (std::string_view(normalized).substr(domain, end - domain).find("xn--") !=
        std::string_view::npos) {
        return std::nullopt;
    }
    if (end > domain && normalized[end - 1] == '.') {
        normalized.erase(end - 1, 1);
    }
    return normalized;
}

}  // namespace

std::string NormalizeJid(const std::string& jid) {
    if (std::optional<std::string> ascii = AsciiNormalized(jid)) {
        return std::move(*ascii);
    }
    const std::size_t slash = jid.find('/');
    const std::string address = jid.substr(0, slash);
    const std::string resource = slash == std::string::npos ? "" : jid.substr(slash);
    const std::size_t at = address.find('@');
    if (at == std::string::npos) {
        return NormalizeDomain(address) + resource;
    }
    return LowerUnicode(address.substr(0, at)) + "@" + NormalizeDomain(address.substr(at + 1)) +
           resource;
}

// Resources count: the same address with two different resources is not the same JID.
bool SameJid(const std::string& a, const std::string& b) {
    return a == b || NormalizeJid(a) == NormalizeJid(b);
}

std::pair<std::string, std::string> SplitJid(const std::string& jid) {
    // Neither the user part nor the domain may hold "/": the first one starts the resource,
    // which may hold more.
    const std::size_t slash = jid.find('/');
    if (slash == std::string::npos) {
        return {jid, ""};
    }
    return {jid.substr(0, slash), jid.substr(slash + 1)};
}

// A text over the limit goes on to TextProblem, which reports the length first. An empty name
// passes.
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
    // Tested here because TextProblem accepts empty text. A second "@" ends up in the server part,
    // where DomainProblem refuses it.
    if (user.empty()) {
        return "The JID needs a user name before \"@\".";
    }
    if (std::string problem = TextProblem(user, "The buddy's user name", kReserved);
        !problem.empty()) {
        return problem;
    }
    return DomainProblem(jid.substr(at + 1));
}
