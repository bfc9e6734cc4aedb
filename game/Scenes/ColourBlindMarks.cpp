/*
 * Turns the stored on/off setting into generated grey textures and assigns them to the item kinds'
 * materials. A kind's id picks a shape and a density, each texel is sampled against that shape,
 * and the finished texture is cached by id for the life of the program. Apply works from its own
 * argument and does not read the setting, so a caller that wants the stored state passes in the
 * result of IsOn.
 */
#include "Scenes/ColourBlindMarks.h"

#include "Core/Presenter/SelectItemTest.h"

#include "engine/app/StoreService.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace trayful {

namespace {

std::string StoreName(const engine::KeyValueStore& store) {
    return store.File().empty() ? std::string("the in-memory store") : store.File().string();
}

constexpr int kSize = 64;
constexpr float kMark = 0.32f;  // brightness of the marks against 1 for the ground

// Whether (x, y) in [0, 1)^2 lies on a mark of the pattern `family` repeated `n` times.
bool OnMark(int family, int n, float x, float y) {
    // Since n is a whole number, opposite edges of the square share a phase, so the pattern tiles
    // without a seam.
    auto frac = [](float v) { return v - std::floor(v); };
    const float fx = frac(x * float(n)), fy = frac(y * float(n));
    switch (family) {
        case 0: return fy < 0.38f;                                  // stripes across
        case 1: return fx < 0.38f;                                  // stripes along
        case 2: return frac((x + y) * float(n)) < 0.38f;            // diagonal stripes
        case 3: return std::hypot(fx - 0.5f, fy - 0.5f) < 0.26f;    // dots
        case 4: return (fx < 0.5f) != (fy < 0.5f);                  // checks
        default: return fx < 0.22f || fy < 0.22f;                   // a grid
    }
}

}  // namespace

bool ColourBlindMarks::IsOn() {
    engine::KeyValueStore* store = engine::PersistentStore();
    if (!store || !store->HasKey(kStoreKey)) return false;
    // The two reads differ only in their fallback, so a fallback coming back shows up as low !=
    // high, while a real integer gives the same number twice.
    int low = store->GetInt(kStoreKey, INT_MIN), high = store->GetInt(kStoreKey, INT_MAX);
    if (low != high || (low != 0 && low != 1)) {
        engine::Log::Error("colour-blind marks: '" + std::string(kStoreKey) + "' in " + StoreName(*store) +
                           " is not 0 or 1; the marks stay off");
        return false;
    }
    return low == 1;
}

void ColourBlindMarks::Set(bool on) {
    engine::KeyValueStore* store = engine::PersistentStore();
    if (!store) return;
    store->SetInt(kStoreKey, on ? 1 : 0);
    store->Save();
}

std::shared_ptr<engine::Texture> ColourBlindMarks::Pattern(int32_t kindId) {
    static std::map<int32_t, std::shared_ptr<engine::Texture>> made;
    if (auto it = made.find(kindId); it != made.end()) return it->second;
    // Six families at six densities: 36 patterns before they repeat.
    const int k = int(((int64_t(kindId) - 1) % 36 + 36) % 36);
    // The shape changes fastest: id 1 gives k = 0, stripes across twice; id 8 gives k = 7, stripes
    // along three times.
    const int family = k % 6, n = 2 + k / 6;
    std::vector<uint8_t> px(size_t(kSize) * kSize * 4, 255);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Four samples a texel keep the edges of the marks soft.
            float cover = 0;
            for (int s = 0; s < 4; ++s) {
                float u = (float(x) + 0.25f + 0.5f * float(s & 1)) / kSize, v = (float(y) + 0.25f + 0.5f * float(s >> 1)) / kSize;
                cover += OnMark(family, n, u, v) ? 0.25f : 0.0f;
            }
            // No cover gives 255, half gives 168 and full cover 82; alpha keeps the 255 px was
            // filled with.
            const auto value = uint8_t(std::lround(255 * (1 - cover * (1 - kMark))));
            uint8_t* p = px.data() + (size_t(y) * kSize + size_t(x)) * 4;
            p[0] = p[1] = p[2] = value;
        }
    auto tex = engine::Texture::FromPixels(kSize, kSize, std::move(px));
    if (tex) tex->name = "colour-blind pattern " + std::to_string(kindId);
    // A null texture is cached as well, so a failed id is not tried again.
    return made[kindId] = tex;
}

void ColourBlindMarks::Apply(engine::GameObject& templates, bool on) {
    std::vector<SelectItemTest*> kinds;
    templates.GetComponentsInChildren(kinds, true);
    for (SelectItemTest* kind : kinds) {
        auto pattern = on ? Pattern(kind->id) : nullptr;
        // Null takes the texture off; whatever texture was set before is replaced, not kept.
        if (kind->normalMaterial) kind->normalMaterial->texture = pattern;
        if (kind->selectedMaterial) kind->selectedMaterial->texture = pattern;
    }
}

}  // namespace trayful
