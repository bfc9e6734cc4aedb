#pragma once
// Runs one level of the gameplay scene: level start and spawning, the tray and its flights,
// matching, objectives, the clock, and the end in a win or a loss.
#include "Core/Data/LevelData.h"
#include "Core/Data/LevelList.h"
#include "Core/Data/ObjectData.h"
#include "Core/Data/ObjectList.h"
#include "Core/Presenter/ObjectInPanel.h"
#include "Core/Presenter/SelectItemTest.h"
#include "Core/Presenter/TemplateObjective.h"

#include "engine/async/Task.h"
#include "engine/core/SceneSingleton.h"
#include "engine/feedback/FeedbackPlayer.h"
#include "engine/feedback/ParticleEffect.h"
#include "engine/feedback/PositionFeedback.h"
#include "engine/physics/MeshCollider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiEvent.h"

#include <nlohmann/ordered_map.hpp>

#include "engine/tween/TweenManager.h"

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace trayful {

/// An event without arguments, and the scene-configured callback lists raised after it.
using GameEvent = engine::UiEvent<>;

/// Where a spawned item is: each item is in exactly one of these at any moment.
enum class TrayState {
    Heap,       ///< in the box, under physics, can be picked
    Flying,     ///< picked, its slot reserved, on its way to it; its landing is still to come
    Resting,    ///< landed in its slot
    Gathering,  ///< landed and taken by a match, moving to the gathering point
    Returning,  ///< sent back by the undo, on its way over the box; cannot be picked until it arrives
    Gathered,   ///< matched and deactivated
};

/// Why a level ended in a loss.
enum class LoseReason { None, TimeUp, TrayFull };

class GameplayController : public engine::SceneSingleton<GameplayController> {
    ENGINE_COMPONENT(GameplayController)
public:
    GameEvent onLevelWin;
    GameEvent onLevelSpawned;
    GameEvent onLevelLose;
    bool checkObjects = false;
    GameEvent onLevelWinEvent;
    GameEvent onLevelLoseEvent;
    GameEvent onLevelSpawnedEvent;
    /// The moment a level is won or lost, before any popup announces it (levelWon(), loseReason()
    /// and timer() tell how).
    GameEvent onLevelEnded;
    LevelList* levelList = nullptr;
    ObjectList* objectList = nullptr;
    LevelData* currentLevel = nullptr;
    engine::Ref<TemplateObjective> templateObjective;
    engine::Ref<SelectItemTest> selectItem;
    std::vector<ObjectInPanel> objectInPanel;
    engine::Ref<engine::GameObject> spawnpoint;
    nlohmann::ordered_map<int32_t, int32_t> matchDictionary;  // enumerated in insertion order
    engine::Ref<engine::FeedbackPlayer> objectMmfPlayer;
    engine::Ref<engine::GameObject> spawnParticlesPosition;
    engine::Ref<engine::MeshCollider> boxCollider;
    float y = 20;
    engine::Ref<engine::GameObject> holdercube;
    float timeWhenMatch = 0.3f;
    float timeToLeft = 0.3f;
    engine::Ref<engine::ParticleEffect> VictoryParticle;
    engine::Ref<engine::Text> _timerText;
    std::vector<engine::Ref<SelectItemTest>> _levelObjects;
    std::vector<engine::Ref<engine::GameObject>> explosionTransform;

    // Subscriptions to the three code-level events.
    engine::UiListenerId AddLevelWinListener(std::function<void()> fn) { return onLevelWin.AddListener(std::move(fn)); }
    engine::UiListenerId AddLevelLoseListener(std::function<void()> fn) { return onLevelLose.AddListener(std::move(fn)); }
    engine::UiListenerId AddLevelSpawnedListener(std::function<void()> fn) { return onLevelSpawned.AddListener(std::move(fn)); }
    bool RemoveLevelWinListener(engine::UiListenerId id) { return onLevelWin.RemoveListener(id); }
    bool RemoveLevelLoseListener(engine::UiListenerId id) { return onLevelLose.RemoveListener(id); }
    bool RemoveLevelSpawnedListener(engine::UiListenerId id) { return onLevelSpawned.RemoveListener(id); }

    void Awake() override { ClaimInstance(); }
    /// Scene start: resets the lists and the tray, then loads the level to play.
    void Start() override;
    /// Keys, the pointer's release and the clock.
    void Update() override;
    /// The application going to the background (focus lost, minimised) pauses a level in play:
    /// the clock stops and the pause popup shows. Coming back leaves the popup up, so the player
    /// picks up the level when ready.
    void OnApplicationPause(bool paused) override;

    /// Looks the level up (clamped to the catalogue size) and builds it.
    void LoadLevelData(int level);
    /// A kind name drawn from the open objectives ("" when none is left).
    std::string GetRandomObjective();

    // Tray (used by the boosters and the item highlight).
    /// Takes a heap item into the tray. Does nothing for an item that is not in the heap, when
    /// no slot is free, or once the level has ended.
    void SelectItem(SelectItemTest& item);
    void UpdateObjectInPanel(SelectItemTest& item, bool subtract);
    void UpdateObjectives(const std::string& dataName, bool add);
    void StartTimer() { _timerIsRunning = true; }
    void StopTimer() { _timerIsRunning = false; }
    void OpenSettings();
    void GoToMainMenu();

    // Read by the boosters, the bot and the tests.
    bool timerIsRunning() const { return _timerIsRunning; }
    float timer() const { return _timer; }
    const nlohmann::ordered_map<std::string, int32_t>& objectives() const { return _objectives; }
    const std::vector<engine::Ref<TemplateObjective>>& objectivesList() const { return _objectivesList; }
    const std::vector<ObjectData*>& prefabList() const { return _prefabList; }
    /// True once a win or a loss has begun: the level ends only once.
    bool levelEnded() const { return _levelEnded; }
    /// True once the level was won (every objective met), false while it runs and after a loss.
    bool levelWon() const { return _levelWon; }
    /// What went wrong while the level was built ("GetObjectsToSpawn: ..." and "SpawnObjects: ..."
    /// lines); empty for a level built whole. The level plays on with what was built.
    const std::vector<std::string>& levelBuildErrors() const { return _levelBuildErrors; }
    /// Matches gathered so far in this level.
    int matchesMade() const { return _matches; }
    /// Flights and match gatherings still moving.
    int movesInProgress() const { return _flights + _matchesRunning; }
    /// True while the item flies into its slot (until its landing is counted) or a match gathers it.
    bool IsItemMoving(const SelectItemTest& item) const {
        TrayState s = StateOf(item);
        return s == TrayState::Flying || s == TrayState::Gathering;
    }
    /// Packs the tray items to the left, keeping their order (no signal).
    void CloseGaps();
    /// Where the item is (Heap for an item the tray never took, or one handed back).
    TrayState StateOf(const SelectItemTest& item) const;
    /// The undo's return flight: true takes the item out of play until false hands it to the heap.
    void SetReturning(SelectItemTest& item, bool returning);
    /// Why the level was lost (None while it is not).
    LoseReason loseReason() const { return _loseReason; }
    /// True while the pause popup is open: the clock stands still.
    bool paused() const { return _paused; }
    /// The "mm:ss" text of the remaining time as the timer shows it.
    static std::string FormatTime(float timeToDisplay);

    int GetEmptySlotIndex() const;
    int GetObjectIndex(const SelectItemTest& selectedObject) const;
    int GetNextSlotIndexToId(int32_t id) const;

protected:
    friend struct GameplayControllerTestAccess;
    virtual void OnLevelWin();
    virtual void OnLevelLose();
    virtual void OnLevelSpawned();

private:
    bool _timerIsRunning = false;
    std::vector<engine::Ref<TemplateObjective>> _objectivesList;
    float _timer = 0;
    std::vector<ObjectData*> _prefabList;
    nlohmann::ordered_map<std::string, int32_t> _objectives;  // read "first entry first"
    std::vector<engine::Ref<SelectItemTest>> _affectedObjects;

public:
    bool testObjects = false;

private:
    bool _levelEnded = false;
    bool _paused = false;
    LoseReason _loseReason = LoseReason::None;
    bool _levelWon = false;
    std::vector<std::string> _levelBuildErrors;
    int _flights = 0;
    int _matchesRunning = 0;
    int _matches = 0;
    /// Tray bookkeeping of every item that left the heap, by InstanceId.
    struct TrayEntry {
        TrayState state = TrayState::Heap;
        engine::TweenHandle motion;  ///< the flight or slide that moves it now
        uint32_t flight = 0;         ///< generation of the current flight: a re-aimed one replaces it
        bool arrived = false;
    };
    std::unordered_map<uint64_t, TrayEntry> _tray;

    void SetLevelObjects(const std::function<void()>& callback);
    void GetObjectsToSpawn();
    void GetRandomObjectsForTest();
    void GetRandomObjects(const Items& currentLevelItem, std::set<int32_t>& itemsIndexList);
    void GetRandomObjectsByTag(const Items& currentLevelItem, std::set<int32_t>& itemsIndexList);
    void GetDefinedObjects(const Items& currentLevelItem);
    void PickFromPool(const Items& entry, const std::vector<ObjectData*>& pool, std::set<int32_t>& used);
    /// Index of a kind in the item catalogue (the key of the used-index set), or -1.
    int32_t CatalogueIndex(const ObjectData* kind) const;
    void MakeObjective(ObjectData& kind, int32_t quantity);
    void SpawnObjects();
    engine::Task<> LaunchContinuation();

    engine::Task<> MoveObject(engine::Ref<SelectItemTest> selectedObject);
    void MoveObjectToLeft(SelectItemTest& selectedObject);
    /// Puts the item in the slot and moves it there: a flying item's flight is aimed at the slot
    /// anew, a resting one slides to the slot's rest pose; a gathering or returning one only
    /// changes slot.
    void PlaceInSlot(size_t slot, SelectItemTest& item);
    /// Starts (or re-aims) the fly-in of the item to the slot.
    void FlyTo(SelectItemTest& item, size_t slot);
    /// Where an item of its kind rests in the slot.
    engine::Vec3 RestPosition(const SelectItemTest& item, size_t slot) const;
    /// Landed items of the kind not taken by a match yet.
    int LandedCount(int32_t id) const;
    TrayEntry* EntryOf(const SelectItemTest& item);
    void MoveAllObjectsToLeft();
    void MoveItemToPosition(size_t slot, engine::Vec3 position, float time, bool disableItem, std::function<void()> callback);
    void DisableItem(size_t slot);
    void SendGameplaySignal(const char* name);

    engine::Task<> CheckMatches();
    engine::Task<> GameWin();
    void GameOver(LoseReason reason = LoseReason::TrayFull);
    void RestartGame();
    void DisplayTime(float timeToDisplay);
};

/// The item's object name with every "(Clone)" removed: its kind's dataName.
std::string KindName(const engine::GameObject& item);

}  // namespace trayful
