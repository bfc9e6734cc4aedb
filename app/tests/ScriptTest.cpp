/*
 * Checks scripted runs from the text of a script to what the game did with it. The first test
 * gives text straight to ParseScript and compares messages and commands. The others call
 * RunSession inside the test process with SessionOptions, mostly with a script file written to a
 * temporary folder. What happened is then read from the JSON trace, the SessionResult or the
 * captured stderr. Tests that run a session twice keep the same data folder where the second run
 * depends on what the first one stored.
 */
#include "Script.h"
#include "Session.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using namespace trayfulapp;

TEST(ScriptTest, BadLinesNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Whole messages are compared, so changing any wording means changing it here. The second case
    // has its fault on the second line, which shows that the number follows the text and is not
    // fixed at 1.
    const Case cases[] = {
        {"tap 1", "s.txt:1: 'tap' takes two numbers, X and Y in pixels"},
        {"wait 1\njump 3", "s.txt:2: unknown command 'jump'"},
        {"key Nope", "s.txt:1: unknown key 'Nope'"},
        {"frames 1.5", "s.txt:1: 'frames' takes a whole number of frames"},
        {"wait -2", "s.txt:1: 'wait' takes a number of seconds (0 or more)"},
        {"answer LegalTerms", "s.txt:1: 'answer' takes a popup name and a button name"},
        // Numbers that parse but would overflow, never end or land nowhere.
        {"frames 1e10", "s.txt:1: 'frames' 1e10 is out of range (at most 2147483647)"},
        {"frames nan", "s.txt:1: 'frames' takes a whole number of frames"},
        {"wait nan", "s.txt:1: 'wait' takes a number of seconds (0 or more)"},
        {"wait inf", "s.txt:1: 'wait' takes a number of seconds (0 or more)"},
        {"tap 1e300 5", "s.txt:1: 'tap' position 1e300 5 is out of range (at most 1000000 pixels each way)"},
        {"tap 5 -inf", "s.txt:1: 'tap' takes two numbers, X and Y in pixels"},
    };
    for (const Case& c : cases) {
        auto refused = ParseScript(c.text, "s.txt");
        EXPECT_FALSE(refused) << c.text;
        EXPECT_EQ(refused.error(), c.error);
    }
    // Five lines give four commands: the comment line yields none, and the text after # on the tap
    // line is dropped.
    auto ok = ParseScript("# a comment\ntap 10 20  # trailing\nwait 0.5\nkey R\nquit\n", "s.txt");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_TRUE(ok.error().empty());
    ASSERT_EQ(ok->size(), 4u);
    EXPECT_EQ((*ok)[0].kind, ScriptCommand::Kind::Tap);
    EXPECT_EQ((*ok)[0].y, 20);
    EXPECT_EQ((*ok)[3].kind, ScriptCommand::Kind::Quit);
}

namespace {
// Reads one JSON value per line. A line that is not valid JSON throws, which fails the calling
// test.
std::vector<nlohmann::json> ReadTrace(const std::filesystem::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}
}  // namespace

TEST(ScriptTest, ScriptedRunTracesOnePickAndOneMatchInOrder) {
    auto dir = std::filesystem::temp_directory_path() / ("trayful-script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto script = dir / "pick.txt";
    // The two answers clear the consent popups of a fresh install, without which the level would
    // not be reached. The three Apple taps then make one match, with pauses so that each pick
    // lands before the next tap.
    std::ofstream(script) << "frames 3\nanswer LegalTerms ACCEPT\nframes 3\nanswer PersonalizedAds CANCEL\n"
                             "wait 2.5\ntap-item Apple\nwait 1\ntap-item Apple\nwait 1\ntap-item Apple\nwait 2\nquit\n";
    SessionOptions o;
    o.headless = true;
    o.level = 0;
    o.scriptFile = script.string();
    o.traceFile = (dir / "trace.jsonl").string();
    o.dataDir = (dir / "data").string();
    o.quiet = true;
    SessionResult r;
    ASSERT_EQ(RunSession(o, &r), 0);
    EXPECT_EQ(r.taps, 5) << "two consent answers and three items";
    EXPECT_EQ(r.matches, 1);
    std::vector<std::string> order;
    // Reduces the trace to the kinds this test is about, with a signal's name joined to its kind.
    // Other lines are skipped, so new trace kinds do not break the comparison.
    for (auto& line : ReadTrace(o.traceFile)) {
        std::string kind = line["kind"];
        if (kind == "signal") kind += ":" + line["name"].get<std::string>();
        if (kind == "tap" || kind == "pick" || kind == "landed" || kind == "match" || kind.rfind("signal:", 0) == 0)
            order.push_back(kind);
    }
    const std::vector<std::string> one = {"tap", "pick", "signal:MMFSelection", "landed"};
    // The two leading taps are the consent answers. With four entries for each of the three items
    // and two for the match, the full list is 3 + 12 + 2 = 17 entries.
    std::vector<std::string> expected = {"tap", "tap", "signal:HideLoadingView"};
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), one.begin(), one.end());
    expected.push_back("match");
    expected.push_back("signal:MMFMatch");
    EXPECT_EQ(order, expected);
    std::filesystem::remove_all(dir);
}

TEST(ScriptTest, FreshInstallShowsLegalTermsThenPersonalisedAds) {
    auto dir = std::filesystem::temp_directory_path() / ("trayful-consent-" + std::to_string(::getpid()));
    // A leftover folder could hold stored answers, and then no popup would appear.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto script = dir / "consent.txt";
    std::ofstream(script) << "frames 3\nanswer LegalTerms ACCEPT\nframes 3\nanswer PersonalizedAds DENY\nframes 3\nquit\n";
    SessionOptions o;
    o.headless = true;
    o.level = 0;
    o.scriptFile = script.string();
    o.traceFile = (dir / "trace.jsonl").string();
    o.dataDir = (dir / "data").string();
    o.quiet = true;
    ASSERT_EQ(RunSession(o), 0);
    std::vector<std::string> popups;
    // Popups, buttons and scene changes go into one list, so their order against each other is
    // checked as well as their presence.
    for (auto& line : ReadTrace(o.traceFile)) {
        std::string kind = line["kind"];
        if (kind == "popup_shown") popups.push_back("shown " + line["popup"].get<std::string>());
        if (kind == "popup_button") popups.push_back(line["popup"].get<std::string>() + " " + line["button"].get<std::string>());
        if (kind == "scene_loaded") popups.push_back("scene " + line["scene"].get<std::string>());
    }
    // Gameplay comes last: the level's scene is loaded after both questions have been answered,
    // and the second question is shown after the first has its answer.
    EXPECT_EQ(popups, (std::vector<std::string>{"scene Menu", "shown LegalTerms", "LegalTerms ACCEPT", "shown PersonalizedAds",
                                                "PersonalizedAds DENY", "scene Gameplay"}));
    // The next launch with the same data folder asks nothing.
    std::ofstream(script) << "frames 10\nquit\n";
    // Runs with the same options, trace file included. The first run's trace had popup_shown
    // lines, so the check below also relies on the trace being started anew.
    ASSERT_EQ(RunSession(o), 0);
    for (auto& line : ReadTrace(o.traceFile)) EXPECT_NE(line["kind"], "popup_shown") << line.dump();
    std::filesystem::remove_all(dir);
}

TEST(ScriptTest, BadArgumentsFailWithOneLine) {
    SessionOptions o;
    o.headless = true;
    o.level = 999;
    o.dataDir = (std::filesystem::temp_directory_path() / ("trayful-bad-level-" + std::to_string(::getpid()))).string();
    o.quiet = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunSession(o), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("--level 999: there are 36 levels, numbered 0 to 35"), std::string::npos) << err;
    // Back to a level that exists, so the unreadable script is the fault that gets reported.
    o.level = 0;
    o.scriptFile = "/nonexistent/script.txt";
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunSession(o), 2);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot read script '/nonexistent/script.txt'"), std::string::npos) << err;
}

// Three sessions share one set of options and are changed step by step, so their order matters.
// The first leaves the consent questions unanswered in the data folder, which is why the second
// still gets both popups.
TEST(ScriptTest, RunsEndByThemselvesAndButtonsAreWaitedFor) {
    auto dir = std::filesystem::temp_directory_path() / ("trayful-ends-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    SessionOptions o;
    o.headless = true;
    o.level = 0;
    o.quiet = true;
    o.traceFile = (dir / "trace.jsonl").string();
    // A fresh install with nobody at the controls: the consent popup waits, the limit ends the run.
    o.dataDir = (dir / "fresh").string();
    o.maxSeconds = 3;
    SessionResult r;
    ASSERT_EQ(RunSession(o, &r), 0);
    EXPECT_EQ(r.ended, "time limit");
    // The run ends on a frame, not at an exact instant, hence the tolerance.
    EXPECT_NEAR(r.seconds, 3, 0.1);
    EXPECT_EQ(r.result, "unfinished");
    // Answers from the first frame on wait for their popups to appear.
    auto script = dir / "answers.txt";
    // There are no frames or waits before the answers, so both commands are reached before their
    // popups exist and have to wait for them.
    std::ofstream(script) << "answer LegalTerms ACCEPT\nanswer PersonalizedAds CANCEL\nwait 1\nquit\n";
    o.scriptFile = script.string();
    // Takes away the 3-second limit, so that the script's quit is what ends the run.
    o.maxSeconds = 0;
    ASSERT_EQ(RunSession(o, &r), 0);
    EXPECT_EQ(r.ended, "quit");
    std::vector<std::string> pressed;
    for (auto& line : ReadTrace(o.traceFile))
        if (line["kind"] == "popup_button") pressed.push_back(line["popup"].get<std::string>() + " " + line["button"].get<std::string>());
    EXPECT_EQ(pressed, (std::vector<std::string>{"LegalTerms ACCEPT", "PersonalizedAds CANCEL"}));
    // A button that never comes: one line naming the script line, and a failed run.
    std::ofstream(script) << "wait 0.5\nclick NoSuchButton\n";
    testing::internal::CaptureStderr();
    // The click is on the second line of the rewritten script, hence ":2:" in the message. Waiting
    // for a button has its own limit of 10 s, so a script with a wrong name fails instead of
    // hanging.
    EXPECT_EQ(RunSession(o), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(script.string() + ":2: no active button for 'NoSuchButton' within 10 s"), std::string::npos) << err;
    std::filesystem::remove_all(dir);
}
