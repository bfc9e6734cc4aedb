/*
 * Drives the audio mixer without a sound device: clips of constant level are registered and
 * played, and the test pulls samples with Mix() and compares them with sums worked out by hand.
 * What was started is read back from the captured trace, which is shared static state and
 * therefore cleared around each test. The last test opens a device through the dummy driver
 * instead.
 */
#include "engine/app/Engine.h"
#include "engine/audio/AudioMixer.h"
#include "engine/log/Log.h"
#include "engine/log/Trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace engine;

namespace {

// At the default rate of 1000 one sample lasts a millisecond and matches the fixture's mixer, so
// no resampling blurs the expected values.
std::shared_ptr<SoundClip> Constant(float value, int samples, int rate = 1000) {
    auto c = std::make_shared<SoundClip>();
    c->samples.assign(static_cast<size_t>(samples), value);
    c->sampleRate = rate;
    return c;
}

struct AudioMixerTest : ::testing::Test {
    std::unique_ptr<Engine> eng = std::make_unique<Engine>();
    AudioMixer* mixer = nullptr;
    void SetUp() override {
        Trace::SetCapture(true);
        Trace::ClearCaptured();
        // With the device closed, samples move only when a test calls Mix(), which makes voice
        // counts and lengths exact.
        mixer = &AudioMixer::Install(*eng, {.openDevice = false, .sampleRate = 1000});
    }
    void TearDown() override {
        Trace::SetCapture(false);
        Trace::ClearCaptured();
    }
    std::vector<float> Mix(int n) {
        // The filler 42 lies outside any valid level, so a sample that Mix() leaves unwritten
        // shows up as an error.
        std::vector<float> out(static_cast<size_t>(n), 42.f);
        mixer->Mix(out.data(), n);
        return out;
    }
    // Picks one field from the trace lines of one kind, in the order they were captured.
    static std::vector<std::string> Traced(const char* kind, const char* field) {
        std::vector<std::string> out;
        for (auto& line : Trace::Captured())
            if (line["kind"] == kind) out.push_back(line[field]);
        return out;
    }
};

}  // namespace

TEST_F(AudioMixerTest, EffectsAddUpForTheirLengthAndAreTraced) {
    EXPECT_EQ(AudioMixer::current(), mixer);
    EXPECT_FALSE(mixer->deviceOpen());
    mixer->Register("a", Constant(0.25f, 4));
    mixer->Register("b", Constant(0.5f, 2));
    EXPECT_TRUE(mixer->Play("a"));
    EXPECT_TRUE(mixer->Play("b", 0.5f));
    EXPECT_EQ(mixer->activeVoices(), 2);
    auto out = Mix(6);
    // Samples 0 and 1 hold 0.25 + 0.5 * 0.5 = 0.5. Then "b" has ended and "a" sounds alone at 0.25
    // for two more, followed by silence.
    const std::vector<float> expected{0.5f, 0.5f, 0.25f, 0.25f, 0, 0};
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
    EXPECT_EQ(mixer->activeVoices(), 0) << "finished voices are dropped";
    EXPECT_EQ(Traced("sound", "sound"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(AudioMixerTest, AClipAtAnotherRateIsResampled) {
    mixer->Register("slow", Constant(0.5f, 5, 500));  // 10 ms at half the mixer's rate
    mixer->Play("slow");
    auto out = Mix(12);
    int sounding = 0;
    for (float v : out) sounding += v > 0.1f;
    // 5 samples at 500 per second last 10 ms, or 10 output samples at 1000. The range leaves room
    // for one sample lost at the clip's end.
    EXPECT_GE(sounding, 9);
    EXPECT_LE(sounding, 10);
}

TEST_F(AudioMixerTest, SwitchesSilenceTheirBusAndMusicWaitsForItsSwitch) {
    CaptureLog log;
    mixer->Register("fx", Constant(0.3f, 100));
    mixer->Register("loop", Constant(0.2f, 3));
    mixer->SetMusicEnabled(false);
    EXPECT_FALSE(mixer->PlayMusic("loop", 1.f));
    EXPECT_EQ(mixer->music(), "loop") << "remembered";
    EXPECT_TRUE(Traced("music", "music").empty());
    for (float v : Mix(4)) EXPECT_EQ(v, 0);
    mixer->SetMusicEnabled(true);
    EXPECT_EQ(Traced("music", "music"), (std::vector<std::string>{"loop"}));
    // Seven samples of a three-sample loop cross its end twice, after samples 3 and 6.
    auto out = Mix(7);
    for (float v : out) EXPECT_NEAR(v, 0.2f, 1e-6f) << "the loop wraps without a gap";
    EXPECT_TRUE(mixer->PlayMusic("loop", 1.f));
    EXPECT_EQ(Traced("music", "music").size(), 1u) << "the same music again keeps playing";

    mixer->Play("fx");
    mixer->SetEffectsEnabled(false);
    EXPECT_EQ(mixer->activeVoices(), 0) << "switching off cuts what sounds";
    EXPECT_FALSE(mixer->Play("fx"));
    EXPECT_EQ(Traced("sound", "sound").size(), 1u) << "a silenced effect is not traced";
    mixer->StopMusic();
    for (float v : Mix(4)) EXPECT_EQ(v, 0);
    // Playing into a switched-off bus returns false but is no mistake, so it must not warn.
    EXPECT_TRUE(log.Messages(LogLevel::Warning).empty());
}

TEST_F(AudioMixerTest, UnknownNamesWarnOnceAndLoudMixesStayInRange) {
    CaptureLog log;
    EXPECT_FALSE(mixer->Play("nothing"));
    EXPECT_FALSE(mixer->Play("nothing"));
    auto warnings = log.Messages(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("no sound named 'nothing'"), std::string::npos);
    mixer->Register("loud", Constant(0.9f, 8));
    for (int i = 0; i < 6; ++i) mixer->Play("loud");
    // Six voices at 0.9 add up to 5.4. The mix must be held within 1, yet stay above 0.8, so
    // muting or wrapping around would fail too.
    for (float v : Mix(8)) {
        EXPECT_LE(std::fabs(v), 1.f);
        EXPECT_GT(v, 0.8f);
    }
}

TEST(AudioMixerDevice, TheDummyDriverOpensAndClosesCleanly) {
    Engine eng;
    AudioMixer& mixer = AudioMixer::Install(eng, {.driver = "dummy"});
    EXPECT_TRUE(mixer.deviceOpen());
    // 88200 samples at 44100 per second give two seconds, long enough that the open device cannot
    // play the clip out before the voice is counted.
    mixer.Register("a", std::make_shared<SoundClip>(SoundClip{std::vector<float>(88200, 0.1f), 44100}));
    EXPECT_TRUE(mixer.Play("a"));
    EXPECT_EQ(mixer.activeVoices(), 1) << "two seconds long, still sounding";
}
