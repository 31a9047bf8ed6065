/*
 * Turns results, names and reasons into finished English texts and returns them as new strings;
 * showing them is left to the callers. The functions keep no state between calls and can be used
 * in any order. Texts with values inside are put together by small helpers, which fill a pattern
 * or add a reason on its own line, or by plain joining. Where a detail is optional, an empty
 * string leaves it out together with its punctuation.
 */
#include "app/MessageTexts.h"

#include <cctype>
#include <cstdio>

#include "settings/ServerText.h"

namespace {

// Fills "%1" the way the account messages have it.
std::string ReplacePlaceholder(std::string pattern, const std::string& value) {
    // Only the first "%1" is replaced, and the value put in is not searched again, so a value that
    // itself contains "%1" stays as it is. A pattern without one comes back unchanged.
    const std::size_t at = pattern.find("%1");
    if (at != std::string::npos) {
        pattern.replace(at, 2, value);
    }
    return pattern;
}

template <typename... Args>
std::string Printf(const char* pattern, Args... args) {
    // The first pass only measures: " to server '%s'" with "a.org" gives 18, without the ending
    // zero. A negative result, an error, leads to an empty string. The arguments go through C
    // varargs, so strings must be passed as c_str(), and outside text belongs in the arguments,
    // not in the pattern.
    const int n = std::snprintf(nullptr, 0, pattern, args...);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    // The extra 1 is room for the ending zero, which lands on the string's own terminator. With
    // size() alone the last character would be cut off.
    std::snprintf(out.data(), out.size() + 1, pattern, args...);
    return out;
}

// The message, and on a line of its own why the system said it failed.
std::string WithReason(std::string message, const std::string& reason) {
    if (!reason.empty()) {
        message += "\n" + reason;
    }
    return message;
}

}  // namespace

std::string GatewayNotice() {
    // The std::string is needed because two C strings cannot be joined with +. kNotImplemented
    // already ends its line, so the "\r\n" after it makes an empty line.
    return std::string(kNotImplemented) +
           "\r\n"
           "Please use the following workaround:\r\n"
           "1. Start another XMPP client.\r\n"
           "2. Connect it to the same server as Pawpalio.\r\n"
           "3. Add or remove the accounts for the AOL AIM, MSN and Yahoo gateways as that "
           "client's instructions describe.\r\n"
           "4. Close that client and restart Pawpalio.\r\n"
           "5. The changes are then in effect in Pawpalio as well.\r\n";
}

std::string ReloginQuestion(bool known, const std::string& server, int port) {
    std::string part;
    if (known) {
        // The port is named only when it is not the default one: " to server 'a.org'" or, say, "
        // to server 'a.org:6000'". With an unknown server the part stays empty and the sentence
        // reads "You are already logged in."
        part = port == kDefaultPort ? Printf(" to server '%s'", server.c_str())
                                    : Printf(" to server '%s:%u'", server.c_str(), unsigned(port));
    }
    return Printf("You are already logged in%s.  Logout and connect to another server?",
                  part.c_str());
}

std::string LoginFailureText(XmppSession::ConnectResult connectResult, const std::string& server,
                             const std::string& reason) {
    // The reason is used differently by case: left out for a wrong password and a missing
    // encryption, in place of the whole text for a missing login method, and on a line after the
    // text otherwise.
    switch (connectResult) {
        case XmppSession::ConnectResult::AuthFailed:
            return "Unable to log in - Incorrect login or password";
        case XmppSession::ConnectResult::NoLoginMethod:
            // The session's reason names what the server asks for.
            return reason.empty()
                       ? Printf("The server '%s' offers no login method Pawpalio supports.",
                                server.c_str())
                       : reason;
        case XmppSession::ConnectResult::NotEncrypted:
            return Printf(
                "Unable to log in - the server '%s' does not offer an encrypted connection, "
                "and Pawpalio never sends a password unencrypted.",
                server.c_str());
        default:
            // Also reached by UntrustedCertificate when a reconnection fails with it. The number
            // is the enumerator's own value, so reordering the enum changes what users see.
            return WithReason(
                Printf("Unable to log in - error %d", static_cast<int>(connectResult)), reason);
    }
}

std::string AccountCreationText(XmppSession::RegisterResult result, const std::string& server,
                                const std::string& errorText, const std::string& reason) {
    switch (result) {
        case XmppSession::RegisterResult::Ok:
            return "Account created successfully.";
        case XmppSession::RegisterResult::OpenFailed:
            return WithReason(ReplacePlaceholder("Cannot connect to server '%1'", server), reason);
        case XmppSession::RegisterResult::LoggedIn:
            return "Cannot register account while logged on.  Please log out and try again.";
        case XmppSession::RegisterResult::ServerError:
            // Only errorText is shown here; a reason passed along is ignored.
            return ReplacePlaceholder("Server error: %1", errorText);
        case XmppSession::RegisterResult::NotOffered:
            return errorText.empty()
                       ? "This server does not allow creating accounts here."
                       : "This server does not allow creating accounts here.\n" + errorText;
        // Every result without a case of its own ends here, so one added to the enum gets this
        // text until it has its own.
        default:
            return WithReason(
                "Cannot register account: application out of resources.  Please restart "
                "Pawpalio, or contact customer support.",
                reason);
    }
}

std::string ShowFingerprint(const std::string& fingerprint) {
    // Everything up to the first colon is dropped as the name of the hash: "sha256:ab12cd" becomes
    // "AB:12:CD". The digits must come without separators, because the pairs are counted from here
    // on.
    const std::size_t colon = fingerprint.find(':');
    const std::string hex =
        colon == std::string::npos ? fingerprint : fingerprint.substr(colon + 1);
    std::string out;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        // A separator goes before each pair but the first. 32 digits are sixteen pairs, so at i =
        // 32 a line break takes the colon's place; 64 digits make two full lines.
        if (i > 0 && i % 2 == 0) {
            out += i % 32 == 0 ? "\r\n" : ":";
        }
        // Without the cast to unsigned char, toupper would be undefined for a negative char.
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i])));
    }
    return out;
}

std::string CertificateQuestion(const std::string& server, const std::string& fingerprint) {
    // The string from ShowFingerprint is a temporary; it lives until the end of this statement, so
    // its c_str() stays valid while Printf runs.
    return Printf(
        "The certificate of the server '%s' could not be verified.\r\n\r\n"
        "Its SHA-256 fingerprint is\r\n%s\r\n\r\n"
        "Trust this certificate only if you know it is the server's own. Trust it and "
        "connect?",
        server.c_str(), ShowFingerprint(fingerprint).c_str());
}

std::string ChangedCertificateQuestion(const std::string& server, const std::string& pinned,
                                       const std::string& fingerprint) {
    // The arguments follow the order of the text: server, trusted fingerprint, new fingerprint.
    // All three are C strings, so the compiler would not notice if two were swapped.
    return Printf(
        "The certificate of the server '%s' has changed since you last trusted it.\r\n\r\n"
        "The certificate you trusted has the SHA-256 fingerprint\r\n%s\r\n\r\n"
        "The server now shows a certificate with the fingerprint\r\n%s\r\n\r\n"
        "A server gets a new certificate when its certificate is renewed, but someone "
        "between you and the server can also show one of their own. Trust the new "
        "certificate only if you know the server has a new one. Trust it and connect?",
        server.c_str(), ShowFingerprint(pinned).c_str(), ShowFingerprint(fingerprint).c_str());
}

std::string LogoutFailureText(int result) {
    // Dispatcher::Logout asks for this text only when the result is not 0.
    return Printf("Unable to log out - error %d", result);
}

std::string SettingsNotSavedText(const std::string& file) {
    return Printf(
        "Pawpalio could not save its settings in the file\r\n%s\r\n\r\n"
        "Check that its folder can be written to and that the disk is not full. Until then, "
        "what changes in this run (a trusted certificate, the server list, a remembered "
        "password, window positions) is lost when Pawpalio ends.",
        file.c_str());
}

std::string NoBrowserText(const std::string& url) {
    return "No web browser could open the page\n" + url +
           "\nPlease open it in a web browser yourself.";
}

std::string UndeliveredText(const std::string& reason, const std::string& serverText,
                            const std::string& lineStart) {
    std::string text = "Your message could not be delivered: " + reason;
    // Each part is independent of the other. Reason "no such user", server text "gone" and line
    // start "Hi" end as: no such user (gone) — "Hi".
    if (!serverText.empty()) {
        text += " (" + serverText + ")";
    }
    if (!lineStart.empty()) {
        text += " \u2014 \"" + lineStart + "\"";
    }
    return text;
}

std::string InvitationText(const std::string& inviter, const std::string& room,
                           const std::string& reason) {
    // The inviter is shown as passed in; Dispatcher gives the name from the roster, or the JID
    // when there is none.
    std::string text = inviter + " invites you to the group chat " + room;
    if (!reason.empty()) {
        text += ": \"" + reason + "\"";
    }
    return text;
}

std::string TypingText(const std::string& buddy) {
    return buddy + " is typing\u2026";
}

std::string DeleteHistoryQuestion(const std::string& buddy, const std::string& account) {
    // An empty buddy widens the question to the whole account. With a buddy the account is not
    // mentioned, so the two questions cannot be mistaken for each other.
    const std::string whose = buddy.empty() ? "with every buddy of " + account : "with " + buddy;
    return "Delete your conversation history " + whose +
           "?\n\nEvery line of it kept on this computer is deleted for good. Where the server "
           "keeps an archive of your messages, they stay there but are not fetched again.";
}

std::string UnsentLinesQuestion(std::size_t count) {
    // Noun and verbs have to agree here and again below: 1 gives "A line you typed has not been
    // sent yet, and it is lost", 3 gives "3 lines you typed have not been sent yet, and they are
    // lost".
    const std::string lines =
        count == 1 ? "A line you typed has" : std::to_string(count) + " lines you typed have";
    return lines + " not been sent yet, and " + (count == 1 ? "it is" : "they are") +
           " lost if Pawpalio ends now.\n\nEnd Pawpalio anyway?";
}

std::string HistoryNotDeletedText() {
    return "The conversation history could not be deleted.";
}

namespace {

// The line break comes before each text, not after it. Following a text that ends in "\n" this
// leaves an empty line above the list, and the message does not end in a stray break. No texts
// give an empty string.
std::string OnePerLine(const std::vector<std::string>& texts) {
    std::string lines;
    for (const std::string& text : texts) {
        lines += "\n" + text;
    }
    return lines;
}

}  // namespace

std::string ForgetAccountsQuestion(const std::vector<std::string>& accounts) {
    // A single account is named within the sentence. front() needs a list that is not empty, which
    // the size check ensures; an empty list would get the plural text with no names under it.
    if (accounts.size() == 1) {
        return "The server of " + accounts.front() +
               " is no longer in the server list. Delete the conversation history of that "
               "account kept on this computer too?";
    }
    return "The server of these accounts is no longer in the server list. Delete their "
           "conversation histories kept on this computer too?\n" +
           OnePerLine(accounts);
}

std::string HistoriesNotRemovedText(const std::vector<std::string>& accounts,
                                    const std::string& folder) {
    // The folder stands on a line of its own, then an empty line, then the accounts. The list has
    // this form even for a single account, so the sentence needs no singular.
    return "Not every file of the conversation history of these accounts could be deleted "
           "from\n" +
           folder + "\n" + OnePerLine(accounts);
}
