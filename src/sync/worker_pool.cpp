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
    next_.store(0);
    finished_.store(0);
    ++task_;
    lock.unlock();
    // Only as many threads as there are items besides the caller's.
    const std::size_t helpers = std::min<std::size_t>(count - 1, threads_.size());
    for (std::size_t i = 0; i < helpers; ++i) wake_.notify_one();
    takeItems(item, count);
    lock.lock();
    done_.wait(lock, [&] { return finished_.load() == count && active_ == 0; });
    item_ = nullptr;
}

// Takes items of the current task until none is left.
void WorkerPool::takeItems(const std::function<void(std::size_t)>& item, std::size_t count) {
    for (;;) {
        const std::size_t i = next_.fetch_add(1);
        if (i >= count) return;
        item(i);
        finished_.fetch_add(1);
    }
}

// A thread joins a task only while it runs (`item_` set) and is counted
// while it takes its items, so that none is left taking from a task that
// has ended when the next one begins.
void WorkerPool::work() {
    unsigned long seen = 0;
    for (;;) {
        const std::function<void(std::size_t)>* item = nullptr;
        std::size_t count = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return ending_ || (task_ != seen && item_ != nullptr); });
            if (ending_) return;
            seen = task_;
            item = item_;
            count = count_;
            ++active_;
        }
        takeItems(*item, count);
        const std::lock_guard<std::mutex> lock(mutex_);
        if (--active_ == 0) done_.notify_one();
    }
}

}  // namespace seamwell
