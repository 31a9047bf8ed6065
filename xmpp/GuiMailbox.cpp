/*
 * Queues each job on the receiver's event loop under one mutex, so a Post that comes after Close
 * finds a null receiver and drops its job; a thread-local pointer lets each network thread find
 * its own mailbox.
 */
#include "xmpp/GuiMailbox.h"

#include <QMetaObject>
#include <QObject>

namespace {

thread_local std::shared_ptr<GuiMailbox> t_mailbox;

}  // namespace

GuiMailbox::GuiMailbox(QObject* receiver) : receiver_(receiver) {}

void GuiMailbox::Post(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (receiver_ != nullptr) {
        QMetaObject::invokeMethod(receiver_, std::move(job), Qt::QueuedConnection);
    }
}

void GuiMailbox::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_ = nullptr;
}

GuiMailbox* GuiMailbox::OfThisThread() {
    return t_mailbox.get();
}

void GuiMailbox::SetForThisThread(std::shared_ptr<GuiMailbox> mailbox) {
    t_mailbox = std::move(mailbox);
}
