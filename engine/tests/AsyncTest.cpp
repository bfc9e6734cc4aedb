#include "engine/async/Awaitables.h"
#include "engine/async/TaskCompletionSource.h"
#include "engine/app/Engine.h"
#include "engine/log/Log.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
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

namespace {
Task<> DelayThenLog(Scheduler& s, double ms, std::string name, std::vector<std::string>& log, double thenMs = -1) {
    co_await Delay(ms);
    log.push_back(name + "@" + std::to_string(static_cast<int>(s.now() * 1000 + 0.5)));
    if (thenMs < 0) co_return;
    co_await Delay(thenMs);
    log.push_back(name + " again@" + std::to_string(static_cast<int>(s.now() * 1000 + 0.5)));
}
}  // namespace

TEST(AsyncTest, DelaysResumeByDeadlineThenArrivalWithinAFrame) {
    // Waiters added out of deadline order, two with one deadline, one long sleeper, and a waiter
    // that waits again inside a frame for a delay so short it is due in that same frame (after
    // the other waiter of the earlier deadline): each frame resumes the due ones by deadline,
    // equal deadlines in the order they were added.
    Engine eng;
    Scheduler& s = eng.scheduler();
    std::vector<std::string> log;
    std::vector<Task<>> tasks;
    tasks.push_back(DelayThenLog(s, 50, "c", log));
    tasks.push_back(DelayThenLog(s, 20, "a", log, 1e-7));
    tasks.push_back(DelayThenLog(s, 5000, "sleeper", log));
    tasks.push_back(DelayThenLog(s, 20, "b", log, 40));
    tasks.push_back(DelayThenLog(s, 30, "d", log));
    for (int i = 0; i < 5; ++i) eng.Step(0.02);  // frames at 20, 40, 60, 80 and 100 ms
    EXPECT_EQ(log, (std::vector<std::string>{"a@20", "b@20", "a again@20", "d@40", "c@60", "b again@60"}));
    EXPECT_EQ(s.WaitingCount(), 1u) << "the sleeper";
    eng.Step(5.0);
    EXPECT_EQ(log.back(), "sleeper@5100");
    EXPECT_EQ(s.WaitingCount(), 0u);
}

TEST(AsyncTest, ConditionWaitersResumeInOrderAndWaitAgainNextFrame) {
    // Conditions are checked every frame; the met ones resume in the order they began to wait,
    // the others keep waiting in theirs; a condition that throws ends its wait (logged).
    Engine eng;
    int gate = 0;
    std::vector<std::string> log;
    auto waiter = [&](std::string name, int opensAt, int rounds) -> Task<> {
        for (int r = 0; r < rounds; ++r) {
            // A capture too big for std::function's own storage: waiting must not need the heap.
            std::array<int, 8> pad{opensAt + r};
            co_await WaitUntil([&gate, pad] { return gate >= pad[0]; });
            log.push_back(name + std::to_string(gate));
        }
    };
    auto thrower = [&]() -> Task<> {
        co_await WaitUntil([&]() -> bool { if (gate >= 2) throw std::runtime_error("bad"); return false; });
        log.push_back("t" + std::to_string(gate));
    };
    std::vector<Task<>> tasks;
    tasks.push_back(waiter("x", 2, 2));
    tasks.push_back(thrower());
    tasks.push_back(waiter("y", 1, 1));
    tasks.push_back(waiter("z", 2, 1));
    for (gate = 1; gate <= 3; ++gate) eng.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"y1", "x2", "t2", "z2", "x3"}));
    EXPECT_EQ(eng.scheduler().WaitingCount(), 0u);
}

// Reading a result before the task is done is a programmer mistake: a debug build stops there with
// a message that says the fix.
TEST(AsyncDeathTest, ResultOfAPendingOrEmptyTaskStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out of this build type (run the debug preset)";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Engine eng;
    std::vector<std::string> log;
    Task<> pending = WaitFrames(log, 1);
    EXPECT_DEATH(pending.Result(), "before the task completed");
    Task<int> empty;
    EXPECT_DEATH(empty.Result(), "empty task");
    eng.Step();
    ASSERT_TRUE(pending.IsCompleted());
    pending.Result();  // completed: no longer a mistake
#endif
}
