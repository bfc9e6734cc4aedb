// The shipped item kinds' looks: every kind has a mesh of its own that is a sound closed surface,
// a silhouette a player tells apart from every other kind's, and few enough triangles for a full
// heap; the shapes the templates name all build.
#include "Scenes/ItemMeshes.h"
#include "Scenes/ItemTemplates.h"
#include "Scenes/SceneLooks.h"

#include "engine/log/Log.h"
#include "engine/resources/Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace trayful;
using engine::Mesh;
using engine::Vec2;
using engine::Vec3;
using ::testing::IsEmpty;

// Coverage of the shape seen along each axis on a coarse grid.
std::vector<bool> Silhouette(const Mesh& m) {
    constexpr int kGrid = 20;
    std::vector<bool> cells(3 * kGrid * kGrid, false);
    const auto& p = m.positions();
    const auto& idx = m.indices();
    for (int view = 0; view < 3; ++view) {
        int ax = (view + 1) % 3, ay = (view + 2) % 3;
        for (size_t t = 0; t + 2 < idx.size(); t += 3) {
            Vec2 a(p[idx[t]][ax], p[idx[t]][ay]), b(p[idx[t + 1]][ax], p[idx[t + 1]][ay]), c(p[idx[t + 2]][ax], p[idx[t + 2]][ay]);
            Vec2 lo = glm::min(a, glm::min(b, c)), hi = glm::max(a, glm::max(b, c));
            auto side = [](Vec2 u, Vec2 v, Vec2 w) { return (v.x - u.x) * (w.y - u.y) - (v.y - u.y) * (w.x - u.x); };
            for (int cy = std::max(0, int((lo.y + 0.5f) * kGrid) - 1); cy < std::min(kGrid, int((hi.y + 0.5f) * kGrid) + 1); ++cy)
                for (int cx = std::max(0, int((lo.x + 0.5f) * kGrid) - 1); cx < std::min(kGrid, int((hi.x + 0.5f) * kGrid) + 1); ++cx) {
                    Vec2 s((float(cx) + 0.5f) / kGrid - 0.5f, (float(cy) + 0.5f) / kGrid - 0.5f);
                    float d1 = side(a, b, s), d2 = side(b, c, s), d3 = side(c, a, s);
                    bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
                    if (!(neg && pos)) cells[static_cast<size_t>((view * kGrid + cy) * kGrid + cx)] = true;
                }
        }
    }
    return cells;
}

class ItemLooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.Register<ItemTemplateList>("ItemTemplateList");
        db.Register<SceneLooks>("SceneLooks");
        list = db.LoadPath<ItemTemplateList>("Prefabs/ItemTemplates");
        ASSERT_NE(list, nullptr);
        ASSERT_GE(list->templates.size(), 20u);
    }
    void TearDown() override { EXPECT_THAT(cap.Messages(engine::LogLevel::Error), IsEmpty()); }

    engine::CaptureLog cap;
    engine::Resources db{TRAYFUL_GAME_ASSETS};
    ItemTemplateList* list = nullptr;
};

TEST_F(ItemLooksTest, EveryKindHasAMeshOfItsOwnThatIsASoundSurface) {
    std::map<const Mesh*, std::string> owner;
    for (const ItemTemplateDef& t : list->templates) {
        auto mesh = ItemMesh(t.mesh);
        ASSERT_NE(mesh, nullptr) << t.name << ": mesh '" << t.mesh << "'";
        auto [it, fresh] = owner.emplace(mesh.get(), t.name);
        EXPECT_TRUE(fresh) << t.name << " shares its mesh with " << it->second;
        EXPECT_EQ(mesh->normals().size(), mesh->vertexCount()) << t.name;
        for (uint32_t i : mesh->indices()) ASSERT_LT(i, mesh->vertexCount()) << t.name;
        for (const Vec3& n : mesh->normals()) ASSERT_NEAR(glm::length(n), 1.0f, 1e-3f) << t.name;
        // Fits the unit box with its largest side full, as the template's size assumes.
        Vec3 size = mesh->bounds().size();
        EXPECT_NEAR(std::max({size.x, size.y, size.z}), 1.0f, 1e-4f) << t.name;
        EXPECT_NEAR(glm::length(mesh->bounds().center()), 0.0f, 1e-4f) << t.name;
        // A heap holds up to 150 items: about 1500 triangles a kind keeps it near 200k.
        EXPECT_GT(mesh->triangleCount(), 12u) << t.name;
        EXPECT_LE(mesh->triangleCount(), 1500u) << t.name;
        // Outward winding: the enclosed volume is positive and fills a fair part of the box.
        double volume = 0;
        const auto& p = mesh->positions();
        const auto& idx = mesh->indices();
        for (size_t k = 0; k + 2 < idx.size(); k += 3) volume += glm::dot(p[idx[k]], glm::cross(p[idx[k + 1]], p[idx[k + 2]])) / 6.0;
        EXPECT_GT(volume, 0.01) << t.name << ": wound inward or flat";
    }
}

TEST_F(ItemLooksTest, EveryTwoKindsHaveSilhouettesAPlayerTellsApart) {
    std::vector<std::pair<std::string, std::vector<bool>>> sil;
    for (const ItemTemplateDef& t : list->templates)
        if (auto mesh = ItemMesh(t.mesh)) sil.emplace_back(t.name, Silhouette(*mesh));
    for (size_t a = 0; a < sil.size(); ++a)
        for (size_t b = a + 1; b < sil.size(); ++b) {
            int differ = 0;
            for (size_t c = 0; c < sil[a].second.size(); ++c) differ += sil[a].second[c] != sil[b].second[c];
            EXPECT_GE(differ, 12) << sil[a].first << " and " << sil[b].first << " look alike from the three axes";
        }
}

TEST(ItemMeshes, EveryShapeBuildsOnceAndUnknownNamesGiveNothing) {
    std::set<const Mesh*> seen;
    for (std::string_view name : ItemShapeNames()) {
        auto mesh = ItemMesh(name);
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_EQ(mesh->name, name);
        EXPECT_EQ(ItemMesh(name), mesh) << name << ": not shared";
        EXPECT_TRUE(seen.insert(mesh.get()).second) << name;
    }
    EXPECT_NE(ItemMesh("sphere"), nullptr) << "engine primitives stay available by name";
    EXPECT_EQ(ItemMesh("apple"), nullptr) << "item shapes are named exactly";
    EXPECT_EQ(ItemMesh("Blob"), nullptr);
    EXPECT_EQ(ItemMesh(""), nullptr);
}

}  // namespace
