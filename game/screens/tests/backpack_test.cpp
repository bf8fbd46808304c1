// The backpack on a small asset of its own: tab changes and their effects, "exit" backing a centred
// photo out before it closes the screen, the inventory's present and absent entries and its limit,
// the stats markers, the skill rows copied from the template, the quest map filled from the
// actor's radar (and refused without one), and the sub-screens hosted rather than drawn twice.
#include "data/global_settings.h"
#include "data/misc_ini.h"

#include "engine/material/bitmap.h"
#include "engine/scene/core/transform.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/memory_card_win32.h"
#include "game/screens/backpack.h"
#include "game/screens/photo_viewer.h"
#include "game/screens/radar.h"
#include "game/screens/tests/hud_screen_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "io/save_game.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace exui;

std::string tinyTarga() {
    const std::uint8_t bytes[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 255, 255, 255, 255};
    // The length is passed explicitly because the bytes contain zeros: a string built from the
    // pointer alone would end at the first of them and be empty.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Builds a node that embeds another asset. Callers give file with backslashes while SetUp stores
// the same files under forward slashes, so the lookup has to treat both spellings as one path.
std::string xref(const std::string& name, const char* file) {
    return "<item value=\"eUIXrefNode\">" + prop("_name", "string", name) +
           prop("_maxSpace", "float2", "40,40") + prop("_asset", "objectRef", file) + "</item>";
}

std::string plain(const char* name = "") {
    return image(name);
}

// Children 0 and 1 are plain; 2 to 6 are markers with an "off" and an "on" image.
std::string statAsset() {
    // The two leading images push the markers to index 2, so that child(m) in the stats test is
    // marker m itself without an offset.
    std::string markers = plain() + plain();
    for (int m = 2; m <= 6; ++m)
        markers += area("", plain() + plain());
    return asset(area("stat", markers), "");
}

// The template for one skill row. Its child order is what the skill test walks:
// root->child(0)->child(1) is the title's text area.
std::string skillAsset() {
    std::string segments;
    for (int j = 0; j < 5; ++j)
        segments += area("", plain() + plain() + plain() + plain());
    std::string effects;
    for (int a = 0; a < 5; ++a)
        effects += blend(("activate_" + std::to_string(a)).c_str(), "$._nodes[0]", 5.0f);
    return asset(
        area("skill", area("", plain() + text("skillTitle")) + plain() + area("", area("bar", segments))),
        effects);
}

// The viewer's asset: nine photo nodes embedding the same file, with a center effect per photo.
// The empty "centre" area is where a centred photo goes; the exit test expects it to be without
// children again afterwards.
std::string viewerAsset() {
    std::string photos;
    for (int k = 0; k < 9; ++k)
        photos += xref("photo" + std::to_string(k), "ui\\bp_photo.exui");
    std::string effects;
    // Only "show_all" fades the album: the viewer pauses while it is transparent.
    effects += blend("show_all", "$._nodes[0]", 5.0f);
    // These target the album's first child rather than the album, so playing them leaves the
    // album's own blend alone and does not pause the viewer.
    for (const char* name : {"show_photos", "show_ok", "show_bg", "prep_cam"})
        effects += blend(name, "$._nodes[0]._nodes[0]", 5.0f);
    // The exit test's frame counts depend on the length of 4: three frames fall short of it and
    // six go past it.
    for (int k = 0; k < 9; ++k)
        effects += blend(("center" + std::to_string(k)).c_str(), "$._nodes[0]._nodes[0]", 4.0f);
    return asset(area("album", plain("images") + area("grid", photos) + area("centre", "")), effects);
}

std::string radarAsset() {
    return asset(area("radar", plain("background") + plain("map") +
                                   area("dots", xref("kropka", "ui\\bp_dot.exui")) + plain("point")),
                 blend("justMap", "$._nodes[0]", 5.0f) + blend("show", "$._nodes[0]", 5.0f));
}

// Two more than the 20 entries the inventory shows, so that nodes 20 and 21 exist and can be
// checked to stay bare.
constexpr int INVENTORY_NODES = 22;

// The screen's own asset, with the sub-screens and item templates embedded by reference. skillsArr
// starts empty because its rows are copied from skillsItem at run time; the inventory nodes, by
// contrast, are laid out here and filled in place.
std::string backpackAsset() {
    std::string stats;
    for (int k = 0; k < 4; ++k)
        stats += xref("statsItem" + std::to_string(k), "ui\\bp_stat.exui");
    std::string items;
    for (int i = 0; i < INVENTORY_NODES; ++i)
        items += xref("inventoryItem" + std::to_string(i), "ui\\bp_item.exui");
    std::string effects;
    for (const char* name : {"show", "show_photos", "show_inventory", "show_quest", "show_stats",
                             "show_skills", "move_skill_down"})
        effects += blend(name, "$._nodes[0]", 5.0f);
    return asset(
        area("backpack", xref("photoViewer", "ui\\bp_viewer.exui") + xref("radar", "ui\\bp_radar.exui") +
                             area("statsArr", stats) + area("inventory", items) + area("skillsArr", "") +
                             xref("skillsItem", "ui\\bp_skill.exui") + text("q.title") + text("q.desc")),
        effects);
}

// Replaces two hooks of the screen: the search for the actor's radar answers what the test has
// set, and effects are logged before the real ones play. The screen still behaves as usual while
// its choices can be compared as text.
class RecordingBackpack : public eUIBackpack {
public:
    std::vector<std::string> played;
    // Effects on assets other than the screen's own, which in the skill test are the copied rows.
    // begin() does not clear this list, so that test compares everything since construction.
    std::vector<std::string> rowEffects;
    // Not owned. Left null, it makes the screen act as if the actor had no radar, which keeps the
    // quest tab shut.
    eUIRadar* levelRadar = nullptr;

protected:
    eUIRadar* findLevelRadar() override { return levelRadar; }
    void playBackpackEffect(eUIAsset* asset, const char* name, bool forward) override {
        (asset == rootAsset() ? played : rowEffects).push_back(std::string(forward ? "+" : "-") + name);
        eUIBackpack::playBackpackEffect(asset, name, forward);
    }
};

using Played = std::vector<std::string>;

// An album photo whose every byte is the mark.
eRef<eBitmap> markedPhoto(std::uint8_t mark) {
    eRef<eBitmap> photo(new eBitmap(512, 336, eBitmap::DXT1));
    // DXT1 packs 4 by 4 pixels into 8 bytes, so 512 by 336 gives 128 * 84 * 8 = 86016 bytes. The
    // fill writes THUMBNAIL_SIZE bytes, which must not exceed that.
    std::memset(photo->getPixels(), mark, eSaveGame::THUMBNAIL_SIZE);
    return photo;
}

// Runs the backpack on the asset strings built above. SetUp resets the globals the screen works
// with, among them the memory card, the save data, the stats and the map cache; a test then
// arranges its own data and calls begin().
class Backpack : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        registerScreenTestClasses();
        card = new eMemoryCardWin32;
        theMC = card.get();
        std::memset(theSaveGame.data(), 0, eSaveGame::TOTAL_SAVE_SIZE);
        // LAST_STAT is itself a stored value, the one behind statsItem3, so the loop includes it.
        // Zeroing keeps one test's values out of the next.
        for (int f = eUIBackpack::FIRST_STAT; f <= eUIBackpack::LAST_STAT; ++f)
            theGame.setPersistentFloat(f, 0.0f);
        // The cache belongs to the class rather than to one radar, so it would outlive a test; it
        // is cleared on both sides of each.
        eUIRadar::clearMapCache();
        host = std::make_unique<ScreenHost<RecordingBackpack>>(backpackAsset());
        MediaFolder& media = host->media;
        media.put("ui/bp_stat.exui", statAsset());
        media.put("ui/bp_item.exui", asset(area("item", plain("frame") + plain("picture")), ""));
        media.put("ui/bp_skill.exui", skillAsset());
        media.put("ui/bp_viewer.exui", viewerAsset());
        media.put("ui/bp_photo.exui", asset(area("panel", plain() + plain("shot")), ""));
        media.put("ui/bp_radar.exui", radarAsset());
        media.put("ui/bp_dot.exui", asset(plain("spot"), blend("appear", "$._nodes[0]", 2.0f)));
        media.put("ui/radar/placeholder.tga", tinyTarga());
        media.put("ui/radar/radar_alpha.tga", tinyTarga());
        media.put("levels/bp/misc.ini", "mapMin = \"[0,0]\"\nmapMax = \"[1000,1000]\"\n");
        // misc.ini has to be in the media folder before this call. Its bounds span a map of 1000
        // by 1000 units.
        theMiscINI.load("levels/bp");
        theGlobalSettings.levelPathB = "levels\\bp";
    }
    void TearDown() override {
        levelRadar = nullptr;
        host.reset();
        theMiscINI.clear();
        theGlobalSettings.levelPathB = eString();
        eUIRadar::clearMapCache();
        // Cleared before card lets go of the object, so that the global does not point at a
        // destroyed card.
        theMC = nullptr;
        card = nullptr;
        ScreenTest::TearDown();
    }
    // Starts the screen and hides its start from the test: console output is swallowed, and the
    // effects and events recorded so far are dropped. The tests put photos and the actor's radar
    // in place before calling it.
    RecordingBackpack* begin() {
        backpack = &host->screen;
        consoleOf([&] { host->begin(owner.get()); });
        backpack->played.clear();
        events();
        return backpack;
    }
    // Swapping leaves the recorder empty, so each call returns just the effects since the previous
    // one.
    Played played() {
        Played seen;
        seen.swap(backpack->played);
        return seen;
    }
    std::string act(const char* action) {
        return consoleOf([&] { backpack->processAction(eString(action)); });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            backpack->update(nullptr);
    }
    // Returns the root of the asset a node embeds, which is where the pictures and markers are.
    // The cast is unchecked: name must belong to an eUIXrefNode whose asset is loaded.
    eUINode* embeddedRoot(const std::string& name) {
        auto* node = static_cast<eUIXrefNode*>(backpack->getNode(eString(name.c_str())));
        return node->asset()->root(0);
    }
    // A radar on the actor, begun on the same asset, with targets of its own.
    void giveOwnerARadar() {
        levelRadar = new eUIRadar;
        levelRadar->_rootAssetFilename = "ui\\bp_radar.exui";
        consoleOf([&] { levelRadar->begin(nullptr, nullptr); });
        // The radar is not attached to the actor itself; the overridden findLevelRadar() hands it
        // to the screen.
        host->screen.levelRadar = levelRadar.get();
    }
    // Reading the events also uses them up: events with other names are lost, and a second call
    // counts from zero.
    int count(const char* event) {
        int n = 0;
        for (const std::string& e : events())
            n += e == event;
        return n;
    }

    eRef<eMemoryCard> card;
    std::unique_ptr<ScreenHost<RecordingBackpack>> host;
    RecordingBackpack* backpack = nullptr;
    eRef<eUIRadar> levelRadar;
};

TEST_F(Backpack, BeginsOnTheStatsTabWithItsSubScreensHosted) {
    begin();
    EXPECT_EQ(backpack->currentTab(), eUIBackpack::STATS);
    ASSERT_NE(backpack->photoViewer(), nullptr);
    ASSERT_NE(backpack->mapRadar(), nullptr);
    EXPECT_TRUE(theUIDrawer.isRegistered(backpack));
    // The backpack's asset draws them already; the drawer would draw them a second time.
    EXPECT_FALSE(theUIDrawer.isRegistered(backpack->photoViewer()));
    EXPECT_FALSE(theUIDrawer.isRegistered(backpack->mapRadar()));
    EXPECT_FALSE(backpack->photoViewer()->scaleForAspectRatio);
    EXPECT_TRUE(backpack->mapRadar()->_justMap);
    // The map radar works on a copy, and the node shows that copy.
    auto* radarNode = static_cast<eUIXrefNode*>(backpack->getNode(eString("radar")));
    EXPECT_EQ(radarNode->asset(), backpack->mapRadar()->rootAsset());
    EXPECT_EQ(backpack->photoViewer()->rootAsset(),
              static_cast<eUIXrefNode*>(backpack->getNode(eString("photoViewer")))->asset());
}

TEST_F(Backpack, EachTabHidesTheCurrentOneAndShowsItself) {
    // Needed for the quest row below: without a radar that action is refused, and the stats row
    // would then start from the wrong tab.
    giveOwnerARadar();
    begin();
    // The rows run in order on one screen, so each starts from the tab the row before left. A
    // repeated tab and an unknown action expect no effects. The first row starts from STATS, yet
    // what it expects to be played back is show_quest.
    const struct {
        const char* action;
        eUIBackpack::Tab tab;
        Played effects;
    } cases[] = {
        {"inventory", eUIBackpack::INVENTORY, {"-show_quest", "+show_inventory"}},
        {"photos", eUIBackpack::PHOTOS, {"-show_inventory", "+show_photos"}},
        {"photos", eUIBackpack::PHOTOS, {}},
        {"skills", eUIBackpack::SKILLS, {"-show_photos", "+show_skills"}},
        {"quest", eUIBackpack::QUEST, {"-show_skills", "+show_quest"}},
        {"stats", eUIBackpack::STATS, {"-show_quest", "+show_stats"}},
        {"other", eUIBackpack::STATS, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        act(c.action);
        EXPECT_EQ(backpack->currentTab(), c.tab);
        EXPECT_EQ(played(), c.effects);
        // Every action reaches the script, handled or not.
        EXPECT_EQ(backpack->getActionID(), eString(c.action));
    }
}

TEST_F(Backpack, ExitBacksACentredPhotoOutFirstAndClosesOnceItIsBack) {
    theMC->setPhoto(2, markedPhoto(0x55).get());
    begin();
    act("photos");
    act("depressed2");
    frames(6);
    eUIPhotoViewer* viewer = backpack->photoViewer();
    ASSERT_EQ(viewer->centred(), 2);
    ASSERT_NE(viewer->photo(2), nullptr);

    // The photos loaded by the tab are reachable by the pointer through the backpack.
    int pressable = 0;
    for (eUINode* node : backpack->actionNodes())
        pressable += node->_depressedAction == "depressed2";
    EXPECT_EQ(pressable, 1);

    // The whole console text is compared, so the first exit may print nothing else. It sends no
    // backpackClosed and merely starts the photo's way back.
    EXPECT_EQ(act("exit"), "hide photos\n");
    EXPECT_EQ(count("backpackClosed"), 0);
    EXPECT_TRUE(viewer->isBackingUp());
    // The centre effect runs for four frames; the host advances the viewer's asset once a frame.
    frames(3);
    EXPECT_EQ(viewer->centred(), 2);
    frames(3);
    EXPECT_EQ(viewer->centred(), -1);
    // Backed out, the node sits in the grid alone again.
    EXPECT_EQ(backpack->getNode(eString("centre"))->childCount(), 0);

    played();
    act("exit");
    // The event is sent as the closing starts, not when it ends: isClosing() is still true here,
    // and after eight frames, more than the five of "show", no second event has come.
    EXPECT_EQ(count("backpackClosed"), 1);
    EXPECT_EQ(played(), Played{"-show"});
    EXPECT_TRUE(backpack->isClosing());
    frames(8);
    EXPECT_FALSE(backpack->isClosing());
    EXPECT_EQ(viewer->photo(2), nullptr) << "the album's pictures go when the screen has closed";
    EXPECT_EQ(count("backpackClosed"), 0);
}

TEST_F(Backpack, ShowOnThePhotosTabLoadsTheAlbumAgain) {
    begin();
    act("photos");
    played();
    // PHOTOS is already current, but show() goes through the opening of the tab again, so the
    // album is loaded a second time; the console line is the evidence.
    std::string console = consoleOf([&] { backpack->show(); });
    EXPECT_NE(console.find("eUIPhotoViewer::start(): loading photos..."), std::string::npos) << console;
    EXPECT_EQ(backpack->currentTab(), eUIBackpack::PHOTOS);
    // The photos tab opens afresh, as if from the quest tab.
    EXPECT_EQ(played(), (Played{"+show", "-show_quest", "+show_photos"}));
}

TEST_F(Backpack, InventoryMarksPresentEntriesAndLeavesAbsentOnesBare) {
    begin();
    // The ids 7, 8 and 9 do not choose the nodes: entries take inventoryItem0, 1 and 2 in the
    // order they were added.
    backpack->addInventoryItem(7, eString("saddle"), true);
    backpack->addInventoryItem(8, eString("whip"), false);
    backpack->addInventoryItem(9, eString("brush"), true);
    act("inventory");
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        eUINode* node = backpack->getNode(eString::format("inventoryItem%d", i));
        EXPECT_EQ(node->_tooltip, eString(i == 0 ? "saddle" : "brush"));
        EXPECT_EQ(node->_selectAction, eString::format("selectedInv%d", i));
        EXPECT_EQ(node->_deselectAction, eString::format("deselectedInv%d", i));
        EXPECT_EQ(node->_pressedAction, eString("p"));
        eUINode* root = embeddedRoot("inventoryItem" + std::to_string(i));
        EXPECT_FLOAT_EQ(root->child(1)->_blend, 1.0f);
        const ePoint3 red = static_cast<eUIImage*>(root->child(0))->_color;
        EXPECT_FLOAT_EQ(red.x, 0.76f);
        EXPECT_FLOAT_EQ(red.y, 0.0f);
        EXPECT_FLOAT_EQ(red.z, 0.17f);
    }
    // The absent entry keeps its place, so "brush" stays at node 2 instead of moving up. Its
    // picture is hidden and its texts are empty.
    eUINode* absent = backpack->getNode(eString("inventoryItem1"));
    EXPECT_TRUE(absent->_tooltip.isEmpty());
    EXPECT_TRUE(absent->_selectAction.isEmpty());
    EXPECT_TRUE(absent->_pressedAction.isEmpty());
    eUINode* root = embeddedRoot("inventoryItem1");
    EXPECT_FLOAT_EQ(root->child(1)->_blend, 0.0f);
    const ePoint3 white = static_cast<eUIImage*>(root->child(0))->_color;
    EXPECT_FLOAT_EQ(white.x + white.y + white.z, 3.0f);
    // The marked entries take part in pointer navigation.
    int marked = 0;
    for (eUINode* node : backpack->actionNodes())
        marked += node->_pressedAction == "p";
    EXPECT_EQ(marked, 2);
}

TEST_F(Backpack, InventoryBeyondTheMissionPicturesIsNotShown) {
    begin();
    // Offers 22 entries for 20 pictures. The checks at 19 and 20 sit on either side of the limit;
    // the surplus is reported on the console and its nodes stay without a tooltip.
    for (int i = 0; i < INVENTORY_NODES; ++i)
        backpack->addInventoryItem(i, eString::format("item%d", i), true);
    const std::string console = act("inventory");
    EXPECT_NE(console.find("from 20 on have no picture"), std::string::npos) << console;
    EXPECT_EQ(backpack->getNode(eString("inventoryItem19"))->_tooltip, eString("item19"));
    EXPECT_TRUE(backpack->getNode(eString("inventoryItem20"))->_tooltip.isEmpty());
    EXPECT_TRUE(backpack->getNode(eString("inventoryItem21"))->_tooltip.isEmpty());
}

TEST_F(Backpack, StatsLightMarkersByTheStoredValues) {
    begin();
    // Lit markers of the first three items are 2 .. n + 1 with n the value clamped to 0..5.
    const struct {
        float value;
        int lit;
    } firstItems[] = {{7.5f, 5}, {-2.0f, 0}, {2.9f, 2}};
    // Traced for the values above: 7.5 is clamped to 5 and lights markers 2 to 6, -2 is clamped to
    // 0 and lights none, and 2.9 is cut to 2 and lights 2 and 3.
    for (int k = 0; k < 3; ++k)
        theGame.setPersistentFloat(eUIBackpack::FIRST_STAT + k, firstItems[k].value);
    // The last item does not count upwards like the others: 2 lights markers 4 and 5, 3 lights 4
    // to 6, and 4 lights 4 and 5 again, so a higher value does not mean more lit markers.
    const struct {
        float value;
        bool lit4, lit5, lit6;
    } lastItem[] = {{0.0f, false, false, false},
                    {2.0f, true, true, false},
                    {3.0f, true, true, true},
                    {4.0f, true, true, false}};
    for (const auto& c : lastItem) {
        SCOPED_TRACE(c.value);
        theGame.setPersistentFloat(eUIBackpack::LAST_STAT, c.value);
        // STATS is already the current tab, yet the action has to read the stored values again;
        // the loop relies on that for the new value in each pass.
        act("stats");
        for (int k = 0; k < 3; ++k) {
            eUINode* root = embeddedRoot("statsItem" + std::to_string(k));
            for (int m = 2; m <= 6; ++m) {
                const bool lit = m <= firstItems[k].lit + 1;
                EXPECT_FLOAT_EQ(root->child(m)->child(1)->getBlend(), lit ? 1.0f : 0.0f) << k << " " << m;
                EXPECT_FLOAT_EQ(root->child(m)->child(0)->getBlend(), lit ? 0.0f : 1.0f) << k << " " << m;
            }
        }
        eUINode* root = embeddedRoot("statsItem3");
        // Markers 2 and 3 are hidden as whole nodes for this item, while 4 to 6 are shown and
        // differ in their "on" image.
        EXPECT_FLOAT_EQ(root->child(2)->getBlend(), 0.0f);
        EXPECT_FLOAT_EQ(root->child(3)->getBlend(), 0.0f);
        const bool lit[] = {c.lit4, c.lit5, c.lit6};
        for (int m = 4; m <= 6; ++m) {
            EXPECT_FLOAT_EQ(root->child(m)->getBlend(), 1.0f) << m;
            EXPECT_FLOAT_EQ(root->child(m)->child(1)->getBlend(), lit[m - 4] ? 1.0f : 0.0f) << m;
        }
    }
}

TEST_F(Backpack, SkillRowsAreCopiesOfTheTemplateFilledPerSkill) {
    begin();
    // 5 of 10 is half of the five steps, 2.5, of which two are expected to be lit. The second
    // skill stands at 0 and lights none.
    theGame.setPersistentFloat(161, 5.0f);
    theGame.setPersistentFloat(40, 0.0f);
    backpack->addSkill(161, eString("skill_rider"), 10.0f);
    backpack->addSkill(40, eString("skill_other"), 10.0f);
    consoleOf([&] { backpack->processAction(eString("skills")); });
    auto* rows = static_cast<eUIArrayArea*>(backpack->getNode(eString("skillsArr")));
    ASSERT_EQ(rows->childCount(), 2);
    // Half way: the first two steps forwards, after all five were played back.
    EXPECT_EQ(backpack->rowEffects, (Played{"-activate_0", "-activate_1", "-activate_2", "-activate_3",
                                            "-activate_4", "+activate_0", "+activate_1", "-activate_0",
                                            "-activate_1", "-activate_2", "-activate_3", "-activate_4"}));
    // Kept to prove below that the rows do not share the template's asset; sharing it would make
    // one skill's title and steps show on the other row too.
    eUIAsset* templateAsset = static_cast<eUIXrefNode*>(backpack->getNode(eString("skillsItem")))->asset();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto* row = static_cast<eUIXrefNode*>(rows->child(i));
        EXPECT_FLOAT_EQ(row->_leftTop.y, 42.0f * float(i));
        ASSERT_NE(row->asset(), nullptr);
        EXPECT_NE(row->asset(), templateAsset) << "each row has an asset of its own";
        eUINode* root = row->asset()->root(0);
        EXPECT_EQ(root->_tooltip, eString(i == 0 ? "tooltip_rider_unlock" : ""))
            << "ids outside 161..167 keep it";
        auto* title = static_cast<eUITextArea*>(root->child(0)->child(1));
        EXPECT_NE(title->getText().toNarrow().find(i == 0 ? "skill_rider" : "skill_other"),
                  std::string::npos);
    }
    // Laid out again, the rows are replaced rather than added to.
    consoleOf([&] { backpack->fillSkills(); });
    EXPECT_EQ(rows->childCount(), 2);
}

TEST_F(Backpack, ClearEmptiesTheListsButTheTabsKeepTheirLayout) {
    begin();
    backpack->addStat(1, eString("s"), 2);
    backpack->addInventoryItem(3, eString("saddle"), true);
    backpack->addSkill(161, eString("skill_rider"), 10.0f);
    act("inventory");
    consoleOf([&] { backpack->processAction(eString("skills")); });
    backpack->clear();
    EXPECT_EQ(backpack->stats().count(), 0);
    EXPECT_EQ(backpack->inventory().count(), 0);
    EXPECT_EQ(backpack->skills().count(), 0);
    // Asking for the skills again with an empty list does not remove the row already there, and
    // the inventory tooltip survives as well. A caller must not take clear() for a reset of the
    // nodes.
    consoleOf([&] { backpack->processAction(eString("skills")); });
    EXPECT_EQ(backpack->getNode(eString("skillsArr"))->childCount(), 1);
    EXPECT_EQ(backpack->getNode(eString("inventoryItem0"))->_tooltip, eString("saddle"));
}

TEST_F(Backpack, QuestMapTakesTheActorsRadarTargets) {
    giveOwnerARadar();
    eTransform a(eString("a")), b(eString("b"));
    levelRadar->addTarget(&a, eString("kropka"), true);
    levelRadar->addTarget(&b, eString("kropka"), false);
    begin();
    eTransform stale(eString("stale"));
    // A point added by hand that the quest tab has to drop: the map ends with the two targets of
    // the actor's radar and not with three.
    backpack->addQuestPoint(&stale, eString("kropka"), true);
    act("quest");
    EXPECT_EQ(backpack->currentTab(), eUIBackpack::QUEST);
    eUIRadar* map = backpack->mapRadar();
    ASSERT_EQ(map->targetCount(), 2);
    eString dot;
    EXPECT_EQ(map->getTargetAt(0, &dot), &a);
    EXPECT_EQ(dot, eString("kropka"));
    EXPECT_EQ(map->getTargetAt(1, &dot), &b);

    backpack->setQuest(eWString(u"Find the foal"), eWString(u"By the lake"));
    EXPECT_EQ(static_cast<eUITextArea*>(backpack->getNode(eString("q.title")))->getText(),
              eWString(u"Find the foal"));
    EXPECT_EQ(static_cast<eUITextArea*>(backpack->getNode(eString("q.desc")))->getText(),
              eWString(u"By the lake"));
}

TEST_F(Backpack, WithoutARadarOnTheActorTheQuestTabStaysShut) {
    begin();
    const std::string console = act("quest");
    EXPECT_NE(console.find("no eUIRadar"), std::string::npos) << console;
    EXPECT_EQ(backpack->currentTab(), eUIBackpack::STATS);
    // The refusal comes before any effect: the current tab is not even played back.
    EXPECT_TRUE(played().empty());
}

} // namespace

// The sample media's backpack: every node and effect the screen binds is there, with the album,
// the map and the skill template embedded as the screen expects, and each tab opens.
class SampleBackpack : public ScreenTest {
protected:
    // There is no host here: the assets come from the sample media, so the test begins the screen
    // itself and TearDown has to end it and the drawer.
    void SetUp() override {
        ScreenTest::SetUp();
        registerScreenTestClasses();
        registerBitmapAssetType();
        card = new eMemoryCardWin32;
        theMC = card.get();
        std::memset(theSaveGame.data(), 0, eSaveGame::TOTAL_SAVE_SIZE);
        eUIRadar::clearMapCache();
    }
    void TearDown() override {
        // Ended while levelRadar is still held, because the screen keeps a plain pointer to it.
        backpack.end(nullptr, nullptr);
        levelRadar = nullptr;
        theUIDrawer.end(nullptr, nullptr);
        eUIRadar::clearMapCache();
        theMC = nullptr;
        card = nullptr;
        ScreenTest::TearDown();
    }

    eRef<eMemoryCard> card;
    RecordingBackpack backpack;
    eRef<eUIRadar> levelRadar;
};

TEST_F(SampleBackpack, BindsAndOpensEachTab) {
    theMC->setPhoto(0, markedPhoto(0x21).get());
    levelRadar = new eUIRadar;
    levelRadar->_rootAssetFilename = "ui\\test\\radar.exui";
    backpack._rootAssetFilename = "ui\\test\\backpack.exui";
    backpack.levelRadar = levelRadar.get();
    eTransform target(eString("target"));
    // The run is captured as one text, so a missing effect or class reported at any point from
    // begin() to the last tab shows up in the two searches below.
    const std::string console = consoleOf([&] {
        levelRadar->begin(nullptr, nullptr);
        levelRadar->addTarget(&target, eString("kropka"), true);
        backpack.begin(owner.get(), nullptr);
        backpack.restart();
        for (int i = 0; i < 20; ++i)
            backpack.addInventoryItem(i, eString("item"), i % 2 == 0);
        backpack.addSkill(161, eString("skill_rider"), 5.0f);
        backpack.show();
        for (const char* tab : {"photos", "inventory", "stats", "skills", "quest"}) {
            backpack.processAction(eString(tab));
            for (int frame = 0; frame < 12; ++frame)
                backpack.update(nullptr);
        }
    });
    // Every effect the screen and its sub-screens play is in the sample assets.
    EXPECT_EQ(console.find("not found!"), std::string::npos) << console;
    EXPECT_EQ(console.find("not registered"), std::string::npos) << console;
    EXPECT_EQ(backpack.currentTab(), eUIBackpack::QUEST);
    EXPECT_EQ(backpack.mapRadar()->targetCount(), 1);
    EXPECT_EQ(backpack.getNode(eString("skillsArr"))->childCount(), 1);
    EXPECT_NE(backpack.photoViewer()->photo(0), nullptr);
    events();
    // No photo is centred, so a single exit closes the screen at once instead of backing a photo
    // out first.
    consoleOf([&] { backpack.processAction(eString("exit")); });
    int closed = 0;
    for (const std::string& e : events())
        closed += e == "backpackClosed";
    EXPECT_EQ(closed, 1);
}
