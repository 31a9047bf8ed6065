/*
 * Runs one connection on a network thread: Run posts jobs that use Core there, and results come
 * back as functions posted to Core's mailbox. The constructor queues the job that makes the
 * stream, and the jobs of Login, OpenEncrypted, Exchange and Send dereference it, so jobs must run
 * in the order posted. Login and OpenEncrypted fill the shared report_, and a lost stream sets
 * ended_ and endReason_. Close takes it down in order: stream, thread, mailbox.
 */
#include "xmpp/XmppLink.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

#include "xmpp/GuiMailbox.h"
#include "xmpp/HandshakeWatchdog.h"

namespace {

// A connection that is given up still gets this long to end by itself before nobody
// waits for it any more (it may sit in a name look-up).
const int kGiveUpWaitMs = 100;

}  // namespace

// Each job holds a share of Core, so when Close stops waiting for a stuck thread, the job in
// progress keeps its objects after the link is gone.
struct XmppLink::Core {
    explicit Core(QObject* receiver) : mailbox(std::make_shared<GuiMailbox>(receiver)) {}
    HandshakeWatchdog watchdog;            // any thread
    std::shared_ptr<GuiMailbox> mailbox;   // any thread
    std::unique_ptr<SecureStream> stream;  // network thread only
};

XmppLink::XmppLink(const SecureStream::Target& target, int timeoutMs)
    : receiver_(std::make_unique<QObject>()),
      core_(std::make_shared<Core>(receiver_.get())),
      timeoutMs_(timeoutMs),
      report_(std::make_shared<std::optional<Report>>()) {
    GMainContext* context = thread_.Context();
    Run([target, context](Core& core) {
        GuiMailbox::SetForThisThread(core.mailbox);
        core.stream = std::make_unique<SecureStream>(context, target, core.watchdog);
    });
}

XmppLink::~XmppLink() {
    Close(false);
}

void XmppLink::Run(std::function<void(Core&)> job) {
    thread_.Post([core = core_, job = std::move(job)] { job(*core); });
}

void XmppLink::Login(const std::string& username, const std::string& password,
                     const std::string& resource, void* session, const Pings& pings, Lost lost) {
    // The link notes its end before the session hears of it.
    Lost noted = [this, lost = std::move(lost)](const std::string& reason) {
        // Runs on the GUI thread, posted through the mailbox, so ended_ and endReason_ need no
        // lock.
        ended_ = true;
        endReason_ = reason;
        lost(reason);
    };
    // Copied, as is report_, so that the job reads no member of the link from the network thread.
    const int timeoutMs = timeoutMs_;
    auto done = [report = report_](const Report& r) { *report = r; };
    Run([=](Core& core) {
        SecureStream& stream = *core.stream;
        stream.Login(username, password, resource, timeoutMs,
                     [&core, &stream, session, pings, done, noted](SecureStream::Outcome outcome) {
                         Report report{outcome, stream.Fingerprint(), stream.Reason(), {}};
                         if (outcome == SecureStream::Outcome::Ready) {
                             report.boundJid = stream.BoundJid();
                             report.rosterVersioning = stream.RosterVersioning();
                             std::weak_ptr<GuiMailbox> mailbox = core.mailbox;
                             stream.Serve(session, pings.intervalMs, pings.limitMs,
                                          [mailbox, noted](const std::string& reason) {
                                              if (auto box = mailbox.lock()) {
                                                  box->Post([noted, reason] { noted(reason); });
                                              }
                                          });
                         }
                         core.mailbox->Post([done, report] { done(report); });
                     });
    });
}

void XmppLink::OpenEncrypted() {
    const int timeoutMs = timeoutMs_;
    auto done = [report = report_](const Report& r) { *report = r; };
    Run([=](Core& core) {
        SecureStream& stream = *core.stream;
        stream.OpenEncrypted(timeoutMs, [&core, &stream, done](SecureStream::Outcome outcome) {
            Report report{outcome, stream.Fingerprint(), stream.Reason(), {}};
            core.mailbox->Post([done, report] { done(report); });
        });
    });
}

// Released with the job, wherever that ends: sent, or dropped with a stopped thread.
std::shared_ptr<LmMessage> XmppLink::Held(LmMessage* stanza) {
    // A shared_ptr because std::function needs a copyable job; it adopts the caller's reference
    // and adds none.
    return std::shared_ptr<LmMessage>(stanza, &lm_message_unref);
}

void XmppLink::Exchange(LmMessage* request, Reader reader) {
    Run([request = Held(request), reader, report = report_](Core& core) {
        core.stream->Exchange(request.get(), [&core, reader, report](LmMessage* answer) {
            // Posted ahead of the reader's function, so that function already finds the reason in
            // Reported().
            if (answer == nullptr) {
                // Why the stream ended instead of answering.
                core.mailbox->Post([report, why = core.stream->Reason()] {
                    if (*report) {
                        (*report)->reason = why;
                    }
                });
            }
            // The reader runs here, on the network thread, even for a null answer; only the
            // function it returns goes to the GUI thread.
            core.mailbox->Post(reader(answer));
        });
    });
}

void XmppLink::Send(LmMessage* stanza) {
    // A stanza that cannot go out means a stream that has ended: its end is reported.
    Run([stanza = Held(stanza)](Core& core) { core.stream->Send(stanza.get()); });
}

void XmppLink::BreakOff() {
    // Called directly, not through Run: a job would wait behind the very handshake that blocks the
    // thread.
    core_->watchdog.Fire();
}

void XmppLink::Close(bool deliver) {
    if (closed_) {
        return;
    }
    closed_ = true;
    // The stream is destroyed on its own thread, behind the jobs already queued, so stanzas passed
    // to Send before Close reach it first.
    Run([](Core& core) {
        core.stream.reset();
        GuiMailbox::SetForThisThread(nullptr);
    });
    thread_.Stop(deliver ? NetworkThread::kStopWaitMs : kGiveUpWaitMs);
    // Delivers the calls already queued for the receiver now, without an event loop, while the
    // mailbox is still open.
    if (deliver) {
        QCoreApplication::sendPostedEvents(receiver_.get(), QEvent::MetaCall);
    }
    core_->mailbox->Close();
}
