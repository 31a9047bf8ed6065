#pragma once

#include <functional>
#include <memory>
#include <mutex>

class QObject;

// Hands work from a network thread to the GUI thread, in order. Closing it (on the GUI
// thread) drops whatever is posted from then on, so a connection that is being let go
// can no longer reach its session.
class GuiMailbox {
  public:
    explicit GuiMailbox(QObject* receiver);  // lives on the GUI thread
    void Post(std::function<void()> job);
    void Close();

    // The mailbox of the connection whose network thread is the calling one; none on the
    // GUI thread, where handlers apply what they read at once.
    static GuiMailbox* OfThisThread();
    static void SetForThisThread(std::shared_ptr<GuiMailbox> mailbox);

  private:
    std::mutex mutex_;
    QObject* receiver_;
};
