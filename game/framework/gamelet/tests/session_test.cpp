/*
 * Checks how persistent script fields travel between registered actors and the cells of a saved
 * game. Actors are made from small scripts and registered, a session is begun for a level and
 * collects them, and then their fields are copied into cells and back. A script's savegameStore
 * key decides whether its actors use the level's own record or the global cells, and a checksum
 * over the actors guards the way back. Actors must be registered before the session begins, or it
 * will not find them. theGame is shared, so every test sets up its levels anew and clears them
 * afterwards.
 */
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/progress/level_list.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "script/vocabulary/native_adapter.h"
#include "testing/output_capture.h"

#include <string>
#include <vector>

namespace {

// One script for each case: stored with the level, stored globally, an unknown store, persistent
// without a store, and nothing persistent. Keeper also has a field that is not persistent, to show
// that it is left out.
const char* const SCRIPTS = R"(
script Keeper {
    field int lives = 3 persistent
    field float speed = 1.5 persistent
    field int scratch = 4
    key savegameStore = "level"
}
script Banker {
    field int coins persistent
    key savegameStore = "global"
}
script Odd {
    field int x persistent
    key savegameStore = "box"
}
script Loose {
    field int y persistent
}
script Plain {
    field int count
}
)";

class Sessions : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        registerFrameworkClasses();
        load(SCRIPTS);
        stdoutOf([] {
            theGame.forgetLevels();
            // These become levels 0, 1 and 2, the numbers that begin and level take.
            for (const char* line : {"intro", "meadow", "forest"})
                theGame.parseLevelsLine(line);
            theGame.newGame();
        });
    }
    void TearDown() override {
        // Actors are unregistered before their references go, so that the registry is left with
        // none of them.
        for (eRef<Actor>& actor : _made)
            actor->unregisterObject();
        _made.clear();
        stdoutOf([] {
            theGame.discardSession();
            theGame.forgetLevels();
            theGame.newGame();
        });
        RuntimeTest::TearDown();
    }

    // The reference is kept in _made, so the returned pointer stays good until TearDown. The name
    // matters beyond the lookup: it goes into the layout checksum.
    Actor* make(const char* name, const char* script) {
        eRef<Actor> actor(new Actor);
        actor->setName(eString(name));
        actor->setDefName(eString(name));
        actor->setScript(fixture().script(script));
        stdoutOf([&] { actor->registerObject(); });
        _made.push_back(actor);
        return actor.get();
    }

    // Finds the field's word through its offset in the script. It is returned by reference, so
    // tests can write it as well as read it. The field must be declared by the actor's script, as
    // nothing here checks that.
    static ScriptWord& cell(Actor* actor, const char* field) {
        Script* script = actor->script();
        return actor->fieldWords()[script->field(script->findField(field)).offset];
    }

    // The level's session begun as the loader begins it; what it printed (out and warnings).
    std::string begin(int level) {
        theGame.setCurrentLevel(level);
        std::string warnings;
        std::string out = stdoutOf([&] { warnings = stderrOf([] { theGame.beginSession(); }); });
        // Warnings follow the normal output, so one string can be searched for both.
        return out + warnings;
    }

private:
    std::vector<eRef<Actor>> _made;
};

TEST_F(Sessions, StoreActorsAreCollectedByTheirScriptsStore) {
    make("k", "Keeper");
    make("b", "Banker");
    make("o", "Odd");
    make("l", "Loose");
    make("p", "Plain");
    // Of the five actors Banker is the global one and Keeper the level's. Odd is warned about and
    // counted in neither store, and Loose and Plain are not counted either.
    std::string out = begin(1);
    EXPECT_TRUE(contains(out, "beginSession: 1 global and 1 level savegameStore actors\n")) << out;
    EXPECT_TRUE(contains(out, "unknown misc.savegameStore=\"box\"...")) << out;
    EXPECT_EQ(theGame.getLastVisitedLevel(), 1);

    // The first level and no level have no session.
    stdoutOf([] { theGame.discardSession(); });
    EXPECT_EQ(begin(0), "");
}

TEST_F(Sessions, FieldsGoIntoTheCellsAndBack) {
    Actor* keeper = make("k", "Keeper");
    Actor* banker = make("b", "Banker");
    begin(2);
    cell(keeper, "lives") = intWord(7);
    cell(keeper, "speed") = floatWord(2.5f);
    cell(banker, "coins") = intWord(40);
    std::string out = stdoutOf([] { theGame.syncSession(); });
    // The level's two cells are Keeper's lives and speed, without scratch; the global one is
    // Banker's coins.
    EXPECT_EQ(out, "theGame.syncSession()/active\ncopyFieldsToSaveGame: 2 cells and 1 cells\n");
    const PersistentCells& record = theGame.level(2)->cells;
    EXPECT_EQ(record.count, 2);
    // Cells follow the order of the fields, so lives is cell 0, held as the plain word 7.
    EXPECT_EQ(record.cells[0], 7u);
    EXPECT_EQ(record.crc, eLevelList::levelCrc({keeper}));
    EXPECT_EQ(theGame.globalCells().cells[0], 40u);

    // Overwritten so that the 7 and the 40 read below must have come from the cells.
    cell(keeper, "lives") = intWord(1);
    cell(banker, "coins") = intWord(2);
    out = stdoutOf([] { theGame.copySaveGameToFields(); });
    EXPECT_EQ(out, "copySaveGameToFields: _currentLevel=2: 2 cells and 1 cells\n");
    EXPECT_EQ(wordInt(cell(keeper, "lives")), 7);
    EXPECT_EQ(wordFloat(cell(keeper, "speed")), 2.5f);
    EXPECT_EQ(wordInt(cell(banker, "coins")), 40);
}

TEST_F(Sessions, AnotherLayoutKeepsTheActorsAsTheyAre) {
    Actor* keeper = make("k", "Keeper");
    std::vector<Actor*> actors{keeper};
    PersistentCells record;
    record.count = 2;
    record.cells[0] = 99;
    // Flipping the lowest bit makes sure that the checksum differs from the actors' own. The 99 in
    // cell 0 would land in lives if the copy went ahead.
    record.crc = eLevelList::levelCrc(actors) ^ 1;
    std::string out = stdoutOf([&] { eLevelList::copyStoreToActors(record, actors); });
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "WARNING: copyStoreToActors: crc check failed: saveCrc=0x%08X, levelCrc=0x%08X\n",
                  record.crc, eLevelList::levelCrc(actors));
    EXPECT_EQ(out, expected);
    // The refused copy leaves both sides alone: lives keeps its default of 3 and the record its
    // 99.
    EXPECT_EQ(wordInt(cell(keeper, "lives")), 3);
    EXPECT_EQ(record.cells[0], 99u);

    // Another name is another layout.
    Actor* other = make("k2", "Keeper");
    EXPECT_NE(eLevelList::levelCrc({other}), eLevelList::levelCrc(actors));
    // The order of the actors counts too, since cells are matched to fields by position and not by
    // name.
    EXPECT_NE(eLevelList::levelCrc({keeper, other}), eLevelList::levelCrc({other, keeper}));
}

TEST_F(Sessions, AnOpenedRecordFitsAnyLayout) {
    Actor* keeper = make("k", "Keeper");
    std::vector<Actor*> actors{keeper};
    eLevelDesc& level = *theGame.level(1);
    level.openAllCells();
    eLevelList::copyStoreToActors(level.cells, actors);
    // An opened record is accepted without a matching checksum and takes on that of the actors it
    // is copied to. Its cell turns lives from the default 3 into 1.
    EXPECT_EQ(level.cells.crc, eLevelList::levelCrc(actors));
    EXPECT_EQ(wordInt(cell(keeper, "lives")), 1);
    EXPECT_EQ(wordInt(cell(keeper, "scratch")), 4) << "only persistent fields";

    // An empty record changes nothing.
    PersistentCells empty;
    // Neither the default 3 nor the opened 1, so any write by the empty record would show.
    cell(keeper, "lives") = intWord(5);
    eLevelList::copyStoreToActors(empty, actors);
    EXPECT_EQ(wordInt(cell(keeper, "lives")), 5);
}

} // namespace
