#pragma once
// The component on every item: its kind id (matching compares it), its kind, and the highlight
// while the pointer is over it (the item then is the controller's selectItem).
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/MeshRenderer.h"
#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button3D.h"

#include <cstdint>
#include <memory>

namespace trayful {

class ObjectData;

class SelectItemTest : public engine::Component {
    ENGINE_COMPONENT(SelectItemTest)
public:
    int32_t id = 0;                   ///< equal for all items of one kind, different between kinds
    ObjectData* objectData = nullptr; ///< the item's kind; a record owned by the resource database
    engine::Ref<ExtendedButtons::Button3D> button;      ///< raises this item's pointer events
    float scaleFactor = 2;                              ///< scale multiplier while highlighted
    std::shared_ptr<engine::Material> selectedMaterial; ///< material while highlighted
    std::shared_ptr<engine::Material> normalMaterial;   ///< material otherwise

    /// Takes the renderer, transform and rest scale; listens to the button's enter and exit.
    void Start() override;
    /// Asks the gameplay controller to select this item.
    void OnItemSelected();
    /// Highlighted: selected material, selectItem, scaled up (true); or back to rest (false).
    void CheckRay(bool isDown);

    engine::MeshRenderer* meshRenderer() const { return _meshRenderer.Get(); }
    engine::Vec3 restScale() const { return _curScale; }

    template <class V>
    void Fields(V& v) {
        v("id", id);
        v("button", button);
        v("scaleFactor", scaleFactor);
    }

private:
    engine::Ref<engine::MeshRenderer> _meshRenderer;
    engine::Transform* _transform = nullptr;  // this object's own transform
    engine::Vec3 _curScale{1, 1, 1};
};

}  // namespace trayful
