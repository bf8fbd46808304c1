/*
 * Checks how a script's declared fields behave in an actor: what they hold after registration,
 * after a restart, after a trip through a save record and when native code asks by name. Most
 * tests get their actor from one helper, which sets the definition name and script and then
 * registers the actor; registration applies the settings written behind the '?' of the name. The
 * tests then read or overwrite the actor's field words directly. Warnings go to stdout and are
 * compared word for word, while malformed settings and record overruns are expected as fatal
 * reports.
 */
#include "script/runtime/code/script_objects.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <bit>
#include <string>
#include <vector>

namespace {

// The order of the four persistent fields is the order of the save record, so moving, adding or
// retyping one changes the cell numbers expected in the round-trip test. The initial values matter
// too: several rows recognise an untouched field by them.
const char* const SAVED = R"(
script Saved {
    field int lives = 3 persistent
    field vec3f spot persistent
    field int[] marks persistent
    field vec3f[] path persistent
    field float speed = 1.5 editable
    field bool flag editable
    field byte small editable
    field short medium editable
    field str label = "def" editable
    field wstr wide editable
    field int kept = 4 session editable
    field int locked = 1
}
script Plain {
    field int count
}
)";

// Keeps a reference to each actor it makes, so that teardown can unregister them while the runtime
// is still up.
class ActorFields : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        load(SAVED);
    }

    // A registered actor of the script with that definition name; what registering printed.
    eRef<Actor> make(const std::string& defName, std::string* printed = nullptr,
                     const char* script = "Saved") {
        // The definition name and the script are set separately, and both must be in place before
        // registration. The name does not pick the script here, so a name such as "?actor
        // text?speed=4" still runs with Saved.
        eRef<Actor> actor(new Actor);
        actor->setName(eString("x"));
        actor->setDefName(eString(defName.c_str()));
        actor->setScript(fixture().script(script));
        ::testing::internal::CaptureStdout();
        actor->registerObject();
        // The capture is ended even when the caller passes no string. GoogleTest allows one stdout
        // capture at a time, so a caller must not have one open when it calls this.
        std::string out = ::testing::internal::GetCapturedStdout();
        if (printed)
            *printed = out;
        _made.push_back(actor);
        return actor;
    }
    void TearDown() override {
        for (eRef<Actor>& actor : _made)
            actor->unregisterObject();
        _made.clear();
        RuntimeTest::TearDown();
    }

    // Gives the live word of a field by reference, so tests can write through it as well. The name
    // must be a field of the actor's script; for a vec3f the word is the first of three.
    static ScriptWord& cell(Actor* actor, const char* field) {
        Script* script = actor->script();
        return actor->fieldWords()[script->field(script->findField(field)).offset];
    }

private:
    std::vector<eRef<Actor>> _made;
};

TEST_F(ActorFields, EditablesSetFieldsByType) {
    struct Row {
        const char* editables;
        const char* field;
        ScriptWord value;
        const char* warning;
    };
    // A refused value leaves the field at its initial value, which is why the "wide" row looks at
    // speed and expects 1.5. An unknown name does not stop the parse: in "nosuch=1&speed=3" speed
    // still becomes 3. A byte wraps, so 300 is stored as 300 - 256 = 44. A bool takes 1, but
    // neither true nor 01.
    const Row rows[] = {
        {"speed=2", "speed", floatWord(2.0f), ""},
        {"speed=2.5", "speed", floatWord(2.5f), ""},
        {" speed = -0.5 & medium=-7", "medium", intWord(-7), ""},
        {"small=300", "small", intWord(44), ""},
        {"flag=1", "flag", 1, ""},
        {"flag=true", "flag", 0, "WARNING: value does not match field 'bool flag' (got string at 'true').\n"},
        {"flag=01", "flag", 0, "WARNING: value does not match field 'bool flag' (got natural at '01').\n"},
        {"medium=2.5", "medium", 0,
         "WARNING: value does not match field 'short medium' (got real at '2.5').\n"},
        {"locked=5", "locked", intWord(1), "WARNING: field 'int locked' is not editable'd.\n"},
        {"nosuch=1&speed=3", "speed", floatWord(3.0f), "WARNING: field 'nosuch' not found in 'x'.\n"},
        {"wide=\"w\"", "speed", floatWord(1.5f),
         "WARNING: value does not match field 'wstr wide' (got string at '\"w\"').\n"},
    };
    for (const Row& row : rows) {
        std::string printed;
        eRef<Actor> actor = make(std::string("Saved.def?") + row.editables, &printed);
        EXPECT_EQ(cell(actor, row.field), row.value) << row.editables;
        EXPECT_EQ(printed, row.warning) << row.editables;
    }
    // Once the C++ escapes are undone, the setting reads "a\"b\\c\n" with its backslashes, and the
    // parser turns these into a quote, a single backslash and a line break.
    eRef<Actor> quoted = make("Saved.def?label=\"a\\\"b\\\\c\\n\"");
    EXPECT_STREQ(wordText(cell(quoted, "label"))->text(), "a\"b\\c\n");
    // An in-memory script text has its editable part after its second '?'.
    eRef<Actor> inMemory = make("?actor text?speed=4");
    EXPECT_EQ(cell(inMemory, "speed"), floatWord(4.0f));
    EXPECT_EQ(inMemory->getDefName(true), "?actor text");
}

TEST_F(ActorFields, MalformedEditablesAreFatal) {
    struct Row {
        const char* defName;
        const char* report;
    };
    // Each report quotes the remaining text where parsing stopped, after blanks are skipped, and
    // then the whole setting string from its '?' on. For "speed 2" the stop is therefore at '2',
    // not at the blank.
    const Row rows[] = {
        {"Saved.def?=1", "parseEditables: field name expected at '=1' (while parsing string '?=1')"},
        {"Saved.def?speed 2",
         "parseEditables: field/value separator '=' expected at '2' (while parsing string '?speed 2')"},
        {"Saved.def?label=\"abc",
         "parseEditables: unterminated string initial (while parsing string '?label=\"abc')"},
        {"Saved.def?label=\"a\\qb\"",
         "parseEditables: unknown escape character 'q' (while parsing string '?label=\"a\\qb\"')"},
        {"Saved.def?speed=1 x",
         "parseEditables: next field '&' separator expected at 'x' (while parsing string '?speed=1 x')"},
    };
    for (const Row& row : rows) {
        eRef<Actor> actor(new Actor);
        actor->setDefName(eString(row.defName));
        actor->setScript(fixture().script("Saved"));
        // Resetting and parsing are called directly instead of through registration, so that
        // fatalMessage encloses the parse alone.
        actor->resetFields(true);
        EXPECT_EQ(fatalMessage([&] { actor->parseEditables(true); }), row.report);
        actor->setScript(nullptr);
    }
}

TEST_F(ActorFields, ARestartKeepsSessionFieldsAndAppliesEditablesSilently) {
    std::string printed;
    eRef<Actor> actor = make("Saved.def?kept=5&speed=2&nosuch=1", &printed);
    EXPECT_EQ(cell(actor, "kept"), intWord(5));
    // The three values written here differ from both the initial and the edited ones, so each
    // check after the restart shows where its value came from.
    cell(actor, "kept") = intWord(9);
    cell(actor, "speed") = floatWord(7.0f);
    cell(actor, "lives") = intWord(0);
    ::testing::internal::CaptureStdout();
    // A restart keeps kept at 9 instead of going back to 5 or 4, takes speed from 7 to its edited
    // 2 rather than the declared 1.5, and returns lives to 3. The unknown name, reported at
    // registration, is passed over without a warning this time.
    actor->restoreInitialState(actor->animation());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cell(actor, "kept"), intWord(9));
    EXPECT_EQ(cell(actor, "speed"), floatWord(2.0f));
    EXPECT_EQ(cell(actor, "lives"), intWord(3));
    EXPECT_STREQ(wordText(cell(actor, "label"))->text(), "def");
}

TEST_F(ActorFields, PersistentFieldsRoundTripThroughTheSaveRecord) {
    eRef<Actor> source = make("Saved.def");
    cell(source, "lives") = intWord(2);
    cell(source, "spot") = floatWord(1.0f);
    // Three elements of three words each, nine words in all. The assignment to the field below
    // writes just a word, so the reference the field holds is counted by hand first.
    auto* path = new TArray(3, 3);
    path->setScriptOwned();
    path->addRef();
    for (int i = 0; i < 9; ++i)
        path->items()[i] = floatWord(float(i));
    cell(source, "path") = objectWord(path);

    // 1 + 3 + 1 (null array: -1) + 1 + 9 words fill a record of 15 exactly.
    std::uint32_t cells[15] = {};
    // The result is the index after the last cell written. Here lives takes cell 0, spot 1 to 3,
    // marks 4, the count of path 5, and its words 6 to 14.
    EXPECT_EQ(source->copyFieldsToSaveGame(cells, 0, 15), 15);
    EXPECT_EQ(cells[0], 2u);
    EXPECT_EQ(cells[1], std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(cells[4], 0xFFFFFFFFu);
    EXPECT_EQ(cells[5], 3u);
    EXPECT_EQ(cells[14], std::bit_cast<std::uint32_t>(8.0f));
    // An array's space is checked as a whole, count included: path starts at 5 and needs 1 + 9 =
    // 10 cells, which ends at 15, past 14.
    EXPECT_EQ(fatalMessage([&] { source->copyFieldsToSaveGame(cells, 0, 14); }),
              "copyFieldsToSaveGame buffer overrun...\nptr=5, space=10, E_MAX_PERSISTENT_CELLS=14.");
    // With room for 3, lives fits, but spot would take cells 1 to 3 and end at 4.
    EXPECT_EQ(fatalMessage([&] { source->copyFieldsToSaveGame(cells, 0, 3); }),
              "copyFieldsToSaveGame buffer overrun...\nptr=1, width=3, E_MAX_PERSISTENT_CELLS=3.");

    eRef<Actor> target = make("Saved.def");
    EXPECT_EQ(target->copySaveGameToFields(cells, 0, 15), 15);
    EXPECT_EQ(cell(target, "lives"), intWord(2));
    // The count of -1 comes back as a null array, not as an empty one.
    EXPECT_EQ(cell(target, "marks"), 0u);
    TArray* restored = ScriptArray::asArray(wordObject(cell(target, "path")));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->count(), 3);
    EXPECT_EQ(restored->items()[8], floatWord(8.0f));
    EXPECT_EQ(fatalMessage([&] { target->copySaveGameToFields(cells, 0, 14); }),
              "copySaveGameToFields buffer overrun...\nptr=5, space=10, E_MAX_PERSISTENT_CELLS=14.");
    // The text differs from the other three reports: no dots follow "overrun" when a plain field
    // is too wide on reading.
    EXPECT_EQ(fatalMessage([&] { target->copySaveGameToFields(cells, 0, 3); }),
              "copySaveGameToFields buffer overrun\nptr=1, width=3, E_MAX_PERSISTENT_CELLS=3.");

    // The layout's check value changes with the layout; a script without persistent fields
    // leaves it alone.
    std::uint32_t crc = 0;
    EXPECT_NE(source->addPersistentLayoutToCrc(crc), crc);
    eRef<Actor> plain = make("Plain.def", nullptr, "Plain");
    EXPECT_EQ(plain->addPersistentLayoutToCrc(1234), 1234u);
    // With nothing to write, the start index comes back unchanged.
    EXPECT_EQ(plain->copyFieldsToSaveGame(cells, 7, 15), 7);
}

TEST_F(ActorFields, NativeCodeReadsFieldsByName) {
    eRef<Actor> actor = make("Saved.def?flag=1");
    // An int converts to float, but the bool getter below does not accept one. On a mismatch or an
    // unknown name the caller's default is returned along with a warning.
    EXPECT_EQ(actor->getFloatField("lives", -1.0f), 3.0f);
    EXPECT_EQ(actor->getFloatField("speed", -1.0f), 1.5f);
    EXPECT_TRUE(actor->getBoolField("flag", false));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(actor->getFloatField("label", -1.0f), -1.0f);
    EXPECT_EQ(actor->getFloatField("nosuch", -2.0f), -2.0f);
    // The default is true and lives is 3, so the result alone would not show a refused conversion;
    // the third warning does.
    EXPECT_TRUE(actor->getBoolField("lives", true));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "WARNING: field 'label' found, but can't be converted to <float> in actor 'x'.\n"
              "WARNING: field 'nosuch' not found in actor 'x'.\n"
              "WARNING: field 'lives' found, but can't be converted to <bool> in actor 'x'.\n");
}

} // namespace
