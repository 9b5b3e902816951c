#include "shell/gtk/main_queue.h"

#include <exception>
#include <iostream>
#include <utility>

namespace shell::gtk {

MainQueue::~MainQueue() { close(); }

bool MainQueue::post(std::function<void()> work) {
    const std::lock_guard lock(mutex_);
    if (closed_) return false;
    work_.push_back(std::move(work));
    // One idle source drains everything waiting, so a burst of posts costs one
    // wake-up of the loop.
    if (source_ == 0)
        source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
    return true;
}

void MainQueue::close() {
    std::deque<std::function<void()>> dropped;
    guint source = 0;
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(work_);
        source = std::exchange(source_, 0);
    }
    // The drain source holds a pointer to this queue; it must not fire after
    // the queue is gone, for instance when a later loop runs the same context.
    if (source != 0) g_source_remove(source);
    // `dropped` goes here, outside the lock: the work's destructors may post.
}

gboolean MainQueue::drain(gpointer self) {
    auto& queue = *static_cast<MainQueue*>(self);
    std::deque<std::function<void()>> batch;
    {
        const std::lock_guard lock(queue.mutex_);
        batch.swap(queue.work_);
        queue.source_ = 0;
    }
    for (auto& work : batch) {
        // An exception is a programming error, and it must not unwind through
        // the C frames of the GLib loop.
        try {
            work();
        } catch (const std::exception& error) {
            std::cerr << "halyx: posted work failed: " << error.what() << '\n';
            std::terminate();
        }
        // The queue may have been closed by this very work (the loop ended):
        // what is left of the batch is dropped, as close() drops its own.
        const std::lock_guard lock(queue.mutex_);
        if (queue.closed_) break;
    }
    return G_SOURCE_REMOVE;
}

}  // namespace shell::gtk
