/*
 * Runs the opening of a level. Update polls the controller until it has a current level, shows the
 * card once, and afterwards looks for an item the hand can point at. It leaves its decision in
 * m_handShown and m_handTarget, and OnGUI draws the hand from those two. m_cardHideAt doubles as a
 * state: at 0 or above the card is up and the hand waits, at -1 no card is pending.
 */
#include "Core/Presenter/LevelIntro.h"

#include "Core/Presenter/GameplayController.h"

#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/log/Trace.h"
#include "engine/physics/Collider.h"
#include "engine/render/Texture.h"
#include "engine/ui/Gui.h"
#include "engine/ui/Image.h"
#include "engine/ui/Popup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace trayful {

namespace {

/// A pointing hand in white on transparent pixels, the fingertip at the top centre.
std::shared_ptr<engine::Texture> MakeHandTexture() {
    const int n = 128;
    std::vector<uint8_t> pixels(static_cast<size_t>(n * n * 4), 0);
    // Signed distance to a rectangle with half sizes hx and hy and corner radius r: negative
    // inside, zero on the edge. At the finger's centre, bx = 0 - 11 + 11 = 0 and by = 0 - 34 + 11
    // = -23, which gives 0 + 0 - 11 = -11, eleven pixels deep.
    auto box = [](float px, float py, float cx, float cy, float hx, float hy, float r) {
        float bx = std::fabs(px - cx) - hx + r, by = std::fabs(py - cy) - hy + r;
        return std::hypot(std::max(bx, 0.f), std::max(by, 0.f)) + std::min(std::max(bx, by), 0.f) - r;
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;  // y down
            const float finger = box(px, py, 52, 40, 11, 34, 11);      // the raised index finger
            const float palm = box(px, py, 66, 92, 30, 28, 16);        // the fist below it
            const float thumb = box(px, py, 34, 86, 9, 18, 9);
            // The smallest of the three distances joins the parts into one outline, so no rim is
            // drawn where they overlap.
            const float shape = std::min({finger, palm, thumb});
            // A dark rim inside the edge keeps the white hand visible on light items.
            const float cover = std::clamp(0.5f - shape, 0.f, 1.f);
            // Rises from 0 at 4.5 pixels inside the edge to 1 at 3.5, so the shade drops from 255
            // to 55 and stays dark out to the edge.
            const float rim = std::clamp(shape + 4.5f, 0.f, 1.f);
            uint8_t* p = &pixels[static_cast<size_t>((y * n + x) * 4)];
            const uint8_t shade = static_cast<uint8_t>(255 - rim * 200);
            p[0] = p[1] = p[2] = shade;
            p[3] = static_cast<uint8_t>(std::lround(cover * 255));
        }
    return engine::Texture::FromPixels(n, n, std::move(pixels));
}

// True for the endings that take "es". The size test must come first: for a word shorter than the
// ending the unsigned subtraction would wrap around.
bool Sibilant(const std::string& w) {
    auto ends = [&](const char* s) {
        const std::string e(s);
        return w.size() >= e.size() && w.compare(w.size() - e.size(), e.size(), e) == 0;
    };
    return ends("s") || ends("x") || ends("z") || ends("ch") || ends("sh");
}

}  // namespace

std::string LevelIntro::Plural(const std::string& kind, int count) {
    if (count == 1 || kind.empty()) return kind;
    if (kind == "Dice") return kind;
    // The size test keeps a lone "f" from turning into a bare "ves".
    if (kind.size() > 1 && kind.back() == 'f') return kind.substr(0, kind.size() - 1) + "ves";
    // A one-letter word counts as having a vowel before its end, so "y" gives "ys". "Cherry" has
    // an r there and gives "Cherries", while "Toy" has an o and falls through to a plain s.
    const char before = kind.size() > 1 ? kind[kind.size() - 2] : 'a';
    if (kind.back() == 'y' && std::string("aeiou").find(before) == std::string::npos)
        return kind.substr(0, kind.size() - 1) + "ies";
    return kind + (Sibilant(kind) ? "es" : "s");
}

std::string LevelIntro::CardText(const std::vector<std::pair<std::string, int>>& objectives) {
    if (objectives.empty()) return "";
    std::string text = "Collect ";
    for (size_t i = 0; i < objectives.size(); ++i) {
        // With three objectives, i = 1 adds ", " and i = 2 adds " and ", so no comma stands before
        // the "and".
        if (i > 0) text += i + 1 == objectives.size() ? " and " : ", ";
        text += std::to_string(objectives[i].second) + " " + Plural(objectives[i].first, objectives[i].second);
    }
    return text;
}

// Fills the card, pops it up and sets the time at which Update hides it. The controller is used
// without a null test, so call this only after Update has found one.
void LevelIntro::ShowCard() {
    GameplayController* gc = controller.Get();
    std::vector<std::pair<std::string, int>> goals;
    for (const auto& [name, quantity] : gc->objectives()) goals.emplace_back(name, quantity);
    const std::string text = CardText(goals);
    engine::GameObject* c = card.Get();
    // Leaving here keeps m_cardHideAt at -1, so a level without a card does not hold back the
    // hand.
    if (!c || text.empty()) return;
    if (engine::Text* t = cardText.Get()) t->text = text;
    const auto& widgets = gc->objectivesList();
    for (size_t i = 0; i < cardIcons.size(); ++i) {
        engine::Image* icon = cardIcons[i].Get();
        if (!icon) continue;
        // Icons pair with the objective widgets by position. An icon past the last widget gets
        // null here and is hidden below.
        TemplateObjective* w = i < widgets.size() ? widgets[i].Get() : nullptr;
        icon->gameObject().SetActive(w && w->icon);
        if (w && w->icon) {
            icon->texture = w->icon->texture;
            // White leaves a texture's own colours unchanged; without a texture the widget's flat
            // colour is all there is to show.
            icon->color = w->icon->texture ? engine::Vec4(1, 1, 1, 1) : w->icon->color;
        }
    }
    c->SetActive(true);
    // Starts at 85% of full size so that the tween has something to grow; OutBack overshoots
    // slightly before it settles at 1.
    c->transform.localScale = engine::Vec3(0.85f, 0.85f, 1);
    engine().tweens().LocalScale(*c, engine::Vec3(1), 0.25f).SetEase(engine::Ease::OutBack);
    // Unscaled time keeps the card up equally long whatever the game's time scale is. Update
    // compares against the same clock.
    m_cardHideAt = engine().time().unscaledTime + cardSeconds;
    engine::Trace::Emit("start_card", {{"text", text}});
}

void LevelIntro::Update() {
    GameplayController* gc = controller.Get();
    if (!gc || !gc->currentLevel) return;
    if (!m_cardDone) {
        // Set before the card is tried, so a level without objectives is not tried again on each
        // frame.
        m_cardDone = true;
        if (card) card->SetActive(false);
        ShowCard();
    }
    if (m_cardHideAt >= 0 && engine().time().unscaledTime >= m_cardHideAt) {
        m_cardHideAt = -1;
        if (card) card->SetActive(false);
    }
    // Everything below concerns the hand alone, and runs on handLevel only until the lesson is
    // over.
    if (m_handDone || gc->currentLevel->Index != handLevel) return;
    // The first pick (by tap or booster) ends the lesson, as does the level's end.
    bool picked = gc->levelEnded();
    for (const ObjectInPanel& slot : gc->objectInPanel) picked = picked || !slot.isFree;
    if (picked) {
        m_handDone = true;
        m_handShown = false;
        engine::Trace::Emit("hand", {{"shown", false}});
        return;
    }
    // After the card, over an item of the first objective still waiting in the heap.
    if (m_cardHideAt >= 0 || !gc->timerIsRunning()) return;
    SelectItemTest* target = nullptr;
    const std::string goal = gc->objectivesList().empty() || !gc->objectivesList()[0] ? "" : gc->objectivesList()[0]->dataName;
    // An item already chosen is kept while it stays active, so the hand does not jump about as the
    // heap shifts. The search below runs again only once that item is gone.
    if (engine::GameObject* kept = m_handTarget.Get(); kept && kept->activeInHierarchy()) target = kept->GetComponent<SelectItemTest>();
    if (!target) {
        float best = -1e9f;
        for (auto& ref : gc->_levelObjects) {
            SelectItemTest* item = ref.Get();
            if (!item || !item->gameObject().activeInHierarchy() || KindName(item->gameObject()) != goal) continue;
            auto* col = item->gameObject().GetComponent<engine::Collider>();
            // An item whose collider is missing or switched off is passed over.
            if (!col || !col->enabled()) continue;
            const float y = item->transform().position().y;  // the top of the heap is in plain view
            if (y > best) {
                best = y;
                target = item;
            }
        }
        m_handTarget = target ? &target->gameObject() : nullptr;
    }
    // Must run before m_handShown is updated: the old value limits the trace to the change from
    // hidden to shown.
    if (target && !m_handShown) engine::Trace::Emit("hand", {{"shown", true}, {"item", goal}});
    m_handShown = target != nullptr;
}

void LevelIntro::OnGUI() {
    if (!m_handShown) return;
    // Gui draws over every canvas: a popup on screen hides the hand.
    if (auto* ui = engine::UIManager::current())
        for (engine::Popup* p : ui->builtPopups())
            if (p->IsVisible()) return;
    engine::GameObject* target = m_handTarget.Get();
    engine::Camera* cam = camera.Get();
    if (!target || !cam) return;
    if (!m_handTexture) m_handTexture = MakeHandTexture();
    const engine::Vec3 at = cam->WorldToScreenPoint(target->transform.position());
    // The fingertip bobs on the item: a press, then a lift.
    const float bob = 14.f * (0.5f + 0.5f * std::sin(static_cast<float>(engine().time().unscaledTime) * 6.f));
    const float s = handSize;
    // The fingertip sits at (52, 6) of 128: put that point on the item, slightly below.
    const engine::Rect r{at.x - s * 52.f / 128.f, at.y - s + s * 6.f / 128.f - bob - 10.f, s, s};
    engine::Gui::DrawTexture(r, m_handTexture);
}

}  // namespace trayful
