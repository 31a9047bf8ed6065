// The user's message archive on the server (message archive management with result set
// pages): the queries put to it, its records gathered as they come, one message each, and
// the answer handed on when the query's end comes.

#include "roster/Jid.h"
#include "xmpp/JabberSession.h"
#include "xmpp/Namespaces.h"
#include "xmpp/SessionState.h"
#include "xmpp/Stanza.h"
#include "xmpp/StanzaReadings.h"
#include "xmpp/XmppTime.h"

namespace {

// A field of a submitted form with its one value.
void AddField(LmMessageNode* form, const char* var, const std::string& value,
              const char* type = nullptr) {
    LmMessageNode* field = AddChild(form, "field", nullptr);
    lm_message_node_set_attribute(field, "var", var);
    if (type != nullptr) {
        lm_message_node_set_attribute(field, "type", type);
    }
    AddChild(field, "value", nullptr, value);
}

// A record's moment as the archive takes it: whole seconds, widened so that the bounds
// still hold every record they were meant to.
std::string StampOf(std::int64_t ms, bool end) {
    const std::time_t seconds = WholeSeconds(ms);
    return XmppUtcStamp(end && seconds * 1000LL != ms ? seconds + 1 : seconds);
}

}  // namespace

std::string CJabberSession::QueryArchive(const ArchiveQuery& query) {
    if (State().current != this || query.max <= 0) {
        return {};
    }
    Stanza iq = NewStanza(nullptr, LM_MESSAGE_TYPE_IQ, LM_MESSAGE_SUB_TYPE_SET);
    if (!iq) {
        return {};
    }
    const std::string id = NewStanzaId(false);
    LmMessageNode* node = lm_message_get_node(iq.get());
    lm_message_node_set_attribute(node, "id", id.c_str());
    LmMessageNode* request = AddChild(node, "query", Ns::kMam);
    lm_message_node_set_attribute(request, "queryid", id.c_str());
    LmMessageNode* form = AddChild(request, "x", Ns::kDataForms);
    lm_message_node_set_attribute(form, "type", "submit");
    AddField(form, "FORM_TYPE", Ns::kMam, "hidden");
    if (!query.with.empty()) {
        AddField(form, "with", query.with);
    }
    if (query.startMs != 0) {
        AddField(form, "start", StampOf(query.startMs, false));
    }
    if (query.endMs != 0) {
        AddField(form, "end", StampOf(query.endMs, true));
    }
    // Backwards: the page before the id given, or the last page of all.
    LmMessageNode* page = AddChild(request, "set", Ns::kRsm);
    AddChild(page, "max", nullptr, std::to_string(query.max));
    AddChild(page, "before", nullptr, query.before);
    if (!Transmit(iq.release())) {
        return {};
    }
    archiveQueries_[id].most = static_cast<std::size_t>(query.max);
    return id;
}

void CJabberSession::ArchiveRecordArrived(const MessageReading& reading) {
    const auto waiting = archiveQueries_.find(reading.archiveResult->queryId);
    // A record for no query of ours, or beyond what was asked for, is not taken: no server
    // makes an answer grow without end.
    if (waiting == archiveQueries_.end() ||
        waiting->second.page.records.size() >= waiting->second.most) {
        return;
    }
    const MessageReading& message = *reading.forwarded;
    ArchiveRecord record;
    record.archiveId = reading.archiveResult->archiveId;
    record.from = message.from;
    record.to = message.to;
    record.stanzaId = message.id;
    // A bounce kept in the archive is no line of anyone's.
    record.body = message.type == "error" ? std::string() : message.body.value_or("");
    record.sentMs = reading.archiveResult->sentMs.value_or(
        message.delay ? static_cast<std::int64_t>(*message.delay) * 1000 : 0);
    waiting->second.page.records.push_back(std::move(record));
}

bool CJabberSession::ArchiveEnded(const IqReading& reading) {
    const auto waiting = archiveQueries_.find(reading.id);
    if (waiting == archiveQueries_.end()) {
        return false;
    }
    // Only the account answers for its archive.
    if (reading.from && !SameJid(*reading.from, State().ownBareJid)) {
        return true;
    }
    ArchiveAnswer answer;
    answer.queryId = reading.id;
    answer.page = std::move(waiting->second.page);
    archiveQueries_.erase(waiting);
    if (reading.type != "result") {
        answer.refused = true;
        answer.page = ArchivePage();
    } else if (reading.archiveEnd) {
        answer.page.first = reading.archiveEnd->first;
        answer.page.complete = reading.archiveEnd->complete;
    }
    archiveAnswers_.push_back(std::move(answer));
    return true;
}

int CJabberSession::PopArchiveAnswer(ArchiveAnswer& answer) {
    if (archiveAnswers_.empty()) {
        return 1;
    }
    answer = std::move(archiveAnswers_.front());
    archiveAnswers_.pop_front();
    return 0;
}

void CJabberSession::ForgetArchiveQueries() {
    archiveOffered_ = false;
    archiveQueries_.clear();
    archiveAnswers_.clear();
}
