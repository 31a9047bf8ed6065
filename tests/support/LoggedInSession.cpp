/*
 * Brings up a test world step by step: server, accounts, pinned certificate, the session as first
 * user, then a buddy for each other user. The first step that fails records its reason and ends
 * start(), and stop() copes with whatever had been made by then.
 */
#include "tests/support/LoggedInSession.h"

LoggedInSession::LoggedInSession(std::unique_ptr<XmppTestServer> server,
                                 std::vector<std::string> users)
    : server_(std::move(server)), users_(std::move(users)) {}

LoggedInSession::~LoggedInSession() {
    stop();
}

// Returns false so that a failing step can store its reason and leave in one statement.
bool LoggedInSession::Fail(const QString& what) {
    error_ = what;
    return false;
}

bool LoggedInSession::start() {
    if (users_.empty()) {
        return Fail("no users");
    }
    if (!server_->start()) {
        return Fail(server_->error());
    }
    for (const std::string& user : users_) {
        if (!server_->addUser(user, kPassword)) {
            return Fail(QString::fromStdString("cannot add " + user));
        }
    }
    // Must precede Connect, which refuses a certificate that is not pinned.
    server_->pinCertificate();
    session_ = std::make_unique<CJabberSession>();
    if (session_->Connect(server_->host(), server_->port(), user(), kPassword) !=
        CJabberSession::ConnectResult::Ok) {
        return Fail(QString::fromStdString("login failed: " + session_->FailureReason()));
    }
    if (session_->SendPresence(PresenceAvailable, "") != 0) {
        return Fail("no presence");
    }
    for (std::size_t i = 1; i < users_.size(); ++i) {
        auto buddy = std::make_unique<SlixmppBuddy>(*server_, users_[i], kPassword);
        if (!buddy->login()) {
            return Fail(QString::fromStdString(users_[i] + " cannot log in"));
        }
        buddies_[users_[i]] = std::move(buddy);
    }
    return true;
}

void LoggedInSession::stop() {
    for (auto& [user, buddy] : buddies_) {
        buddy->logout();
    }
    // Emptied so that the destructor's stop() after an explicit one logs nobody out twice.
    buddies_.clear();
    if (session_ != nullptr) {
        session_->Disconnect();
    }
}
