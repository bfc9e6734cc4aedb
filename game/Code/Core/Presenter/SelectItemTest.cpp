/*
 * Turns the button's enter and exit events into the item's highlight: Start stores the rest scale
 * and subscribes, CheckRay switches material, scale and the controller's selectItem together, and
 * OnItemSelected passes the item on to the controller.
 */
#include "Core/Presenter/SelectItemTest.h"

#include "Core/Presenter/GameplayController.h"

#include "engine/app/Engine.h"

namespace trayful {

void SelectItemTest::Start() {
    _meshRenderer = gameObject().GetComponent<engine::MeshRenderer>();
    _transform = &transform();
    _curScale = transform().localScale;
    ExtendedButtons::Button3D* b = button.Get();
    if (!b) return;
    b->Init();  // the button's events exist from here on, whatever the order of Start calls
    engine::Ref<SelectItemTest> self(this);
    b->onEnter->AddListener([self] {
        if (self) self->CheckRay(true);
    });
    b->onExit->AddListener([self] {
        if (self) self->CheckRay(false);
    });
}

void SelectItemTest::CheckRay(bool isDown) {
    GameplayController* gc = GameplayController::Instance();
    if (engine::MeshRenderer* r = _meshRenderer.Get())
        if (auto m = isDown ? selectedMaterial : normalMaterial) r->material = m;
    if (gc) gc->selectItem = isDown ? engine::Ref<SelectItemTest>(this) : engine::Ref<SelectItemTest>();
    // Both targets come from the rest scale stored in Start, so a highlight cut short cannot build
    // up: with scaleFactor 2, a rest scale of 1 goes to 2 and back to 1.
    if (_transform)
        engine().tweens().LocalScale(gameObject(), isDown ? _curScale * scaleFactor : _curScale, 0.2f);
}

void SelectItemTest::OnItemSelected() {
    if (GameplayController* gc = GameplayController::Instance()) gc->SelectItem(*this);
}

}  // namespace trayful
