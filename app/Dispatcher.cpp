#include "app/Dispatcher.h"

#include <QTimerEvent>

#include <filesystem>
#include <system_error>

#include "aibo/Enactment.h"
#include "app/MessageTexts.h"
#include "emoticons/PackageSound.h"
#include "platform/FreedMemory.h"
#include "platform/Registry.h"
#include "platform/ShownText.h"
#include "xmpp/module/SessionModule.h"

namespace {

const char* const kTitleEnd = " - Pawpalio";

// Without a view: questions get the answer that changes nothing.
class UnansweredQuestions : public IUserQuestions {
  public:
    SubscriptionReply AskSubscription(const RosterItem&) override { return {}; }
    bool TrustCertificate(const std::string&, const std::string&) override { return false; }
    XmppSession::ConnectResult WhileConnecting(
        const std::string&, const std::function<XmppSession::ConnectResult()>& attempt) override {
        return attempt();
    }
};

std::string PackageFolder() {
    std::error_code error;
    return (std::filesystem::absolute(EMOTICON_FOLDER, error) / "").string();
}

}  // namespace

Dispatcher::Dispatcher(std::optional<int> aiboPort, QObject* parent)
    : QObject(parent),
      aiboLink_(aiboPort.value_or(SettingsStore::LoadAiboPort(AIBO_PORT))),
      packageFolder_(PackageFolder()),
      packageScan_(emoticons_),
      history_([this](const std::string& text) { historyProblems_.push_back(text); }),
      title_(std::string("(not connected)") + kTitleEnd) {
    connect(&packageScan_, &PackageScan::Finished, this, &Dispatcher::EnactWaiting);
    history_.SetGapHandler([this](const ArchiveGap& gap) { FillGap(gap); });
}

Dispatcher::~Dispatcher() {
    // The session outlives the members after it and must not report to them as they go.
    if (session_ != nullptr) {
        session_->SetRosterCallback(nullptr);
    }
}

XmppSession& Dispatcher::Session() {
    if (session_ == nullptr) {
        session_ = NewSession();
        session_->SetRosterCallback([this](RosterList* list) { return OnRosterChanged(list); });
        session_->SetEventWindow(this);
        session_->SetShowOperatingSystem(settings_.ShowOperatingSystem);
        // One that cannot go online says why at once (and again at every login).
        if (!session_->FailureReason().empty()) {
            emit Notice(session_->FailureReason(), Prompts::Icon::Stop);
        }
        // Its stamps and the remembered password use the key: said once, when first needed.
        if (!session_->StampKeyWarning().empty()) {
            emit Notice(session_->StampKeyWarning(), Prompts::Icon::Warning);
        }
    }
    return *session_;
}

bool Dispatcher::Connected() {
    return session_ != nullptr && session_->IsConnected();
}

IUserQuestions& Dispatcher::Questions() {
    static UnansweredQuestions unanswered;
    return questions_ != nullptr ? *questions_ : unanswered;
}

void Dispatcher::Start() {
    settings_ = SettingsStore::LoadSettings();
    const std::optional<StoredAiboLink> stored = SettingsStore::LoadAiboLink();
    aiboLinkStored_ = stored.has_value();
    if (stored) {
        aibo_ = {stored->model, stored->channel, stored->address};
    }
    timer_.start(kTickMs, this);
}

void Dispatcher::Stop() {
    timer_.stop();
    // The program ends: lines still waiting for the packages are not enacted after it.
    waitingEnactments_.clear();
}

void Dispatcher::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_.timerId()) {
        Tick();
        return;
    }
    QObject::timerEvent(event);
}

void Dispatcher::Tick() {
    LoadPackages();
    const bool connected = Connected();
    ShowRoster(connected);
    WatchConnection(connected);
    DeliverMessages();
    DeliverPeerEvents();
    FetchArchive(connected);
    ShowSessionNotice();
    ShowHistoryProblem();
    SendPendingLines();
    SendPausedStates();
    RefreshTitle();
    ShowReconnection();
    ReconnectIfDue();
    TellSaveFailure();
    emit Ticked();
}

void Dispatcher::LoadPackages() {
    if (packagesLoaded_) {
        return;
    }
    packagesLoaded_ = true;
    packageScan_.Start(packageFolder_);
}

void Dispatcher::ShowRoster(bool connected) {
    const bool changed = connected != lastConnected_;
    const bool dirty = rosterDirty_;
    rosterDirty_ = false;
    lastConnected_ = connected;
    if (dirty || changed) {
        // Every reported change set rosterDirty, so the tick that shows it takes the copy
        // at the latest: what the views show and the copy agree with the session.
        RefreshRosterCopy();
        emit RosterChanged();
    }
    if (changed) {
        emit ConnectionChanged(connected);
    }
    if (changed && !connected) {
        // The session, its roster and what its connection read are gone by now.
        GiveFreedMemoryBack();
    }
}

// One at a time: ticks go on while the box is open.
void Dispatcher::ShowSessionNotice() {
    if (showingNotice_ || session_ == nullptr) {
        return;
    }
    std::string notice;
    if (session_->PopNotice(notice) == 0) {
        showingNotice_ = true;
        emit Notice(notice, Prompts::Icon::Warning);
        showingNotice_ = false;
    }
}

void Dispatcher::RefreshTitle() {
    const std::string who = Connected() ? ownJid_ : std::string("(not connected)");
    const std::string title = ShownText(who) + kTitleEnd;
    if (title != title_) {
        title_ = title;
        emit TitleChanged(title_);
    }
}

void Dispatcher::TellSaveFailure() {
    if (const std::optional<std::string> file = Registry::TakeSaveFailure()) {
        emit Notice(SettingsNotSavedText(*file), Prompts::Icon::Warning);
    }
}

int Dispatcher::OnRosterChanged(RosterList* list) {
    if (list == nullptr) {
        return 0;
    }
    if (session_ != nullptr && list == &session_->Roster()) {
        // The session reports every single change, a fetched roster of n items n times.
        // Its list lives as long as the dispatcher, so it is copied once, when next needed.
        rosterCopyStale_ = true;
    } else {
        rosterCopy_ = *list;
        rosterCopyStale_ = false;
    }
    rosterDirty_ = true;
    return 0;
}

void Dispatcher::RefreshRosterCopy() {
    if (rosterCopyStale_) {
        rosterCopy_ = Session().Roster();
        rosterCopyStale_ = false;
    }
}

void Dispatcher::ApplyStoredAiboLink() {
    if (aiboLinkStored_) {
        ApplyAiboSettings(aibo_.aiboModel, aibo_.aiboChannel, aibo_.aiboAddress);
    }
}

void Dispatcher::ApplyAiboSettings(int model, int channel, const std::string& address) {
    ::ApplyAiboSettings(aiboLink_, model, channel, address);
}

void Dispatcher::StoreAiboLink(const AiboLinkSettings& chosen) {
    aibo_ = chosen;
    SettingsStore::StoreAiboLink({aibo_.aiboModel, aibo_.aiboChannel, aibo_.aiboAddress});
}

bool Dispatcher::Playable(const EmoticonPackage& package) const {
    return package.mcid != 0 || (aiboLink_.GetChannel() == LinkChannel::Sound &&
                                 (package.selectedModels & emoticons_.chosenModel) != 0);
}

void Dispatcher::PlayPackage(std::size_t position) {
    const auto& packages = emoticons_.packages;
    // The package may have gone, or lost what made it playable, since the caller saw it.
    if (position >= packages.size() || !Playable(packages[position])) {
        return;
    }
    const EmoticonPackage& package = packages[position];
    if (aiboLink_.GetChannel() == LinkChannel::Sound) {
        // The package's own sound, as the robot would play it; without one, an installed
        // package's numbered sound.
        std::string wave;
        if (ReadPackageSound(package.folder + package.fileName, emoticons_.chosenModel, wave) ==
            0) {
            PlayWaveData(wave);
            return;
        }
        if (package.mcid == 0) {
            return;
        }
    }
    aiboLink_.PlayEmoticon(package.mcid - FIRST_MCID);
}

void Dispatcher::SavePreferences(const MainWindowSettings& chosen) {
    settings_.StartMinimized = chosen.StartMinimized;
    settings_.HideWhenMinimized = chosen.HideWhenMinimized;
    SettingsStore::SaveSettings(settings_.StartMinimized, settings_.HideWhenMinimized);
    settings_.ShowNotifications = chosen.ShowNotifications;
    settings_.ReconnectAutomatically = chosen.ReconnectAutomatically;
    SettingsStore::SaveDesktopSettings(settings_.ShowNotifications,
                                       settings_.ReconnectAutomatically);
    settings_.ShowOperatingSystem = chosen.ShowOperatingSystem;
    SettingsStore::SaveShowOperatingSystem(settings_.ShowOperatingSystem);
    if (session_ != nullptr) {
        session_->SetShowOperatingSystem(settings_.ShowOperatingSystem);
    }
    // Switched off while waiting for the next try: no try comes.
    if (!settings_.ReconnectAutomatically) {
        StopReconnecting();
    }
    if (chosen.KeepHistory != settings_.KeepHistory) {
        settings_.KeepHistory = chosen.KeepHistory;
        SettingsStore::SaveKeepHistory(settings_.KeepHistory);
        FollowKeepHistory();
    }
}
