// The dispatcher and the server's archive of the account's messages: at each login, once
// the account says it keeps one, what came since the newest archived line the history
// holds is fetched page by page (ArchiveCatchUp) and merged into the history; open windows
// then read their lines again. Stretches the catch-up left are fetched when a window
// scrolls to them. Archived lines are never enacted, and only those sent since the login
// are shown as they come.
#include <QDateTime>

#include <set>
#include <utility>

#include "app/Dispatcher.h"
#include "roster/Jid.h"

void Dispatcher::ArchiveLoggedIn(const std::string& account) {
    StopArchive();
    archiveAccount_ = account;
    loginMs_ = QDateTime::currentMSecsSinceEpoch();
    catchUpWanted_ = true;
}

void Dispatcher::StopArchive() {
    if (catchUp_ != nullptr) {
        catchUp_->Stop();
    }
    catchUp_.reset();
    catchUpQuery_.clear();
    catchUpBuddies_.clear();
    gapQueries_.clear();
    catchUpWanted_ = false;
}

void Dispatcher::FetchArchive(bool connected) {
    if (!connected) {
        // What was not fetched stays a gap in the history, for the next login.
        if (catchUp_ != nullptr) {
            StopArchive();
        }
        return;
    }
    if (catchUpWanted_ && Session().ArchiveOffered() && history_.Keeps()) {
        StartCatchUp();
    }
    ArchiveAnswer answer;
    while (Session().PopArchiveAnswer(answer) == 0) {
        if (catchUp_ != nullptr && !catchUpQuery_.empty() && answer.queryId == catchUpQuery_) {
            CatchUpAnswered(answer);
        } else if (const auto gap = gapQueries_.find(answer.queryId); gap != gapQueries_.end()) {
            const ArchiveGap asked = gap->second;
            gapQueries_.erase(gap);
            GapAnswered(asked, answer);
        }
    }
}

void Dispatcher::StartCatchUp() {
    catchUpWanted_ = false;
    catchUp_ = std::make_unique<ArchiveCatchUp>(history_.Store(), archiveAccount_, loginMs_,
                                                archiveLimits_);
    if (const std::optional<ArchiveQuery> query = catchUp_->Start()) {
        catchUpQuery_ = Session().QueryArchive(*query);
        if (catchUpQuery_.empty()) {
            catchUp_->Stop();
        }
    }
}

void Dispatcher::CatchUpAnswered(const ArchiveAnswer& answer) {
    catchUpQuery_.clear();
    if (answer.refused) {
        catchUp_->Refused();
    } else {
        std::vector<HistoryLine> added;
        const std::optional<ArchiveQuery> next = catchUp_->PageArrived(answer.page, &added);
        for (const HistoryLine& line : added) {
            catchUpBuddies_.insert(line.buddy);
        }
        ShowArchived(added);
        if (next) {
            catchUpQuery_ = Session().QueryArchive(*next);
            if (catchUpQuery_.empty()) {
                catchUp_->Stop();
            }
        }
    }
    if (catchUp_->Done()) {
        // Only the windows of conversations that got lines read again.
        const std::set<std::string> merged = std::exchange(catchUpBuddies_, {});
        for (const Conversation& conversation : conversations_) {
            if (conversation.open && merged.count(NormalizeJid(conversation.bareJid)) != 0) {
                emit HistoryMerged(conversation.bareJid);
            }
        }
    }
}

void Dispatcher::GapAnswered(const ArchiveGap& gap, const ArchiveAnswer& answer) {
    // A query the archive refused gives the stretch up: nothing more comes of it.
    MergeGapPage(history_.Store(), gap, answer.refused ? ArchivePage() : answer.page,
                 archiveAccount_, QDateTime::currentMSecsSinceEpoch());
    if (const Conversation* conversation = FindOpen(gap.buddy)) {
        emit HistoryMerged(conversation->bareJid);
    }
}

void Dispatcher::FillGap(const ArchiveGap& gap) {
    // While the catch-up runs it narrows the gaps itself.
    if (catchUp_ == nullptr || !catchUp_->Done() || !Session().ArchiveOffered()) {
        return;
    }
    for (const auto& [id, asked] : gapQueries_) {
        if (asked.buddy == gap.buddy) {
            return;  // one stretch of a conversation at a time
        }
    }
    const std::string id = Session().QueryArchive(gap.query);
    if (!id.empty()) {
        gapQueries_[id] = gap;
    }
}

void Dispatcher::ShowArchived(const std::vector<HistoryLine>& added) {
    for (const HistoryLine& kept : added) {
        if (!catchUp_->Notifies(kept)) {
            continue;
        }
        const Conversation* conversation = FindOpen(kept.buddy);
        if (conversation == nullptr) {
            continue;
        }
        ChatLine line = ChatLineOf(kept);
        line.bareJid = conversation->bareJid;
        emit LineAdded(line);
    }
}
