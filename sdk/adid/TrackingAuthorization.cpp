/*
 * Plays the system's tracking permission: it keeps a status, counts prompts and decides how each
 * is answered. A prompt with a configured answer gets it on an answer thread, while one without is
 * held until AnswerPrompt. Either way the status is stored before the reply is called. The C entry
 * points and the class share one State under one mutex.
 */
#include "sdk/adid/TrackingAuthorization.h"

#include "engine/log/Log.h"
#include "engine/log/Trace.h"
#include "sdk/adid/AnswerThreads.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace sdk::adid {

namespace {

// Gives a denial for an unset variable as for an unreadable one, and never nullopt, so the
// environment cannot leave a prompt held. Only a single digit counts: "3" gives 3, "03" is
// refused. It runs under the State mutex and must not call methods that lock it.
std::optional<int32_t> AnswerFromEnvironment() {
    const char* text = std::getenv("TRAYFUL_ATT_ANSWER");
    if (!text) return TrackingAuthorization::kDenied;
    const std::string_view value(text);
    if (value.size() == 1 && value[0] >= '0' && value[0] <= '3') return value[0] - '0';
    engine::Log::Error("environment TRAYFUL_ATT_ANSWER='" + std::string(value) +
                       "': expected 0, 1, 2 or 3; the prompt is answered with 2 (denied)");
    return TrackingAuthorization::kDenied;
}

struct State {
    std::mutex mutex;
    int32_t status = TrackingAuthorization::kNotDetermined;
    // Tells an answer of nullopt chosen by SetPromptAnswer, which means hold, from no choice yet,
    // which means read the environment at the next prompt.
    bool answerConfigured = false;
    std::optional<int32_t> answer;
    TrackingAuthorizationReply held = nullptr;
    int prompts = 0;
};

State& Shared() {
    static State state;
    return state;
}

}  // namespace

void TrackingAuthorization::SetStatus(int32_t status) {
    std::lock_guard lock(Shared().mutex);
    Shared().status = status;
}

int32_t TrackingAuthorization::Status() {
    std::lock_guard lock(Shared().mutex);
    return Shared().status;
}

void TrackingAuthorization::SetPromptAnswer(std::optional<int32_t> status) {
    std::lock_guard lock(Shared().mutex);
    Shared().answerConfigured = true;
    Shared().answer = status;
}

int TrackingAuthorization::PromptCount() {
    std::lock_guard lock(Shared().mutex);
    return Shared().prompts;
}

bool TrackingAuthorization::PromptPending() {
    std::lock_guard lock(Shared().mutex);
    return Shared().held != nullptr;
}

bool TrackingAuthorization::AnswerPrompt(int32_t status) {
    TrackingAuthorizationReply reply = nullptr;
    {
        std::lock_guard lock(Shared().mutex);
        reply = Shared().held;
        if (!reply) return false;
        Shared().held = nullptr;
        Shared().status = status;
    }
    // Called outside the lock, because a reply may well read the status, and Status() takes the
    // same mutex.
    reply();
    return true;
}

void TrackingAuthorization::Reset() {
    std::lock_guard lock(Shared().mutex);
    State& s = Shared();
    s.status = kNotDetermined;
    s.answerConfigured = false;
    s.answer.reset();
    // The held reply is forgotten, not called, so a request still waiting for it gets no answer.
    s.held = nullptr;
    s.prompts = 0;
}

void TrackingAuthorization::WaitForReplies() { AnswerThreads::Wait(); }

}  // namespace sdk::adid

using sdk::adid::TrackingAuthorization;

extern "C" int32_t GetTrackingAuthorizationStatusExtern(void) { return TrackingAuthorization::Status(); }

extern "C" void RequestTrackingAuthorizationExtern(TrackingAuthorizationReply reply) {
    std::optional<int32_t> answer;
    {
        auto& s = sdk::adid::Shared();
        std::lock_guard lock(s.mutex);
        ++s.prompts;
        if (!s.answerConfigured) {
            // The environment's answer is kept for later prompts until Reset or SetPromptAnswer
            // replaces it.
            s.answerConfigured = true;
            s.answer = sdk::adid::AnswerFromEnvironment();
        }
        answer = s.answer;
        // A held prompt stands for the system's dialog on screen: the player answers it later.
        if (!answer) s.held = reply;
    }
    engine::Trace::Emit("tracking_authorization_prompt",
                        {{"answer", answer ? nlohmann::ordered_json(*answer) : nlohmann::ordered_json(nullptr)}});
    if (!answer) return;
    const int32_t status = *answer;
    sdk::adid::AnswerThreads::Start([reply, status] {
        // Status first, so that whoever the reply wakes reads the player's new decision and not
        // the old value.
        TrackingAuthorization::SetStatus(status);
        if (reply) reply();
    });
}
