#include "engine/async/Awaitables.h"
#include "engine/async/TaskCompletionSource.h"
#include "engine/app/Engine.h"
#include "engine/log/Log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace engine;

namespace {

Task<int> Immediate(std::vector<std::string>& log) {
    log.push_back("body");
    co_return 7;
}

Task<> WaitFrames(std::vector<std::string>& log, int n) {
    log.push_back("before");
    for (int i = 0; i < n; ++i) {
        co_await NextFrame();
        log.push_back("frame");
    }
}

Task<> WaitMs(double ms, bool& done) {
    co_await Delay(ms);
    done = true;
}

Task<int> Inner() {
    co_await NextFrame();
    co_return 5;
}
Task<int> Outer() {
    int v = co_await Inner();
    co_return v * 2;
}

Task<> Fails() {
    co_await NextFrame();
    throw std::runtime_error("boom");
}

Task<std::thread::id> ResumeThread(TaskCompletionSource<int>& tcs, int& value) {
    value = co_await tcs;
    co_return std::this_thread::get_id();
}

}  // namespace

TEST(AsyncTest, EagerTaskRunsToFirstSuspensionSynchronously) {
    Engine eng;
    std::vector<std::string> log;
    Task<int> t = Immediate(log);
    EXPECT_EQ(log, std::vector<std::string>{"body"});
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(t.Result(), 7);

    log.clear();
    Task<> w = WaitFrames(log, 2);
    EXPECT_EQ(log, std::vector<std::string>{"before"});
    EXPECT_FALSE(w.IsCompleted());
    eng.Step();
    EXPECT_EQ(log.size(), 2u);
    eng.Step();
    EXPECT_TRUE(w.IsCompleted());
}

TEST(AsyncTest, DelayUsesUnscaledTimeOfTheManualClock) {
    Engine eng;
    eng.SetTimeScale(0);  // a frozen game clock must not hold a wall-clock wait back
    bool done = false;
    Task<> t = WaitMs(2000, done);
    eng.StepSeconds(1.99, 0.01);
    EXPECT_FALSE(done);
    eng.Step(0.01);
    EXPECT_TRUE(done);
    EXPECT_NEAR(eng.time().unscaledTime, 2.0, 1e-9);
}

TEST(AsyncTest, AwaitedTaskPassesItsResultAndDetachedTaskKeepsRunning) {
    Engine eng;
    int result = 0;
    {
        Task<int> t = Outer();
        EXPECT_FALSE(t.IsCompleted());
        eng.Step();
        ASSERT_TRUE(t.IsCompleted());
        result = t.Result();
    }
    EXPECT_EQ(result, 10);

    bool done = false;
    { Task<> dropped = WaitMs(100, done); }  // nobody keeps the task: it carries on
    eng.StepSeconds(0.2);
    EXPECT_TRUE(done);
}

TEST(AsyncTest, UnobservedFailureIsLoggedAndEndsOnlyThatTask) {
    Engine eng;
    CaptureLog log;
    { Task<> t = Fails(); }
    bool other = false;
    Task<> ok = WaitMs(10, other);
    eng.StepFrames(3);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "boom"));
    EXPECT_TRUE(other);
}

TEST(AsyncTest, CompletionFromAnotherThreadResumesOnMainThread) {
    Engine eng;
    TaskCompletionSource<int> tcs;
    int value = 0;
    Task<std::thread::id> t = ResumeThread(tcs, value);
    std::thread worker([&] { EXPECT_TRUE(tcs.TrySetResult(42)); });
    worker.join();
    EXPECT_FALSE(t.IsCompleted()) << "the waiter resumes only in the main thread's frame";
    EXPECT_FALSE(tcs.TrySetResult(1)) << "one-shot";
    eng.Step();
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(value, 42);
    EXPECT_EQ(t.Result(), std::this_thread::get_id());
}

TEST(AsyncTest, WaitUntilResumesWhenConditionHolds) {
    Engine eng;
    bool flag = false;
    int resumedAt = -1;
    auto body = [&]() -> Task<> {
        co_await WaitUntil([&] { return flag; });
        resumedAt = static_cast<int>(eng.time().frameCount);
    };
    Task<> t = body();
    eng.StepFrames(3);
    EXPECT_EQ(resumedAt, -1);
    flag = true;
    eng.Step();
    EXPECT_EQ(resumedAt, 4);
}

TEST(AsyncTest, PendingChainsAreFreedAtShutdown) {
    // Run under the leak checker: a coroutine still waiting when the engine goes must be freed.
    auto eng = std::make_unique<Engine>();
    TaskCompletionSource<> never;
    auto waiter = [&]() -> Task<> { co_await never; };
    { Task<> a = waiter(); }
    bool done = false;
    { Task<> b = WaitMs(100000, done); }
    { Task<int> c = Outer(); }
    eng.reset();
    EXPECT_FALSE(done);
}
