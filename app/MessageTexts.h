#pragma once

#include <string>
#include <vector>

#include "xmpp/XmppSession.h"

// The fixed texts of the main window, the login and the account creation, and what a
// conversation says besides its lines.

// Caption of the main window's own message boxes (the others carry the application title).
inline constexpr const char* kMainCaption = "Pawpalio";

inline constexpr const char* kNotImplemented =
    "We're terribly sorry!\r\n\r\nThis feature is not implemented in Kennelco Messenger "
    "v.1.0.\r\n";

// Where a buddy goes whose group was left empty.
inline constexpr const char* kUnfiledGroup = "Unfiled";

inline constexpr const char* kSelectBuddyFirst = "You must select a buddy before chatting";

// The notice of "Register IM account...": the not-implemented notice and a workaround.
std::string GatewayNotice();

// "You are already logged in ... Logout and connect to another server?"; `known` is false
// when the session cannot tell its server.
std::string ReloginQuestion(bool known, const std::string& server, int port);

// What a failed login says, by the result of Connect; the session's reason, when there is
// one, follows on a line of its own (not for a wrong password, which says it all).
std::string LoginFailureText(XmppSession::ConnectResult connectResult, const std::string& server,
                             const std::string& reason = {});

// What account creation says, by the result of RegisterAccount; as above with the reason
// (a server error already names its own).
std::string AccountCreationText(XmppSession::RegisterResult result, const std::string& server,
                                const std::string& errorText, const std::string& reason = {});

// Asks whether to trust a server's certificate that could not be verified.
std::string CertificateQuestion(const std::string& server, const std::string& fingerprint);
// Asks whether to trust a server's certificate that does not verify and differs from the
// one trusted for that server before.
std::string ChangedCertificateQuestion(const std::string& server, const std::string& pinned,
                                       const std::string& fingerprint);
// "sha256:" and hex digits as people compare them: upper case, in colon-separated pairs,
// sixteen to a line.
std::string ShowFingerprint(const std::string& fingerprint);

std::string LogoutFailureText(int result);

// Said once in a run when the settings file could not be written.
std::string SettingsNotSavedText(const std::string& file);

// Said when no web browser would open a page of the Help menu.
std::string NoBrowserText(const std::string& url);

// In a buddy's conversation. "Your message could not be delivered: " and the reason in
// plain words, the server's own words after it in parentheses, and the first words of the
// line it answers, when known, in quotation marks.
std::string UndeliveredText(const std::string& reason, const std::string& serverText,
                            const std::string& lineStart);
// "Rex invites you to the group chat room@server", and his reason in quotation marks.
std::string InvitationText(const std::string& inviter, const std::string& room,
                           const std::string& reason);
// What the window shows while the buddy types: "Rex is typing…".
std::string TypingText(const std::string& buddy);

// Asked before the program ends while lines the user typed have not been sent.
std::string UnsentLinesQuestion(std::size_t count);

// Asked before Delete History deletes the conversation with the buddy (as the user knows
// him: his name and JID) or, with an empty buddy, every conversation of the account.
std::string DeleteHistoryQuestion(const std::string& buddy, const std::string& account);
// Said when that could not be done.
std::string HistoryNotDeletedText();
// Asked when servers left the login's server list and these accounts on them have a
// history on this computer.
std::string ForgetAccountsQuestion(const std::vector<std::string>& accounts);
// Said when files of those accounts' histories stay in the folder.
std::string HistoriesNotRemovedText(const std::vector<std::string>& accounts,
                                    const std::string& folder);
