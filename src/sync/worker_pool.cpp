/*
 * Shares the items of one task between the calling thread and threads started on first need, with
 * the task's fields guarded by one mutex. run() publishes the task, wakes the threads, takes items
 * itself and then waits for the rest. There is one set of task fields, so shared runs must not
 * overlap or nest.
 */
#include "sync/worker_pool.h"

#include <algorithm>

namespace seamwell {

unsigned defaultWorkers() {
    return std::clamp(std::thread::hardware_concurrency(), 4u, 16u);
}

WorkerPool::WorkerPool(unsigned workers) : workers_(std::max(workers, 1u)) {}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& item) {
    if (count <= 1 || workers_ == 1) {
        for (std::size_t i = 0; i < count; ++i) item(i);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (threads_.empty())
        for (unsigned i = 1; i < workers_; ++i) threads_.emplace_back([this] { work(); });
    item_ = &item;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    ++task_;
    lock.unlock();
    wake_.notify_all();
    takeItems();
    lock.lock();
    // No item being left to take does not mean all have returned: others may still be using the
    // caller's `item`.
    done_.wait(lock, [this] { return finished_ == count_; });
    item_ = nullptr;
}

// Takes items of the current task until none is left.
void WorkerPool::takeItems() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (item_ != nullptr && next_ < count_) {
        const std::size_t i = next_++;
        const std::function<void(std::size_t)>& item = *item_;
        lock.unlock();
        item(i);
        lock.lock();
        if (++finished_ == count_) done_.notify_one();
    }
}

void WorkerPool::work() {
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The task number stops a thread from rejoining a task it has left; a late waker finds
            // `item_` null and sleeps on.
            wake_.wait(lock, [&] { return ending_ || (task_ != seen && item_ != nullptr); });
            if (ending_) return;
            seen = task_;
        }
        takeItems();
    }
}

}  // namespace seamwell
