// The pass session without a window: the test is the window's thread, and a
// wake only sets a flag it waits on.
#include "ui/pass_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace seamwell::ui {
namespace {

using Lines = std::vector<std::string>;

// Waits for `flag`; gives up after 20 seconds so that a fault fails the test
// instead of hanging it.
bool waitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 20000 && !flag; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

// A pass that reports "1", waits for the test's release (or a stop), then
// reports "2" unless stopped.
struct HeldPass {
    std::atomic<bool> release{false};
    std::atomic<bool> reported{false};
    std::atomic<bool> sawStop{false};

    StoppableSyncPass function() {
        return [this](ResultLog& log, const std::atomic<bool>& stop) {
            appendLine(log, "1");
            reported = true;
            while (!release && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawStop = stop.load();
            if (!stop) appendLine(log, "2");
            return PassSummary{};
        };
    }
};

// The session with its wakes counted and the news collected on each one.
struct Window {
    explicit Window(StoppableSyncPass pass)
        : session(std::move(pass), [this] {
              ++wakes;
              woken = true;
          }) {}

    // Waits for a wake and collects; adds the lines to `shown`.
    PassSession::News collectOnWake() {
        EXPECT_TRUE(waitFor(woken));
        woken = false;
        PassSession::News news = session.collect();
        shown.insert(shown.end(), news.lines.begin(), news.lines.end());
        return news;
    }
    // Collects until the pass has ended.
    PassSession::News collectToTheEnd() {
        PassSession::News news;
        for (int i = 0; i < 100 && !news.ended; ++i) news = collectOnWake();
        return news;
    }

    std::atomic<int> wakes{0};
    std::atomic<bool> woken{false};
    Lines shown;
    PassSession session;
};

TEST(PassSession, RunsOnePassAtATimeAndHandsOverItsLinesInOrder) {
    HeldPass pass;
    Window window(pass.function());
    EXPECT_EQ(window.session.state(), PassSession::State::Idle);
    ASSERT_TRUE(window.session.start());
    EXPECT_EQ(window.session.state(), PassSession::State::Running);
    EXPECT_FALSE(window.session.start()) << "a second press while one runs is ignored";

    ASSERT_TRUE(waitFor(pass.reported));
    const PassSession::News first = window.collectOnWake();
    EXPECT_EQ(first.lines, Lines{"1"});
    EXPECT_FALSE(first.ended);

    pass.release = true;
    const PassSession::News last = window.collectToTheEnd();
    EXPECT_TRUE(last.ended);
    EXPECT_FALSE(last.closeWindow);
    EXPECT_EQ(window.shown, (Lines{"1", "2"}));
    EXPECT_EQ(window.session.state(), PassSession::State::Idle);
    EXPECT_FALSE(pass.sawStop);

    // And again: a new pass with lines of its own only.
    pass.release = true;
    window.shown.clear();
    ASSERT_TRUE(window.session.start());
    EXPECT_TRUE(window.collectToTheEnd().ended);
    EXPECT_EQ(window.shown, (Lines{"1", "2"}));
}

TEST(PassSession, LinesReportedBeforeTheWindowCollectsWakeItOnce) {
    const Lines many(500, "line");
    std::atomic<bool> reported{false};
    std::atomic<bool> release{false};
    Window window([&](ResultLog& log, const std::atomic<bool>&) {
        for (const std::string& line : many) appendLine(log, line);
        reported = true;
        waitFor(release);
        return PassSummary{};
    });
    ASSERT_TRUE(window.session.start());
    ASSERT_TRUE(waitFor(reported));
    EXPECT_EQ(window.wakes, 1);
    EXPECT_EQ(window.collectOnWake().lines, many);

    release = true;
    const PassSession::News last = window.collectToTheEnd();
    EXPECT_TRUE(last.ended);
    EXPECT_TRUE(last.lines.empty());
    EXPECT_EQ(window.wakes, 2);
}

TEST(PassSession, CloseRequestMayCloseAtOnceWhenIdleAndStopsARunningPassFirst) {
    HeldPass pass;
    Window window(pass.function());
    EXPECT_TRUE(window.session.requestClose()) << "no pass: the window closes now";

    ASSERT_TRUE(window.session.start());
    ASSERT_TRUE(waitFor(pass.reported));
    EXPECT_FALSE(window.session.requestClose()) << "the window waits for the pass";
    EXPECT_EQ(window.session.state(), PassSession::State::Closing);
    EXPECT_FALSE(window.session.start());
    const PassSession::News last = window.collectToTheEnd();
    EXPECT_TRUE(pass.sawStop) << "the request reached the pass";
    EXPECT_TRUE(last.ended);
    EXPECT_TRUE(last.closeWindow);
    EXPECT_EQ(window.shown, Lines{"1"}) << "the pass ended after the file in progress";
    EXPECT_EQ(window.session.state(), PassSession::State::Idle);
}

TEST(PassSession, EndingTheSessionStopsTheRunningPassAndWaitsForIt) {
    HeldPass pass;
    {
        Window window(pass.function());
        ASSERT_TRUE(window.session.start());
        ASSERT_TRUE(waitFor(pass.reported));
    }
    EXPECT_TRUE(pass.sawStop);
}

}  // namespace
}  // namespace seamwell::ui
