// The pass session without a window: the test is the window's thread, and a
// wake only sets a flag it waits on.
#include "ui/common/pass_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <string>
#include <vector>

#include "watched.h"

namespace seamwell::ui {
namespace {

using Lines = std::vector<std::string>;
using test::Watched;

// A pass that reports "1", waits for the test's release, then reports "2"
// unless it was asked to stop by then.
struct ReleasedPass {
    Watched<bool> reported;
    Watched<bool> release;
    std::atomic<bool> sawStop{false};

    StoppableSyncPass function() {
        return [this](ResultLog& log, const std::atomic<bool>& stop) {
            appendLine(log, "1");
            reported.set(true);
            release.waitFor(true);
            sawStop = stop.load();
            if (!stop) appendLine(log, "2");
            return PassSummary{};
        };
    }
};

// A pass that reports "1", then waits until the session asks it to stop.
struct PassHeldUntilStopped {
    Watched<bool> reported;
    std::atomic<bool> stopped{false};
    const PassSession* session = nullptr;  // set before the pass starts

    StoppableSyncPass function() {
        return [this](ResultLog& log, const std::atomic<bool>& stop) {
            appendLine(log, "1");
            reported.set(true);
            Watched<bool> asked;
            const std::stop_callback onStop(session->stopToken(), [&] { asked.set(true); });
            stopped = asked.waitFor(true) && stop.load();
            return PassSummary{};
        };
    }
};

// The session with its wakes counted and the news collected on each one.
struct Window {
    explicit Window(StoppableSyncPass pass)
        : session(std::move(pass), [this] {
              ++wakes;
              woken.set(true);
          }) {}

    // Waits for a wake and collects; adds the lines to `shown`.
    PassSession::News collectOnWake() {
        EXPECT_TRUE(woken.waitFor(true));
        woken.set(false);
        PassSession::News news = session.collect();
        shown.insert(shown.end(), news.lines.begin(), news.lines.end());
        return news;
    }
    // Collects until the pass has ended, or until a wake fails to come.
    PassSession::News collectToTheEnd() {
        PassSession::News news;
        for (int i = 0; i < 100 && !news.ended && !testing::Test::HasFailure(); ++i)
            news = collectOnWake();
        return news;
    }

    std::atomic<int> wakes{0};
    Watched<bool> woken;
    Lines shown;
    PassSession session;
};

TEST(PassSession, RunsOnePassAtATimeAndHandsOverItsLinesInOrder) {
    ReleasedPass pass;
    Window window(pass.function());
    EXPECT_EQ(window.session.state(), PassSession::State::Idle);
    ASSERT_TRUE(window.session.start());
    EXPECT_EQ(window.session.state(), PassSession::State::Running);
    EXPECT_FALSE(window.session.start()) << "a second press while one runs is ignored";

    ASSERT_TRUE(pass.reported.waitFor(true));
    const PassSession::News first = window.collectOnWake();
    EXPECT_EQ(first.lines, Lines{"1"});
    EXPECT_FALSE(first.ended);

    pass.release.set(true);
    const PassSession::News last = window.collectToTheEnd();
    EXPECT_TRUE(last.ended);
    EXPECT_FALSE(last.closeWindow);
    EXPECT_EQ(window.shown, (Lines{"1", "2"}));
    EXPECT_EQ(window.session.state(), PassSession::State::Idle);
    EXPECT_FALSE(pass.sawStop);

    // And again: a new pass with lines of its own only.
    window.shown.clear();
    ASSERT_TRUE(window.session.start());
    EXPECT_TRUE(window.collectToTheEnd().ended);
    EXPECT_EQ(window.shown, (Lines{"1", "2"}));
}

TEST(PassSession, LinesReportedBeforeTheWindowCollectsWakeItOnce) {
    const Lines many(500, "line");
    Watched<bool> reported;
    Watched<bool> release;
    Window window([&](ResultLog& log, const std::atomic<bool>&) {
        for (const std::string& line : many) appendLine(log, line);
        reported.set(true);
        release.waitFor(true);
        return PassSummary{};
    });
    ASSERT_TRUE(window.session.start());
    ASSERT_TRUE(reported.waitFor(true));
    EXPECT_EQ(window.wakes, 1);
    EXPECT_EQ(window.collectOnWake().lines, many);

    release.set(true);
    const PassSession::News last = window.collectToTheEnd();
    EXPECT_TRUE(last.ended);
    EXPECT_TRUE(last.lines.empty());
    EXPECT_EQ(window.wakes, 2);
}

TEST(PassSession, CloseRequestMayCloseAtOnceWhenIdleAndStopsARunningPassFirst) {
    PassHeldUntilStopped pass;
    Window window(pass.function());
    pass.session = &window.session;
    EXPECT_TRUE(window.session.requestClose()) << "no pass: the window closes now";

    ASSERT_TRUE(window.session.start());
    ASSERT_TRUE(pass.reported.waitFor(true));
    EXPECT_FALSE(window.session.requestClose()) << "the window waits for the pass";
    EXPECT_EQ(window.session.state(), PassSession::State::Closing);
    EXPECT_FALSE(window.session.start());
    const PassSession::News last = window.collectToTheEnd();
    EXPECT_TRUE(pass.stopped) << "the request reached the pass";
    EXPECT_TRUE(last.ended);
    EXPECT_TRUE(last.closeWindow);
    EXPECT_EQ(window.shown, Lines{"1"}) << "the pass ended after the file in progress";
    EXPECT_EQ(window.session.state(), PassSession::State::Idle);
}

TEST(PassSession, EndingTheSessionStopsTheRunningPassAndWaitsForIt) {
    PassHeldUntilStopped pass;
    {
        Window window(pass.function());
        pass.session = &window.session;
        ASSERT_TRUE(window.session.start());
        ASSERT_TRUE(pass.reported.waitFor(true));
    }
    EXPECT_TRUE(pass.stopped);
}

}  // namespace
}  // namespace seamwell::ui
