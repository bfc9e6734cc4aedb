/*
 * Builds the level select from the level list and the saved progress, both read once, so a cell's
 * state holds until the scene is built again. Levels are laid out as coloured cells on pages, one
 * page active at a time, starting at the page of the next level to play. A click on a selectable
 * cell requests the gameplay scene, while a locked cell answers with a shake, a sound and a short
 * notice. The page state and the notice are shared objects captured by the button listeners, which
 * keeps them alive after the build function returns; they reach scene objects through Refs.
 */
#include "Scenes/MenuScene.h"

#include "Core/Data/LevelList.h"
#include "Core/Presenter/CanvasDeviceAdjust.h"
#include "Core/Presenter/GameSounds.h"
#include "Core/Presenter/LevelButton.h"
#include "Core/Presenter/LevelController.h"
#include "Core/Presenter/Progression.h"
#include "Core/Presenter/RotatingCursor.h"
#include "Core/Presenter/VideoRecorder.h"

#include "engine/app/Engine.h"
#include "engine/audio/AudioMixer.h"
#include "engine/log/Trace.h"
#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/UiWidgets.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace trayful {

using engine::GameObject;
using engine::UiWidgets;
using engine::Vec2;
using engine::Vec4;
using Layout = LevelSelectLayout;

namespace {

// Cell size and spacing in canvas units. Neighbouring cells start 226 units apart, and both the
// cell positions and the grid size derive from these two numbers.
constexpr float kCell = 190;
constexpr float kGap = 36;
const Vec4 kWonColor{0.28f, 0.72f, 0.38f, 1};
const Vec4 kOpenColor{0.98f, 0.62f, 0.2f, 1};
const Vec4 kLockedColor{0.62f, 0.64f, 0.7f, 1};
const Vec4 kBrokenColor{0.55f, 0.3f, 0.32f, 1};
const Vec4 kInk{0.16f, 0.2f, 0.34f, 1};

/// A padlock in white on transparent pixels (tinted by its Image).
std::shared_ptr<engine::Texture> MakeLockTexture() {
    // The shape is drawn from signed distances in pixels, negative inside and positive outside.
    // Taking the min of two distances joins shapes, and taking the max with a negated one cuts a
    // shape out.
    const int n = 96;
    std::vector<uint8_t> pixels(n * n * 4, 0);
    // Turns a distance into coverage with an edge one pixel wide: -0.5 or less gives 1, 0 gives
    // 0.5, and 0.5 or more gives 0.
    auto cover = [](float sd) { return std::clamp(0.5f - sd, 0.f, 1.f); };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Distances are measured from the pixel's centre, hence the half.
            float px = x + 0.5f, py = y + 0.5f;  // y down
            // Body: a rounded rectangle over the lower part.
            float bx = std::fabs(px - 48) - 30, by = std::fabs(py - 66) - 22;
            // Corner radius. With the half sizes 30 and 22 around (48, 66), the body spans x 18 to
            // 78 and y 44 to 88, and the corners are rounded inside those bounds.
            float r = 8;
            float body = std::hypot(std::max(bx + r, 0.f), std::max(by + r, 0.f)) + std::min(std::max(bx + r, by + r), 0.f) - r;
            // Shackle: a ring's upper half and its legs down into the body.
            float ring = std::fabs(std::hypot(px - 48, py - 38) - 19) - 6;
            float shackle = py <= 38 ? ring : std::fabs(std::fabs(px - 48) - 19) - 6;
            // The keyhole is cut out of the body.
            float hole = std::min(std::hypot(px - 48, py - 62) - 6, std::max(std::fabs(px - 48) - 3, std::fabs(py - 72) - 8));
            // The keyhole is cut from the body before the shackle is joined on, so the cut applies
            // to the body alone.
            float lock = std::min(std::max(body, -hole), shackle);
            uint8_t* p = &pixels[(y * n + x) * 4];
            // Transparent pixels are white as well, so filtering between neighbours does not
            // darken the outline; the shape lives in the alpha channel alone.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::lround(cover(lock) * 255));
        }
    }
    return engine::Texture::FromPixels(n, n, std::move(pixels));
}

/// Shows one page of the grid at a time.
struct LevelPages {
    // In page order, so a position in this vector is the zero-based page number.
    std::vector<engine::Ref<GameObject>> pages;
    engine::Ref<engine::Text> label;
    engine::Ref<engine::Button> previous;
    engine::Ref<engine::Button> next;
    // Zero-based, and kept within the existing pages by Show; the label prints it plus one.
    int current = 0;

    // The one place that changes the page, so the active page, the label and the arrow buttons
    // stay in step. Callers may pass a number outside the range.
    void Show(int page) {
        // Must come before the clamp: with no pages its upper bound would be -1, below the lower
        // bound, which std::clamp does not allow.
        if (pages.empty()) return;
        // With three pages, a request for 3 gives 2 and a request for -1 gives 0.
        current = std::clamp(page, 0, static_cast<int>(pages.size()) - 1);
        for (size_t i = 0; i < pages.size(); ++i)
            if (GameObject* g = pages[i].Get()) g->SetActive(static_cast<int>(i) == current);
        if (label) label->text = "Page " + std::to_string(current + 1) + " of " + std::to_string(pages.size());
        // Each arrow is disabled at its own end, so with a single page both are.
        if (previous) previous->SetInteractable(current > 0);
        if (next) next->SetInteractable(current + 1 < static_cast<int>(pages.size()));
    }
};

/// Says which level opens a locked one, for a moment.
struct LockNotice {
    engine::Ref<engine::Text> text;
    // Counts the times the notice was shown, so a delayed hide can tell whether it belongs to the
    // latest one.
    int serial = 0;

    // Static and given the shared pointer, because the delayed call needs a weak pointer made from
    // it.
    static void Show(const std::shared_ptr<LockNotice>& notice, engine::Engine& engine, int lockedIndex) {
        engine::Text* t = notice->text.Get();
        if (!t) return;
        // The index is zero-based, so printed as it stands it is the number of the level before.
        // Index 5 gives "Win level 5 to open level 6".
        t->text = "Win level " + std::to_string(lockedIndex) + " to open level " + std::to_string(lockedIndex + 1);
        t->gameObject().SetActive(true);
        // After a second tap within two seconds the first timer finds serial 2 where it remembers
        // 1 and leaves the text alone, so the notice stays for two seconds after the last tap.
        const int mine = ++notice->serial;
        // Held weakly so a pending timer does not keep the notice alive; if it is gone by then,
        // the call does nothing.
        std::weak_ptr<LockNotice> weak = notice;
        engine.tweens().DelayedCall(2.0f, [weak, mine] {
            auto n = weak.lock();
            if (n && n->serial == mine)
                if (engine::Text* tt = n->text.Get()) tt->gameObject().SetActive(false);
        });
    }
};

/// Shakes a cell from side to side, coming to rest where it stood.
void Shake(engine::Engine& engine, GameObject& cell) {
    engine::RectTransform& rect = UiWidgets::RectOf(cell);
    engine::Ref<GameObject> ref(&cell);
    const Vec2 rest = rect.anchoredPosition;
    engine.tweens().Value(0, 1, 0.45f, [ref, rest](float t) {
        GameObject* g = ref.Get();
        if (!g) return;
        // Four full swings whose reach shrinks linearly from 22 units. The first peak, at t =
        // 1/16, is 22 * 15/16, about 20.6, and at t = 1 the factor is 0, so no offset remains.
        const float offset = 22.f * std::sin(t * 6.2831853f * 4.f) * (1.f - t);
        UiWidgets::RectOf(*g).anchoredPosition = {rest.x + offset, rest.y};
    }, cell.Handle());
}

// Pads the seconds to two digits: 65 gives "1:05" and 600 gives "10:00". It expects a number that
// is not negative, which its caller checks first.
std::string ClockText(int seconds) {
    return std::to_string(seconds / 60) + (seconds % 60 < 10 ? ":0" : ":") + std::to_string(seconds % 60);
}

// Creates one cell in one of four states and gives it the extras of that state: an error text, a
// padlock with a cover, or a best time. Every cell, whatever its state, gets a LevelButton and the
// same click listener, and selectable() decides whether a click starts the level.
engine::Button* AddLevelButton(GameObject& page, int index, int highestWon, engine::Engine& engine,
                               const std::shared_ptr<engine::Texture>& lockTexture, const std::shared_ptr<LockNotice>& notice,
                               const std::string& problem) {
    // highestWon is a zero-based index too: with 4, the cells numbered 1 to 5 count as won.
    const bool won = index <= highestWon;
    const bool open = Progression::IsUnlocked(index, highestWon);
    // The order of the tests is the priority: damage hides everything else, then won, then open,
    // and locked is what remains.
    const Vec4 color = !problem.empty() ? kBrokenColor : won ? kWonColor : open ? kOpenColor : kLockedColor;
    const std::string number = std::to_string(index + 1);
    engine::Button* button = UiWidgets::CreateButton(page, "Level" + number, "", color);
    // Position within the page, filled row by row. Index 26 gives slot 6, which is column 2 of row
    // 1, so x = 452 and y = -226; y is negative because it runs down from the top left corner.
    const int slot = index % Layout::kPerPage;
    const float x = static_cast<float>(slot % Layout::kColumns) * (kCell + kGap);
    const float y = -static_cast<float>(slot / Layout::kColumns) * (kCell + kGap);
    UiWidgets::RectOf(button->gameObject()).Place({0, 1}, {x, y}, {kCell, kCell});

    // Large digits for an open, playable level; the smaller size leaves room for the padlock or
    // the damage text.
    engine::Text* text = UiWidgets::CreateText(button->gameObject(), "Number", number,
                                               open && problem.empty() ? 88.f : 44.f, {1, 1, 1, 1});
    // Tested before the lock, so a damaged level beyond the progress gets no padlock, cover or
    // notice.
    if (!problem.empty()) {
        // The level's file is damaged: the button says so. The error itself (a line too long for
        // a button, and in the log already) stays with it, hidden, for the inspector and tests.
        UiWidgets::RectOf(text->gameObject()).Place({0.5f, 1}, {0, -12}, {kCell, 56});
        engine::Text* label = UiWidgets::CreateText(button->gameObject(), "Unplayable", "Damaged", 36.f, {1, 1, 1, 1});
        UiWidgets::RectOf(label->gameObject()).Place({0.5f, 0.5f}, {0, -10}, {kCell, 50});
        engine::Text* error = UiWidgets::CreateText(button->gameObject(), "Error", problem, 14.f, {1, 1, 1, 1});
        error->gameObject().SetActive(false);
    } else if (!open) {
        // The number moves to the bottom edge to free the middle for the padlock.
        UiWidgets::RectOf(text->gameObject()).Place({0.5f, 0}, {0, 12}, {kCell, 56});
        engine::Image* lock = UiWidgets::CreateImage(button->gameObject(), "Lock", kInk, lockTexture);
        UiWidgets::RectOf(lock->gameObject()).Place({0.5f, 0.5f}, {0, 26}, {100, 100});
        // The icon takes no part in hit testing, so it cannot catch a tap meant for the button.
        lock->raycastTarget = false;
        // The level button itself takes no clicks; a clear cover over it answers a tap with a
        // shake and the level that opens it.
        engine::Button* cover = engine::UiWidgets::CreateButton(button->gameObject(), "Locked", "", {1, 1, 1, 0});
        // All three states share the zero alpha, otherwise the cover would become visible under a
        // finger.
        cover->colors.highlighted = cover->colors.pressed = cover->colors.normal;
        engine::Ref<GameObject> cell(&button->gameObject());
        // Captured as a plain pointer, so the engine has to outlive the buttons of its scenes. The
        // cell is held by a Ref because it can be destroyed earlier.
        engine::Engine* e = &engine;
        cover->onClick.AddListener([cell, e, notice, index] {
            GameObject* g = cell.Get();
            if (!g) return;
            Shake(*e, *g);
            LockNotice::Show(notice, *e, index);
            if (auto* mixer = engine::AudioMixer::current()) mixer->Play(GameSounds::kDenied);
            // The trace carries the zero-based index, one less than the number on the cell.
            engine::Trace::Emit("level_locked", {{"level", index}});
        });
    } else if (won) {
        // A negative best time adds no line, and the number then stays where it was created.
        if (int best = Progression::BestTimeLeft(index); best >= 0) {
            UiWidgets::RectOf(text->gameObject()).Place({0.5f, 0.5f}, {0, 18}, {kCell, 110});
            engine::Text* bestText = UiWidgets::CreateText(button->gameObject(), "Best", ClockText(best) + " left", 32, {1, 1, 1, 1});
            UiWidgets::RectOf(bestText->gameObject()).Place({0.5f, 0}, {0, 10}, {kCell, 44});
        }
    }

    // Carries the cell's state. The listener below asks selectable() instead of testing the lock
    // and the problem itself, so that rule stays in LevelButton.
    auto* levelButton = button->gameObject().AddComponent<LevelButton>();
    levelButton->levelIndex = index;
    levelButton->levelText = text;
    levelButton->locked = !open;
    levelButton->problem = problem;
    // LevelButton adds its own listener (writing the index) when it starts, so it runs after this
    // one; the scene load is applied at the end of the frame, by when the index is written.
    engine::Ref<LevelButton> selected(levelButton);
    engine::Engine* e = &engine;
    button->onClick.AddListener([selected, e] {
        // The Ref is tested first because selectable() is called through it.
        if (selected && selected->selectable()) {
            if (auto* mixer = engine::AudioMixer::current()) mixer->Play(GameSounds::kButton);
            e->scenes().LoadScene(kGameplayScene);
        }
    });
    return button;
}

// Fills in the menu's own texts before showing the popup. The refresh that runs on showing writes
// the switch and ad labels but not the body or the Close label, so these texts survive it.
void ShowSettings(int levelCount) {
    engine::UIManager* ui = engine::UIManager::current();
    engine::Popup* popup = ui ? ui->GetPopup("PopupSettings") : nullptr;
    if (!popup) return;
    // The popup is the gameplay scene's pause screen too; here nothing is paused.
    int won = std::clamp(Progression::HighestLevelWon() + 1, 0, levelCount);
    // The saved value is the index of the highest level won, so adding one makes it a count. The
    // clamp holds it within the list: a saved index of 29 with 20 levels shows "20 of 20".
    if (GameObject* panel = popup->gameObject().FindChild("Panel")) {
        if (GameObject* body = panel->FindChild("Body"))
            if (auto* t = body->GetComponent<engine::Text>())
                t->text = "Levels won: " + std::to_string(won) + " of " + std::to_string(levelCount);
    }
    if (engine::Button* close = popup->FindButton("Close"))
        if (GameObject* label = close->gameObject().FindChild("Label"))
            if (auto* t = label->GetComponent<engine::Text>()) t->text = "Close";
    popup->Show();
}

}  // namespace

void BuildMenuScene(engine::Scene& scene, const GameContext& context) {
    scene.CreateGameObject("LevelController")->AddComponent<LevelController>();
    GameObject* camGo = scene.CreateGameObject("Main Camera");
    camGo->tag = "MainCamera";
    camGo->AddComponent<engine::Camera>()->backgroundColor = {0.55f, 0.72f, 0.93f, 1};

    engine::Engine& engine = scene.engine();
    LevelList* levels = LevelList::Get();
    // Without a level list the count is 0, no page is made and the loop that uses the list does
    // not run.
    const int count = levels ? static_cast<int>(levels->Items.size()) : 0;
    const int highestWon = Progression::HighestLevelWon();

    GameObject* canvas = UiWidgets::CreateCanvas(scene, "Menu", 0);
    GameObject& safe = CanvasDeviceAdjust::WrapContent(*canvas);

    engine::Text* title = UiWidgets::CreateText(safe, "Title", "Trayful", 150, {1, 1, 1, 1});
    UiWidgets::RectOf(title->gameObject()).Place({0.5f, 1}, {0, -130}, {1000, 190});
    engine::Text* subtitle = UiWidgets::CreateText(safe, "Subtitle", "Choose a level", 60, kInk);
    UiWidgets::RectOf(subtitle->gameObject()).Place({0.5f, 1}, {0, -325}, {1000, 90});

    engine::Button* settings = UiWidgets::CreateButton(safe, "Settings", "Settings", {0.22f, 0.3f, 0.5f, 1}, {1, 1, 1, 1}, 44);
    UiWidgets::RectOf(settings->gameObject()).Place({1, 1}, {-40, -40}, {250, 110});
    // The count is fixed at build time, while the number of levels won is read at each click.
    settings->onClick.AddListener([count] { ShowSettings(count); });

    // The grid: one page of kColumns x kRows buttons at a time.
    const Vec2 gridSize{Layout::kColumns * kCell + (Layout::kColumns - 1) * kGap, Layout::kRows * kCell + (Layout::kRows - 1) * kGap};
    GameObject* grid = UiWidgets::CreateElement(safe, "Levels");
    // Sized for a full page, 868 by 1094 units, so a last page with few levels keeps its cells in
    // the same places.
    UiWidgets::RectOf(*grid).Place({0.5f, 0.5f}, {0, -20}, gridSize);
    auto pages = std::make_shared<LevelPages>();
    // One texture shared by all the padlocks, so it is drawn once per build.
    auto lockTexture = MakeLockTexture();
    auto notice = std::make_shared<LockNotice>();
    engine::Text* noticeText = UiWidgets::CreateText(safe, "LockNotice", "", 50, kInk);
    UiWidgets::RectOf(noticeText->gameObject()).Place({0.5f, 0}, {0, 250}, {1000, 80});
    noticeText->gameObject().SetActive(false);
    notice->text = noticeText;
    // Division rounded up: 0 levels give 0 pages, 20 give 1, and 21 give 2.
    const int pageCount = (count + Layout::kPerPage - 1) / Layout::kPerPage;
    for (int p = 0; p < pageCount; ++p) {
        GameObject* page = UiWidgets::CreateElement(*grid, "Page" + std::to_string(p + 1));
        pages->pages.emplace_back(page);
        // The last page stops at the count: with 45 levels, page index 2 holds indices 40 to 44.
        for (int i = p * Layout::kPerPage; i < std::min(count, (p + 1) * Layout::kPerPage); ++i)
            AddLevelButton(*page, i, highestWon, engine, lockTexture, notice, levels->LevelProblem(i));
    }

    engine::Button* previous = UiWidgets::CreateButton(safe, "PreviousPage", "<", {0.22f, 0.3f, 0.5f, 1}, {1, 1, 1, 1}, 72);
    UiWidgets::RectOf(previous->gameObject()).Place({0.5f, 0}, {-340, 120}, {160, 130});
    engine::Text* pageLabel = UiWidgets::CreateText(safe, "PageLabel", "", 52, kInk);
    UiWidgets::RectOf(pageLabel->gameObject()).Place({0.5f, 0}, {0, 120}, {440, 130});
    engine::Button* next = UiWidgets::CreateButton(safe, "NextPage", ">", {0.22f, 0.3f, 0.5f, 1}, {1, 1, 1, 1}, 72);
    UiWidgets::RectOf(next->gameObject()).Place({0.5f, 0}, {340, 120}, {160, 130});
    // Set before the first Show, which writes the label and the arrow states through these Refs.
    pages->label = pageLabel;
    pages->previous = previous;
    pages->next = next;
    // Both arrows capture the same page state and may step past an end, since Show clamps.
    previous->onClick.AddListener([pages] { pages->Show(pages->current - 1); });
    next->onClick.AddListener([pages] { pages->Show(pages->current + 1); });
    // Open on the page of the level to play next.
    pages->Show(Progression::FirstOpenLevel(highestWon, count) / Layout::kPerPage);
    // Covers zero pages as well, where Show has returned early and left the label empty.
    if (pageCount <= 1) {
        previous->gameObject().SetActive(false);
        next->gameObject().SetActive(false);
        pageLabel->gameObject().SetActive(false);
    }

    if (context.rotatingCursor) RotatingCursor::Create(scene);
    if (!context.recordFolder.empty()) VideoRecorder::Create(scene, context.recordFolder);
}

}  // namespace trayful
