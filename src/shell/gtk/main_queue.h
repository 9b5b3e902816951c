#pragma once
// Work handed to the GTK main thread from any thread.
#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>

namespace shell::gtk {

// A queue that the default GLib main context drains. Work posted before the
// loop runs waits for it; once the queue is closed, post() refuses new work
// and work still waiting is dropped without running, so that nothing touches
// the shell after its loop has ended.
class MainQueue {
  public:
    MainQueue() = default;
    ~MainQueue();
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // Any thread. False when the queue is closed.
    bool post(std::function<void()> work);
    // The main thread. Drops the waiting work there, so that whatever it owns
    // is released on the thread that owns the GTK objects.
    void close();

  private:
    static gboolean drain(gpointer self);

    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    bool closed_ = false;
    guint source_ = 0;  // the idle source that will drain the queue, if one is due
};

}  // namespace shell::gtk
