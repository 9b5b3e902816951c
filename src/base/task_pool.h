#pragma once
// The agent's asynchronous runtime: a fixed set of worker threads running
// short tasks (task commands, follow-ups, blocking work) in the order they
// were spawned. Long-lived loops get threads of their own instead.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace base {

class TaskPool {
  public:
    explicit TaskPool(std::size_t workers);
    // Finishes the tasks already queued, then joins the workers.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Queues the task; false once the pool is stopping. A task that throws
    // ends only itself.
    bool spawn(std::function<void()> task);

    // Blocks until every task spawned so far has finished.
    void wait_idle();

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace base
