#pragma once
// App Tracking Transparency, as the iOS native library offers it to the consent module: two entry
// points with C linkage, and the controls of this stand-in (what the status reads, how the player
// answers the prompt).
//
// By default the status reads NOT_DETERMINED and a prompt is answered at once, from a thread of
// its own, with the status in TRAYFUL_ATT_ANSWER (0 to 3; default 2, denied): a headless run has
// nobody to ask, and an unknown answer must not grant tracking. Tests hold prompts and answer them
// themselves.
#include <cstdint>
#include <optional>

extern "C" {
/// Called once, without arguments, when the player has answered the prompt.
typedef void (*TrackingAuthorizationReply)(void);
/// The application's current authorization status: 0 not determined, 1 restricted, 2 denied,
/// 3 authorized.
int32_t GetTrackingAuthorizationStatusExtern(void);
/// Shows the system's tracking prompt and calls `reply` once when the player has answered.
void RequestTrackingAuthorizationExtern(TrackingAuthorizationReply reply);
}

namespace sdk::adid {

class TrackingAuthorization {
public:
    static constexpr int32_t kNotDetermined = 0;
    static constexpr int32_t kRestricted = 1;
    static constexpr int32_t kDenied = 2;
    static constexpr int32_t kAuthorized = 3;

    /// What GetTrackingAuthorizationStatusExtern answers from now on. Thread-safe.
    static void SetStatus(int32_t status);
    static int32_t Status();
    /// How the next prompts are answered: with that status at once (from a thread of their own),
    /// or, with nullopt, held until AnswerPrompt.
    static void SetPromptAnswer(std::optional<int32_t> status);
    /// Prompts shown since the last Reset.
    static int PromptCount();
    /// True while a held prompt waits for AnswerPrompt.
    static bool PromptPending();
    /// Answers the held prompt on the calling thread: sets the status, then calls the reply.
    /// False when no prompt is held.
    static bool AnswerPrompt(int32_t status);
    /// Status not determined, prompts answered from TRAYFUL_ATT_ANSWER, no prompt counted or held.
    static void Reset();
    /// Blocks until every reply started on a thread of its own has been delivered.
    static void WaitForReplies();
};

}  // namespace sdk::adid
