// A value that other threads change and a test waits on: each change wakes
// the waiters, who look at it again; nobody looks on a timer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace seamwell::test {

// How long a wait lasts at most: far beyond any machine's pace, so a fault
// fails the test instead of hanging it, and a slow machine never does.
inline constexpr std::chrono::seconds kWaitDeadline{20};

template <class T>
class Watched {
public:
    // `change(value)` runs under the lock; then every waiter looks again.
    template <class Change>
    void change(Change&& change) {
        {
            const std::lock_guard hold(mutex_);
            std::forward<Change>(change)(value_);
        }
        changed_.notify_all();
    }
    void set(T value) {
        change([&](T& held) { held = std::move(value); });
    }

    // Waits until `done(value)` holds; false when the deadline comes first.
    template <class Done>
    bool waitUntil(Done&& done) const {
        std::unique_lock hold(mutex_);
        return changed_.wait_for(hold, kWaitDeadline, [&] { return done(std::as_const(value_)); });
    }
    bool waitFor(const T& wanted) const {
        return waitUntil([&](const T& value) { return value == wanted; });
    }

    T value() const {
        const std::lock_guard hold(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    T value_{};
};

}  // namespace seamwell::test
