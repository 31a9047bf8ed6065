// NewSession for the program: opens the session module.
#include <dlfcn.h>
#include <errno.h>

#include <cstdio>

#include "BuildSettings.h"
#include "platform/InstalledData.h"
#include "xmpp/module/SessionModule.h"

namespace {

// What the program has instead of a session when the module cannot be loaded: it stays
// offline, and every login says why.
class UnavailableSession : public XmppSession {
  public:
    explicit UnavailableSession(std::string reason) : reason_(std::move(reason)) {}

    ConnectResult Connect(const std::string&, int, const std::string&, const std::string&,
                          const std::string&) override {
        return ConnectResult::NoSession;
    }
    RegisterResult RegisterAccount(const std::string&, int, const std::string&, const std::string&,
                                   std::string&) override {
        return RegisterResult::OpenFailed;
    }
    const std::string& FailureReason() const override { return reason_; }

    int Disconnect() override { return 1; }
    bool IsConnected() override { return false; }
    int GetServer(std::string&, int&) override { return 1; }
    int PopEvent(SessionEvent&) override { return 1; }
    int PopPeerEvent(PeerEvent&) override { return 1; }
    int PopNotice(std::string&) override { return 1; }
    void SetEventWindow(QObject*) override {}
    int SetRosterCallback(RosterChangedCallback) override { return 0; }
    const std::string& CertificateFingerprint() const override { return none_; }
    std::string TrustedFingerprint(const std::string&) const override { return {}; }
    void TrustFingerprint(const std::string&, const std::string&) override {}
    bool LostToAnotherLogin() const override { return false; }
    void CancelWait() override {}
    int WaitLimitMs() const override { return 0; }
    const std::string& StampKeyWarning() const override { return none_; }
    std::optional<Bytes> EncryptPassword(const std::string&) const override { return std::nullopt; }
    std::optional<std::string> DecryptPassword(const Bytes&) const override { return std::nullopt; }
    int SendChatMessage(const std::string&, const SessionEvent&, SessionEvent*) override {
        return 1;
    }
    int SendChatState(const std::string&, ChatState) override { return 3; }
    int SendPresence(int, const std::string&) override { return 1; }
    int SendSubscribed(const std::string&) override { return 1; }
    int SendUnsubscribed(const std::string&) override { return 1; }
    int RequestRoster() override { return 1; }
    int SetRosterItem(const std::string&, const std::string&, const std::string&, bool) override {
        return 1;
    }
    int RemoveRosterItem(const std::string&) override { return 1; }
    int DropRequestEntry(const std::string&) override { return 1; }
    bool ArchiveOffered() const override { return false; }
    std::string QueryArchive(const ArchiveQuery&) override { return {}; }
    int PopArchiveAnswer(ArchiveAnswer&) override { return 1; }
    void SetShowOperatingSystem(bool) override {}
    RosterList& Roster() override { return roster_; }

  private:
    std::string reason_;
    std::string none_;
    RosterList roster_;
};

std::unique_ptr<XmppSession> Unavailable(const std::string& error) {
    std::string reason = "Pawpalio cannot go online: " + error +
                         ". Install what is missing (or Pawpalio again) and restart Pawpalio.";
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, reason.c_str());
    return std::make_unique<UnavailableSession>(std::move(reason));
}

}  // namespace

std::unique_ptr<XmppSession> NewSessionFrom(const std::string& modulePath) {
    // Kept to the end of the process: Loudmouth and GLib's types cannot be unloaded.
    void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return Unavailable(dlerror());
    }
    using Entry = decltype(&PawpalioNewSession);
    const auto entry = reinterpret_cast<Entry>(dlsym(module, "PawpalioNewSession"));
    if (entry == nullptr) {
        return Unavailable(modulePath + " is not Pawpalio's session module");
    }
    return std::unique_ptr<XmppSession>(entry());
}

std::unique_ptr<XmppSession> NewSession() {
    // Beside the program, never relative to the current folder.
    const auto path = ProgramLibraryFile(PAWPALIO_SESSION_MODULE);
    return path ? NewSessionFrom(path->string())
                : Unavailable("its own folder is unknown, and with it its session module");
}
