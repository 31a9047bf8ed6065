#include "xmpp/NetworkThread.h"

#include <glib.h>

#include <QDeadlineTimer>
#include <QThread>

#include <deque>
#include <mutex>
#include <utility>

// What the handle and the thread share; it lives as long as either of them.
struct NetworkThread::Shared {
    Shared() : context(g_main_context_new()), loop(g_main_loop_new(context, FALSE)) {}
    ~Shared() {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    static gboolean Drain(gpointer data) {
        auto* self = static_cast<Shared*>(data);
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            jobs.swap(self->jobs);
            self->scheduled = false;
        }
        for (auto& job : jobs) {
            job();
        }
        return G_SOURCE_REMOVE;
    }

    GMainContext* context;
    GMainLoop* loop;
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool scheduled = false;
    bool stopped = false;
};

namespace {

const unsigned kStackBytes = 256u << 20;

}  // namespace

class NetworkThread::Runner : public QThread {
  public:
    explicit Runner(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  protected:
    void run() override {
        g_main_context_push_thread_default(shared_->context);
        g_main_loop_run(shared_->loop);
        g_main_context_pop_thread_default(shared_->context);
        // Jobs that came too late still let go of what they hold, here.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->jobs.clear();
    }

  private:
    std::shared_ptr<Shared> shared_;
};

NetworkThread::NetworkThread() : shared_(std::make_shared<Shared>()), runner_(new Runner(shared_)) {
    runner_->setObjectName("xmpp");
    // Loudmouth releases a stanza recursively, one frame per level of nesting, and an
    // element it has no type for reaches no handler that could take it apart first: this
    // much stack (reserved, not used, until needed) takes millions of levels, more than
    // fit in the memory such a stanza needs.
    runner_->setStackSize(kStackBytes);
    runner_->start();
}

NetworkThread::~NetworkThread() {
    Stop();
}

GMainContext* NetworkThread::Context() const {
    return shared_->context;
}

void NetworkThread::Post(std::function<void()> job) {
    Shared& s = *shared_;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.stopped) {
        return;
    }
    s.jobs.push_back(std::move(job));
    if (!s.scheduled) {
        s.scheduled = true;
        // Above socket input, so that a stream that never stops sending cannot starve
        // the jobs (a close among them).
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_HIGH);
        g_source_set_callback(source, &Shared::Drain, &s, nullptr);
        g_source_attach(source, s.context);
        g_source_unref(source);
    }
}

void NetworkThread::Stop(int waitMs) {
    if (runner_ == nullptr) {
        return;
    }
    GMainLoop* loop = shared_->loop;
    Post([loop] { g_main_loop_quit(loop); });
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopped = true;
    }
    Runner* runner = std::exchange(runner_, nullptr);
    if (runner->wait(QDeadlineTimer(waitMs))) {
        delete runner;
        return;
    }
    QObject::connect(runner, &QThread::finished, runner, &QObject::deleteLater);
    if (runner->isFinished()) {
        runner->deleteLater();
    }
}
