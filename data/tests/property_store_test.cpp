/*
 * Checks which property store file each actor gets and how stores are loaded into gadgets and
 * saved from them. A test builds scripts and actors, whose propertyStore key selects the kind of
 * store, and the actors are found through the global list theActors. It then either collects the
 * stores to look at their paths and actors, or writes store files and loads them to compare the
 * gadget fields. The gadget type needs its property table before any of this, so SetUp publishes
 * it. Scripts and actors are kept alive by the fixture, while TearDown empties the global list.
 */
#include "data/global_settings.h"
#include "data/property_store.h"

#include "lang/type_property.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "testing/media_folder_test.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A gadget with two published fields.
class StoreGadget : public Gadget {
    E_CLASS(StoreGadget)

    float _speed = 1.0f;
    bool _visible = false;
};
eTypeInfo StoreGadget::typeInfo{"StoreGadget",        0x7E5712A1,   &Gadget::typeInfo,
                                eCreate<StoreGadget>, noMsgHandler, 0};
std::uint32_t StoreGadget::classId = 0;
// The published entries begin at slot 1, and that slot's address is what setPropertyTable gets,
// with a count of 2.
eTypeProperty theStoreGadgetTable[3];

// Property stores leave it alone.
class ShyGadget : public StoreGadget {
    E_CLASS(ShyGadget)

    bool queryFalse() override { return true; }
};
// With StoreGadget as parent this type also has _speed, so a test can tell that a store left it
// alone by finding the starting value 1.
eTypeInfo ShyGadget::typeInfo{"ShyGadget",        0x7E5712A2,   &StoreGadget::typeInfo,
                              eCreate<ShyGadget>, noMsgHandler, 0};
std::uint32_t ShyGadget::classId = 0;

// Gives the distance from the eObject part of a gadget to the member, which stays right even if
// that part does not sit at the very front. No gadget is constructed: the storage only provides an
// address to measure from.
template <class M>
std::int32_t offsetOf(M StoreGadget::*member) {
    alignas(StoreGadget) static unsigned char storage[sizeof(StoreGadget)];
    auto* object = reinterpret_cast<StoreGadget*>(storage);
    return std::int32_t(reinterpret_cast<char*>(&(object->*member)) -
                        reinterpret_cast<char*>(static_cast<eObject*>(object)));
}

// Runs before each test, but the type info is static and keeps its table, so later calls return at
// once.
void publishStoreGadget() {
    if (StoreGadget::typeInfo.propertyCount() > 0)
        return;
    theStoreGadgetTable[1].kind = PROPERTY_DATA;
    theStoreGadgetTable[1].type = PROPERTY_FLOAT;
    theStoreGadgetTable[1].name = "_speed";
    theStoreGadgetTable[1].offset = offsetOf(&StoreGadget::_speed);
    theStoreGadgetTable[2].kind = PROPERTY_DATA;
    theStoreGadgetTable[2].type = PROPERTY_BOOL;
    theStoreGadgetTable[2].name = "_visible";
    theStoreGadgetTable[2].offset = offsetOf(&StoreGadget::_visible);
    StoreGadget::typeInfo.setPropertyTable(&theStoreGadgetTable[1], 2);
}

// The references in _scripts and _actors hold the objects for the length of a test, which lets the
// helpers hand out plain pointers.
class PropertyStoreTest : public MediaFolderTest {
protected:
    void SetUp() override { publishStoreGadget(); }
    void TearDown() override { theActors.clear(); }

    // A script of that path, extending base, declaring the store key when value is given and
    // the gadgets "motor" and "shy".
    Script* script(const char* path, const char* value = nullptr, Script* base = nullptr) {
        Script* s = new Script;
        _scripts.push_back(s);
        s->setPath(eString(path));
        s->setBaseScript(base);
        // A null value leaves the key undeclared, so a base script can supply it; an empty string
        // declares it with no text. The tests use both.
        if (value)
            s->setPropertyText(eString("propertyStore"), eString(value));
        // The order of the declarations matters: gadget() finds motor at index 0 and shy at index
        // 1.
        s->declareGadget(s, eString("motor"), &StoreGadget::typeInfo);
        s->declareGadget(s, eString("shy"), &ShyGadget::typeInfo);
        return s;
    }
    Actor* actor(const char* name, Script* script) {
        Actor* a = new Actor;
        _actors.push_back(a);
        a->setName(eString(name));
        a->setScript(script);
        theActors.push(a);
        return a;
    }
    // The cast is unchecked and holds because both declared gadgets are StoreGadget types.
    static StoreGadget* gadget(Actor* a, int i = 0) { return static_cast<StoreGadget*>(a->gadget(i)); }

    // The name "saved" matches none of the actors, which shows that a store chosen by script or
    // instance is applied without comparing it.
    static std::string actorStore(const std::string& gadgets) {
        return "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<actorProps name=\"saved\">\n" + gadgets +
               "</actorProps>\n";
    }
    static std::string speed(const char* tag, const char* gadgetName, const char* value) {
        return std::string("<") + tag + " name=\"" + gadgetName +
               "\"><property name=\"_speed\" type=\"float\" value=\"" + value + "\"/></" + tag + ">\n";
    }

    // Loads the stores, keeping what went to the standard streams.
    bool load(const char* folder = "levels\\farm") {
        // The captures are nested so that one load fills both strings. Each call replaces out and
        // boxes, so check them before loading again.
        bool result = false;
        out = stdoutOf([&] { boxes = stderrOf([&] { result = loadPropertyStore(eString(folder)); }); });
        return result;
    }

    std::string out;
    std::string boxes;

private:
    std::vector<eRef<Script>> _scripts;
    std::vector<eRef<Actor>> _actors;
};

// With "subclass" the path comes from the actor's own script: horse.def gives horse.exaprops. Two
// actors of that script make one store with two actors, and a single file sets both motors.
TEST_F(PropertyStoreTest, ActorsOfOneScriptShareTheSubclassStore) {
    Script* horse = script("scripts/horse.def", "subclass");
    Actor* a = actor("a", horse);
    Actor* b = actor("b", horse);
    put("scripts/horse.exaprops",
        actorStore(speed("gadgetProps", "motor", "2.5") + speed("gadget", "shy", "9")));
    PropertyStoreList stores;
    collectPropertyStores(stores, eString("levels\\farm"));
    ASSERT_EQ(stores.count(), 1);
    EXPECT_EQ(stores[0]->path, "scripts/horse.exaprops");
    EXPECT_EQ(stores[0]->actors.count(), 2);

    EXPECT_TRUE(load());
    EXPECT_TRUE(contains(out, "Loading exprops file scripts/horse.exaprops\n")) << out;
    EXPECT_EQ(gadget(a)->_speed, 2.5f);
    EXPECT_EQ(gadget(b)->_speed, 2.5f);
    EXPECT_EQ(gadget(a, 1)->_speed, 1.0f); // the slot-19 query keeps it out
}

// With "instance" the actor's name is added to the script's: horse.def and actor a give
// horse_a.exaprops, so actors of one script can differ.
TEST_F(PropertyStoreTest, InstanceStoresAreNamedAfterTheActor) {
    Script* horse = script("scripts/horse.def", "instance");
    Actor* a = actor("a", horse);
    Actor* b = actor("b", horse);
    put("scripts/horse_a.exaprops", actorStore(speed("gadgetProps", "motor", "3")));
    put("scripts/horse_b.exaprops", actorStore(speed("gadgetProps", "motor", "4")));
    EXPECT_TRUE(load());
    EXPECT_EQ(gadget(a)->_speed, 3.0f);
    EXPECT_EQ(gadget(b)->_speed, 4.0f);
}

// The nearest script that declares the key decides. Actors a and b reach horse through their
// bases, and "class" names the store after horse. For c the search stops at the inline base, whose
// "subclass" names the store after the actor's script, pony, and hides the "class" further up.
TEST_F(PropertyStoreTest, ClassStoreBelongsToTheScriptThatDeclaresTheKey) {
    Script* horse = script("scripts/horse.def", "class");
    Script* foal = script("scripts/foal.def", nullptr, horse);
    Script* inlineScript = script("?actor Inline extends Foal {}", nullptr, foal);
    Script* byValue = script("scripts/pony.def", nullptr, script("?inline", "subclass", horse));
    actor("a", foal);
    actor("b", inlineScript);
    actor("c", byValue);
    PropertyStoreList stores;
    collectPropertyStores(stores, eString("levels\\farm"));
    ASSERT_EQ(stores.count(), 2);
    EXPECT_EQ(stores[0]->path, "scripts/horse.exaprops");
    EXPECT_EQ(stores[0]->actors.count(), 2);
    EXPECT_EQ(stores[1]->path, "scripts/pony.exaprops");
}

// The value of the key is read without regard to case. One level file holds a block per actor, and
// blocks or gadgets that match nothing are skipped without a warning. A missing store file is no
// failure either: it gives an INFO line on standard output and load() still returns true.
TEST_F(PropertyStoreTest, LevelStoreServesActorsByName) {
    Actor* a = actor("a", script("scripts/a.def", "LEVEL"));
    Actor* b = actor("b", script("scripts/b.def", "Level"));
    Actor* c = actor("c", script("scripts/c.def", "subclass"));
    put("levels/farm/levelProps.exlprops", "<levelProps>\n"
                                           "<actorProps name=\"a\">" +
                                               speed("gadgetProps", "motor", "5") +
                                               "</actorProps>\n"
                                               "<actorProps name=\"c\">" +
                                               speed("gadgetProps", "motor", "6") +
                                               "</actorProps>\n"
                                               "<actorProps name=\"nobody\">" +
                                               speed("gadgetProps", "motor", "7") +
                                               "</actorProps>\n"
                                               "<actorProps name=\"b\">" +
                                               speed("gadgetProps", "wheel", "8") +
                                               "</actorProps>\n"
                                               "</levelProps>\n");
    EXPECT_TRUE(load());
    EXPECT_EQ(gadget(a)->_speed, 5.0f);
    EXPECT_EQ(gadget(b)->_speed, 1.0f); // names a gadget b does not have: nothing happens
    // The level file has a block for c with the value 6, which must not be applied.
    EXPECT_EQ(gadget(c)->_speed, 1.0f); // c uses its own store
    EXPECT_TRUE(contains(out, "INFO: scripts/c.exaprops not found. Using default properties...\n")) << out;
    EXPECT_FALSE(contains(boxes, "Warning")) << boxes;
    EXPECT_FALSE(contains(boxes, "Error")) << boxes;
}

TEST_F(PropertyStoreTest, PathsDifferingInCaseOrSlashAreOneStore) {
    actor("a", script("Scripts\\Horse.def", "subclass"));
    actor("b", script("scripts/horse.def", "subclass"));
    actor("c", script("x.def", "level"));
    actor("d", script("y.def", "level"));
    PropertyStoreList stores;
    // The stores come in the order in which their first actors appear: the horse store of a and b,
    // then the level store of c and d.
    collectPropertyStores(stores, eString("levels/farm"));
    ASSERT_EQ(stores.count(), 2);
    EXPECT_EQ(stores[0]->actors.count(), 2);
    EXPECT_FALSE(stores[0]->isLevel);
    EXPECT_EQ(stores[1]->actors.count(), 2);
    EXPECT_TRUE(stores[1]->isLevel);
}

// Only the unknown value is expected to warn. An empty or absent key means no store, and a script
// whose path starts with a question mark has no file to name one after.
TEST_F(PropertyStoreTest, UnknownValuesAndEmptyValuesGiveNoStore) {
    actor("a", script("scripts/a.def", "global"));
    actor("b", script("scripts/b.def", ""));
    actor("c", script("scripts/c.def"));
    actor("d", script("?only inline", "subclass"));
    PropertyStoreList stores;
    std::string warnings = stderrOf([&] { collectPropertyStores(stores, eString("levels/farm")); });
    EXPECT_EQ(stores.count(), 0);
    EXPECT_TRUE(
        contains(warnings, warning("Unknown misc.propertyStore = 'global' in actor 'a'.\nUse one of the "
                                   "following: level, instance, class, subclass.")))
        << warnings;
}

// Stores load in the order they were collected, and a wrong root tag ends the whole load. So a
// keeps its new value 2, b gets nothing, and c stays at 1 although its level file is well formed.
TEST_F(PropertyStoreTest, WrongStructureStopsTheLoad) {
    Actor* a = actor("a", script("scripts/a.def", "subclass"));
    Actor* b = actor("b", script("scripts/b.def", "subclass"));
    Actor* c = actor("c", script("scripts/c.def", "level"));
    put("scripts/a.exaprops", actorStore(speed("gadgetProps", "motor", "2")));
    put("scripts/b.exaprops", "<levelProps/>\n");
    put("levels/farm/levelProps.exlprops", "<levelProps><actorProps name=\"c\">" +
                                               speed("gadgetProps", "motor", "3") +
                                               "</actorProps></levelProps>\n");
    EXPECT_FALSE(load());
    EXPECT_TRUE(contains(boxes, continuableError("FATAL: Tag 'actorProps' expected. Found 'levelProps'.")))
        << boxes;
    EXPECT_EQ(gadget(a)->_speed, 2.0f);
    EXPECT_EQ(gadget(b)->_speed, 1.0f);
    EXPECT_EQ(gadget(c)->_speed, 1.0f);

    // Now b's file has the right root and no gadgets, so the load gets as far as the level store,
    // where the wrong child tag stops it.
    put("scripts/b.exaprops", actorStore(""));
    put("levels/farm/levelProps.exlprops", "<levelProps><actor name=\"c\"/></levelProps>\n");
    EXPECT_FALSE(load());
    EXPECT_TRUE(contains(boxes, continuableError("FATAL: Tag 'actorProps' expected. Found 'actor'.")))
        << boxes;

    // A file without any root element counts as empty, not as wrongly built.
    put("levels/farm/levelProps.exlprops", "<?xml version=\"1.0\"?>\n");
    EXPECT_TRUE(load());
}

// A gadget block without a name cannot be matched to a gadget, so it is warned about and passed
// over while the load goes on.
TEST_F(PropertyStoreTest, MissingNamesAreWarnedAbout) {
    Actor* a = actor("a", script("scripts/a.def", "subclass"));
    put("scripts/a.exaprops", actorStore("<gadgetProps/>\n"));
    EXPECT_TRUE(load());
    EXPECT_TRUE(contains(boxes, warning("Warning: property 'name' not defined at node 'gadgetProps'.")))
        << boxes;
    EXPECT_EQ(gadget(a)->_speed, 1.0f);
}

TEST_F(PropertyStoreTest, SavedStoresReadBack) {
    Actor* a = actor("a", script("scripts/a.def", "level"));
    Actor* b = actor("b", script("scripts/b.def", "subclass"));
    // The values differ from the starting ones and have exact float forms, so they can be compared
    // for equality after the trip through text.
    gadget(a)->_speed = 2.25f;
    gadget(a)->_visible = true;
    gadget(b)->_speed = 7.5f;
    // No store file is put beforehand in this test, so the folders for saving have to be made
    // first.
    std::filesystem::create_directories(root + "/levels/farm");
    std::filesystem::create_directories(root + "/scripts");
    // Saving takes the level folder from the global settings, whereas loading gets it as an
    // argument. The setting is emptied right after, since it outlives the test.
    theGlobalSettings.setLevelPathA(eString("levels/farm"));
    std::string saved = stdoutOf([] { EXPECT_TRUE(saveAllPropertyStores()); });
    theGlobalSettings.setLevelPathA(eString());
    // The level file name is joined to the folder with a backslash, also when the folder itself is
    // written with slashes.
    EXPECT_TRUE(contains(saved, "Saving exprops file levels/farm\\levelProps.exlprops\n")) << saved;
    EXPECT_TRUE(contains(saved, "Saving exprops file scripts/b.exaprops\n")) << saved;

    std::string level = contentOf("levels/farm/levelProps.exlprops");
    EXPECT_TRUE(contains(level, "<levelProps>")) << level;
    EXPECT_TRUE(contains(level, "<actorProps name=\"a\">")) << level;
    EXPECT_TRUE(contains(level, "<gadgetProps name=\"motor\">")) << level;
    // The gadget that answers the query is left out when saving, just as it is when loading.
    EXPECT_FALSE(contains(level, "\"shy\"")) << level;
    EXPECT_TRUE(contains(contentOf("scripts/b.exaprops"), "<actorProps name=\"b\">"));

    // Overwriting the fields makes sure that the values checked below come from the files and are
    // not left over from before the save.
    gadget(a)->_speed = 0.0f;
    gadget(a)->_visible = false;
    gadget(b)->_speed = 0.0f;
    EXPECT_TRUE(load("levels/farm"));
    EXPECT_EQ(gadget(a)->_speed, 2.25f);
    EXPECT_TRUE(gadget(a)->_visible);
    EXPECT_EQ(gadget(b)->_speed, 7.5f);
}

} // namespace
