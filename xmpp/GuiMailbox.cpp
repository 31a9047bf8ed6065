/*
 * Queues jobs on a receiver's event loop until closed, and remembers one mailbox per thread.
 */
#include "xmpp/GuiMailbox.h"

#include <QMetaObject>
#include <QObject>

namespace {

thread_local std::shared_ptr<CGuiMailbox> t_mailbox;

}  // namespace

CGuiMailbox::CGuiMailbox(QObject* receiver) : receiver_(receiver) {}

void CGuiMailbox::Post(std::function<void()> job) {
    // Held through the queueing as well, so once Close returns no Post can still be using the
    // receiver.
    std::lock_guard<std::mutex> lock(mutex_);
    if (receiver_ != nullptr) {
        QMetaObject::invokeMethod(receiver_, std::move(job), Qt::QueuedConnection);
    }
}

void CGuiMailbox::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_ = nullptr;
}

CGuiMailbox* CGuiMailbox::OfThisThread() {
    return t_mailbox.get();
}

void CGuiMailbox::SetForThisThread(std::shared_ptr<CGuiMailbox> mailbox) {
    t_mailbox = std::move(mailbox);
}
