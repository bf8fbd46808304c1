// eUIBackpack: the player's backpack, one asset with five tabs (photos, inventory, quest, stats,
// skills). The script fills the lists and the quest texts, calls "show" and hears "backpackClosed"
// when the player leaves. Two sub-screens live inside the asset's cross-reference nodes and are
// driven only by the backpack: a photo viewer ("photoViewer") and a radar in map mode ("radar"),
// which is filled from the owning actor's own radar when the quest tab opens. Every action goes on
// to the viewer and then to the base. Inventory entries beyond the mission manager's pictures are
// not shown, and without a radar on the actor the quest tab stays shut; both warn. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

#include <cstdint>

class eTransform;
class eUIArrayArea;
class eUIAsset;
class eUINode;
class eUIPhotoViewer;
class eUIRadar;

struct eBackpackStat {
    std::int32_t first;
    eString name;
    std::int32_t second;
};
template <>
struct eRelocatable<eBackpackStat> : std::true_type {};

struct eBackpackItem {
    bool present;
    std::int32_t id;
    eString name;
};
template <>
struct eRelocatable<eBackpackItem> : std::true_type {};

struct eBackpackSkill {
    std::int32_t id;
    eString name;
    float maximum;
};
template <>
struct eRelocatable<eBackpackSkill> : std::true_type {};

class eUIBackpack : public eUIRoot {
    E_CLASS(eUIBackpack)

    enum Tab : std::int32_t { PHOTOS, INVENTORY, QUEST, STATS, SKILLS };

    // Persistent values the stats tab shows, and the height of one skill row.
    static constexpr int FIRST_STAT = 168;
    static constexpr int LAST_STAT = 171;
    static constexpr float SKILL_ROW = 42.0f;

    eUIBackpack();
    ~eUIBackpack() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void processAction(const eString& action) override;

    void addStat(int first, const eString& name, int second);
    void addInventoryItem(int id, const eString& name, bool present);
    void addSkill(int id, const eString& name, float maximum);
    void addQuestPoint(eTransform* target, const eString& dotName, bool alwaysVisible);
    void setMapCenter(eTransform* centre);
    void setQuest(const eWString& title, const eWString& description);
    void show();
    // Empties the lists; what the tabs show stays until they are laid out again.
    void clear();

    void hideCurrentTab();
    void fillInventory();
    void fillStats();
    void fillSkills();

    Tab currentTab() const noexcept { return _currentTab; }
    bool isClosing() const noexcept { return _closing; }
    eUIPhotoViewer* photoViewer() const noexcept { return _photoViewer.get(); }
    eUIRadar* mapRadar() const noexcept { return _mapRadar.get(); }
    const eArray<eBackpackStat>& stats() const noexcept { return _stats; }
    const eArray<eBackpackItem>& inventory() const noexcept { return _inventory; }
    const eArray<eBackpackSkill>& skills() const noexcept { return _skills; }

    static int meta(eObject* object, eMsg* msg);

protected:
    // The owning actor's radar; null when it has none.
    virtual eUIRadar* findLevelRadar();
    // An effect of the root asset, or of an embedded asset for a skill row.
    virtual void playBackpackEffect(eUIAsset* asset, const char* name, bool forward);

private:
    eUIAsset* embeddedAsset(const char* node);
    void playOwn(const char* name, bool forward);
    void openQuest();
    void close();

    eRef<eUIPhotoViewer> _photoViewer;
    eRef<eUIRadar> _mapRadar;
    eRef<eUIRadar> _levelRadar;
    Tab _currentTab = STATS;
    eArray<eBackpackStat> _stats;
    eArray<eBackpackItem> _inventory;
    eArray<eBackpackSkill> _skills;
    eRef<eUINode> _statsNode;
    eRef<eUINode> _inventoryNode;
    eRef<eUIArrayArea> _skillsNode;
    eRef<eUINode> _skillTemplate;
    bool _closing = false;
};
