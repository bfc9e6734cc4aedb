/*
 * Checks the two ways a tracking prompt gets its answer: held until AnswerPrompt is called, or set
 * ahead through SetPromptAnswer. CountReply takes no context, so it records replies in file-wide
 * atomics, which also lets it run on another thread. The fixture clears the shared prompt state
 * and the count before each test.
 */
#include "sdk/adid/TrackingAuthorization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using sdk::adid::TrackingAuthorization;

std::atomic<int> g_replies{0};
std::atomic<std::thread::id> g_replyThread;
void CountReply() {
    // The thread is stored before the count goes up, so whoever sees the new count also sees the
    // thread behind it.
    g_replyThread.store(std::this_thread::get_id());
    ++g_replies;
}

struct TrackingAuthorizationTest : ::testing::Test {
    void SetUp() override {
        TrackingAuthorization::Reset();
        g_replies = 0;
    }
    void TearDown() override {
        // Replies still on their way must land before the reset, or one could raise the next
        // test's count.
        TrackingAuthorization::WaitForReplies();
        TrackingAuthorization::Reset();
    }
};

TEST_F(TrackingAuthorizationTest, AHeldPromptRepliesOnceWhenAnsweredAndTheStatusFollows) {
    TrackingAuthorization::SetPromptAnswer(std::nullopt);
    EXPECT_EQ(GetTrackingAuthorizationStatusExtern(), TrackingAuthorization::kNotDetermined);
    RequestTrackingAuthorizationExtern(&CountReply);
    EXPECT_TRUE(TrackingAuthorization::PromptPending());
    EXPECT_EQ(g_replies.load(), 0);

    EXPECT_TRUE(TrackingAuthorization::AnswerPrompt(TrackingAuthorization::kAuthorized));
    EXPECT_FALSE(TrackingAuthorization::AnswerPrompt(TrackingAuthorization::kDenied)) << "nothing is held any more";
    EXPECT_EQ(g_replies.load(), 1);
    EXPECT_EQ(GetTrackingAuthorizationStatusExtern(), TrackingAuthorization::kAuthorized);
    EXPECT_EQ(TrackingAuthorization::PromptCount(), 1);
}

TEST_F(TrackingAuthorizationTest, AnAnswerGivenAheadRepliesFromAnotherThread) {
    TrackingAuthorization::SetPromptAnswer(TrackingAuthorization::kRestricted);
    RequestTrackingAuthorizationExtern(&CountReply);
    TrackingAuthorization::WaitForReplies();
    EXPECT_EQ(g_replies.load(), 1);
    EXPECT_NE(g_replyThread.load(), std::this_thread::get_id());
    EXPECT_EQ(GetTrackingAuthorizationStatusExtern(), TrackingAuthorization::kRestricted);
    EXPECT_FALSE(TrackingAuthorization::PromptPending());
}

}  // namespace
