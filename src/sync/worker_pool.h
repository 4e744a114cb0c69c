// Threads that take the items of one task at a time, side by side: a pass
// converts many pairs at once with them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace seamwell {

// The workers a pass uses where it is not told: one per core, and never
// fewer than four, as the work mostly waits on the disk.
unsigned defaultWorkers();

class WorkerPool {
public:
    // At most `workers` items run at once, the calling thread's among them;
    // 0 or 1 runs every item on the calling thread. The other threads start
    // when a task first has more than one item.
    explicit WorkerPool(unsigned workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // How many items may run at once.
    unsigned size() const { return workers_; }

    // Calls `item(i)` for every i below `count`, each once, taken in order of
    // i, and returns when all have returned. `item` must not throw.
    void run(std::size_t count, const std::function<void(std::size_t)>& item);

private:
    void work();
    void takeItems(const std::function<void(std::size_t)>& item, std::size_t count);

    unsigned workers_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* item_ = nullptr;
    std::size_t count_ = 0;
    // Taken and counted without the lock, so that threads taking small items
    // side by side do not queue on it.
    std::atomic<std::size_t> next_{0};      // the next item to take
    std::atomic<std::size_t> finished_{0};  // items that have returned
    unsigned active_ = 0;     // threads taking items of the task; a task ends with none
    unsigned long task_ = 0;  // counts the tasks, so that a thread takes each once
    bool ending_ = false;
};

}  // namespace seamwell
