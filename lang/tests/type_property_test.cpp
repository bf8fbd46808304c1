/*
 * Exercises property lookup by name, enumeration descriptors, output firing and the checks made at
 * registration, using small classes bound to real rows of the class table. The placement arrays
 * say where each property lies in those classes. The fixture binds them and both enumeration pools
 * before registerAll, after which an entry found by name leads to a field through fieldIn or to a
 * handler. Fired outputs end in thePosted and called inputs in theInputCalls, two globals that
 * SetUp empties. The last two tests run outside the fixture, and the placement test therefore
 * releases the class table itself around each registration.
 */
#include "lang/attributes.h"
#include "lang/registration.h"
#include "lang/type_property.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Stand-ins for three classes of other subsystems, bound to their rows: their parents
// (eUINode, eNgObject, eNgAnimatable) stay placeholders, whose tables are still searched.
class TestButton : public eRefCounter {
    // The tests and the placement arrays name the fields below directly, so the macro has to leave
    // public access in force.
    E_CLASS(TestButton)

    bool _resizeOnSelect;
    // No test reads the value of a button's field; what counts is where each one lies in the
    // object.
    float _resizeAmount;
    float _resizeDuration;
    std::int32_t _textAlign;
    eString _tag;
    float _textOffset[2];
    float _fontSize;
    float _fontColor[3];
    float _size[2];
    bool _fitToMaxSpace;
    float _textureCut;
    eRefCounter* _normal;
    eRefCounter* _pressed;
    eRefCounter* _shadow;
    float _shadowBlend;
    float _shadowOffset[2];
};
// The name and id are those of the eUIButton row, so the record takes that class's place in the
// table. Its parent is the table's record for eUINode, while the C++ base is only eRefCounter:
// property inheritance follows the records, not the C++ classes.
eTypeInfo TestButton::typeInfo{"eUIButton",
                               ClassTable::rowOf("eUIButton").classId,
                               ClassTable::recordOf("eUINode"),
                               eCreate<TestButton>,
                               noMsgHandler,
                               eTypeInfo::CONCRETE};
std::uint32_t TestButton::classId = 0;

// Inputs remember what they were called with.
std::vector<std::string> theInputCalls;

// The inputs are static functions that take the object as an argument, so that a placement can
// hold each one as a plain function pointer and an event can call it with its target.
class TestBarrier : public eRefCounter {
    E_CLASS(TestBarrier)

    static void in1(eObject* target) { theInputCalls.push_back("in1 " + describeTarget(target)); }
    static void in2(eObject* target);
    // Serves in3 to in5, which no test calls but which still need a handler, since registration
    // refuses an input whose handler is null.
    static void other(eObject*) {}
    // Gives the name in the record, not the C++ name, so the log reads "in1 eNgBarrier".
    static std::string describeTarget(eObject* target) { return target->getTypeInfo()->name(); }

    std::int32_t _count;
    eNgOutput _onAllExecuted;
};
eTypeInfo TestBarrier::typeInfo{"eNgBarrier",
                                ClassTable::rowOf("eNgBarrier").classId,
                                ClassTable::recordOf("eNgObject"),
                                eCreate<TestBarrier>,
                                noMsgHandler,
                                eTypeInfo::CONCRETE};
std::uint32_t TestBarrier::classId = 0;

// in2 fires the barrier's own output again: that may only queue events.
void TestBarrier::in2(eObject* target) {
    theInputCalls.push_back("in2");
    // The cast holds because in2 is only ever connected to TestBarrier objects.
    static_cast<TestBarrier*>(target)->_onAllExecuted.fire();
}

// A secondary base before the object root: places are counted from the eObject part.
struct TestLeadingBase {
    virtual ~TestLeadingBase() = default;
    // These 24 bytes and the virtual table pointer push the eRefCounter part away from the start
    // of a TestTimer, so an offset taken from the wrong address would hit the wrong field.
    std::int64_t padding[3] = {};
};

// The order of the bases matters: with eRefCounter first, the object root could share the timer's
// address and PlacesCountFromTheObjectRoot would prove nothing.
class TestTimer : public TestLeadingBase, public eRefCounter {
    E_CLASS(TestTimer)

    eNgOutput _onTick;
    // Shares its name with the barrier's count, but its table entry has no range attribute; the
    // lookup test uses this to tell the two entries apart.
    std::int32_t _count;
    float _period;
};
eTypeInfo TestTimer::typeInfo{"eNgTimer",
                              ClassTable::rowOf("eNgTimer").classId,
                              ClassTable::recordOf("eNgAnimatable"),
                              eCreate<TestTimer>,
                              noMsgHandler,
                              eTypeInfo::CONCRETE};
std::uint32_t TestTimer::classId = 0;

// One placement for each entry of the class's property table, arrays included as a single entry.
// Registration matches them by name and stops with a fatal error both for an entry without a place
// and for a place without an entry, so a field added to or dropped from the table needs the same
// change here.
const ePropertyPlacement BUTTON_PLACES[] = {
    E_PLACE_FIELD(TestButton, _resizeOnSelect),
    E_PLACE_FIELD(TestButton, _resizeAmount),
    E_PLACE_FIELD(TestButton, _resizeDuration),
    E_PLACE_FIELD(TestButton, _textAlign),
    E_PLACE_FIELD(TestButton, _tag),
    E_PLACE_FIELD(TestButton, _textOffset),
    E_PLACE_FIELD(TestButton, _fontSize),
    E_PLACE_FIELD(TestButton, _fontColor),
    E_PLACE_FIELD(TestButton, _size),
    E_PLACE_FIELD(TestButton, _fitToMaxSpace),
    E_PLACE_FIELD(TestButton, _textureCut),
    E_PLACE_FIELD(TestButton, _normal),
    E_PLACE_FIELD(TestButton, _pressed),
    E_PLACE_FIELD(TestButton, _shadow),
    E_PLACE_FIELD(TestButton, _shadowBlend),
    E_PLACE_FIELD(TestButton, _shadowOffset),
};
// Inputs are placed by their handler; the output is placed like data, by its field, because it is
// an object stored inside the barrier.
const ePropertyPlacement BARRIER_PLACES[] = {
    E_PLACE_INPUT("in1", TestBarrier::in1),     E_PLACE_INPUT("in2", TestBarrier::in2),
    E_PLACE_INPUT("in3", TestBarrier::other),   E_PLACE_INPUT("in4", TestBarrier::other),
    E_PLACE_INPUT("in5", TestBarrier::other),   E_PLACE_FIELD(TestBarrier, _count),
    E_PLACE_FIELD(TestBarrier, _onAllExecuted),
};
const ePropertyPlacement TIMER_PLACES[] = {
    E_PLACE_FIELD(TestTimer, _onTick),
    E_PLACE_FIELD(TestTimer, _count),
    E_PLACE_FIELD(TestTimer, _period),
};
// Ties each class's registration to its placements. SetUp hands the whole list to the class table
// before registering.
const eClassBinding TEST_CLASSES[] = {
    {eRegistrationOf<TestButton>(), BUTTON_PLACES},
    {eRegistrationOf<TestBarrier>(), BARRIER_PLACES},
    {eRegistrationOf<TestTimer>(), TIMER_PLACES},
};

// Two run-time enumerations with one name, as the persistent-float pools have.
class TestPool : public eINgEnumDesc {
public:
    explicit TestPool(const char* prefix) : _prefix(prefix) {}
    // Both pools answer with this same name, so only their addresses tell them apart.
    eString getName() const override { return "ePfaPool"; }
    std::int32_t getCount() const override { return 1; }
    // The index can be ignored because getCount allows only item 0: "PFA_" gives "PFA_ONE" and
    // "AID_" gives "AID_ONE".
    eString getItemName(std::int32_t) const override { return _prefix + "ONE"; }
    std::int32_t getItemValue(std::int32_t) const override { return 0; }

private:
    eString _prefix;
};
TestPool thePfaPool("PFA_"), theAidPool("AID_");

// Events posted by fired outputs, kept to be delivered later, as the event system does.
struct PostedEvent {
    // Stored as passed to post; the tests check only the target, the input and the delay.
    int first;
    eObject* target;
    const eTypeProperty* input;
    float delay;
    int last;
};
std::vector<PostedEvent> thePosted;
// Stores each event and calls no handler, which lets a test see what fire queued before it
// delivers the events itself.
struct RecordingEvents : eNgEventLink {
    void post(int first, eObject* target, const eTypeProperty* input, float delay, int last) override {
        thePosted.push_back({first, target, input, delay, last});
    }
} theRecordingEvents;

class TypePropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops whatever an earlier test bound or registered, including the tests that do not use
        // the fixture.
        ClassTable::release();
        // Classes and enumeration pools must be bound before registerAll, which checks the
        // placements of the bound classes and makes the records available by name.
        ClassTable::bind(TEST_CLASSES);
        ClassTable::bindEnumDescriptor(eEnumKey::PFA_POOL, &thePfaPool);
        ClassTable::bindEnumDescriptor(eEnumKey::AID_POOL, &theAidPool);
        ClassTable::registerAll();
        theInputCalls.clear();
        thePosted.clear();
        setNgEventLink(&theRecordingEvents);
    }
    void TearDown() override {
        // The link is a global pointer to the recorder; taking it out keeps later tests from
        // posting into this list.
        setNgEventLink(nullptr);
        ClassTable::release();
    }

    // Gives null for a name that is not registered, so the tests may only ask for names the class
    // table has.
    static const eTypeInfo* record(const char* name) { return TypeInfo::getTypeInfoByName(name); }
    // The entry must lie in the class's own table.
    static bool isEntryOf(const eTypeProperty* entry, const char* className) {
        // The table is a half-open range of entries. Comparing addresses, not names, shows which
        // class supplied the entry: one inherited from a parent lies in another table and fails,
        // as do null and the class entry at index -1.
        const eTypeInfo* type = record(className);
        return entry && entry >= type->propertyTable() &&
               entry < type->propertyTable() + type->propertyCount();
    }
};

TEST_F(TypePropertyTest, DataLookupsMeetTheClassBeforeItsAncestors) {
    TestButton button;
    const eTypeProperty* fontSize = findDataProperty(&button, "_fontSize");
    // Asserted, not just expected, because the next lines dereference the entry.
    ASSERT_TRUE(isEntryOf(fontSize, "eUIButton"));
    EXPECT_EQ(fontSize->type, PROPERTY_FLOAT);
    EXPECT_EQ(fontSize->fieldIn(&button), &button._fontSize);
    // TestButton has no such C++ member; the entry is reached by going from the eUIButton record
    // to its parent.
    EXPECT_TRUE(isEntryOf(findDataProperty(&button, "_name"), "eUINode"))
        << "inherited from the parent's table";
    EXPECT_EQ(findDataProperty(&button, "_lefttop"), nullptr) << "names compare with case";
    EXPECT_TRUE(isEntryOf(findDataProperty(record("eUITextArea"), "_fontSize"), "eUITextArea"))
        << "text areas and buttons each declare their own";
    // The search goes only from a class up to its ancestors, so a node does not see what the
    // button below it declares.
    EXPECT_EQ(findDataProperty(record("eUINode"), "_fontSize"), nullptr);
    // Two classes that each declare _nodes have two distinct entries, each with its own place and
    // descriptors.
    EXPECT_NE(findDataProperty(record("eUIAsset"), "_nodes"),
              findDataProperty(record("eUIArrayArea"), "_nodes"));
}

TEST_F(TypePropertyTest, KindAndTypeMustBothMatch) {
    TestBarrier barrier;
    EXPECT_TRUE(isEntryOf(findProperty(&barrier, "_count", PROPERTY_DATA, PROPERTY_INT), "eNgBarrier"));
    // The name and kind match here but the type does not; returning the entry anyway would let a
    // caller read an int as a float.
    EXPECT_EQ(findProperty(&barrier, "_count", PROPERTY_DATA, PROPERTY_FLOAT), nullptr);
    EXPECT_NE(findInputProperty(&barrier, "in1", 0), nullptr);
    EXPECT_EQ(findOutputProperty(&barrier, "in1", 0), nullptr) << "an input is not an output";
    EXPECT_EQ(findDataProperty(&barrier, "in1"), nullptr);
    EXPECT_NE(findOutputProperty(&barrier, "_onAllExecuted", 0), nullptr);

    TestTimer timer;
    const eTypeProperty* count = findDataProperty(&timer, "_count");
    ASSERT_TRUE(isEntryOf(count, "eNgTimer"));
    // Slot 1 is where the barrier's count keeps its range of 1 to 5, so null here shows that the
    // timer's entry was found and not the barrier's.
    EXPECT_EQ(count->attributes[1], nullptr) << "the timer's own count has no range";
    EXPECT_EQ(count->fieldIn(&timer), &timer._count);
    // The input is declared by the parent and TestTimer supplies no handler for it, so the test
    // checks only which table holds the entry and does not call it.
    EXPECT_TRUE(isEntryOf(findInputProperty(&timer, "start", 0), "eNgAnimatable"));
    EXPECT_TRUE(isEntryOf(findDataProperty(&timer, "_isAutoStart"), "eNgAnimatable"));
}

TEST_F(TypePropertyTest, EmptyTablesAndMissingTables) {
    const eTypeInfo* root = record("eUIRoot");
    // An empty table and no table are different states: eUIRoot has a table with no properties,
    // while eNode has a null pointer. A lookup must cope with both, so code that walks a table
    // goes by propertyCount.
    EXPECT_NE(root->propertyTable(), nullptr);
    EXPECT_EQ(root->propertyCount(), 0);
    const eTypeInfo* node = record("eNode");
    EXPECT_EQ(node->propertyTable(), nullptr);
    EXPECT_EQ(node->propertyCount(), 0);
    EXPECT_EQ(findDataProperty(node, "_name"), nullptr);

    // The entry just before the first property describes the class itself and carries its
    // attributes. It is not part of propertyCount, and it can be read only where propertyTable is
    // not null.
    const eTypeProperty& interactionClass = record("eNgInteraction")->propertyTable()[-1];
    EXPECT_EQ(interactionClass.kind, PROPERTY_CLASS_ENTRY);
    ASSERT_NE(interactionClass.attributes[1], nullptr);
    EXPECT_TRUE(interactionClass.attributes[1]->isKindOf(&eHiddenAttribute::typeInfo));
    EXPECT_EQ(record("eUIRoot")->propertyTable()[-1].attributes[1], nullptr);
}

TEST_F(TypePropertyTest, EntriesCarryTheirDescriptorsAndAttributes) {
    const eTypeProperty* blend = findDataProperty(record("eUINode"), "_blend");
    // The cast comes before the check of the kind, but nothing is read through it until the
    // assertion has confirmed both that it is not null and that it is this attribute.
    auto* range = static_cast<const eFloatMinMaxStepAttribute*>(blend->attributes[1]);
    ASSERT_TRUE(range && range->isKindOf(&eFloatMinMaxStepAttribute::typeInfo));
    EXPECT_EQ(range->min, -10.0f);
    EXPECT_EQ(range->max, 10.0f);
    EXPECT_EQ(range->step, 0.1f);
    // The slots are fixed positions, not a packed list: slot 0 can be empty while slot 1 is
    // filled, so a reader must not stop at the first null.
    EXPECT_EQ(blend->attributes[0], nullptr);
    EXPECT_EQ(blend->attributes[2], nullptr);

    const eTypeProperty* count = findDataProperty(record("eNgBarrier"), "_count");
    auto* intRange = static_cast<const eIntMinMaxStepAttribute*>(count->attributes[1]);
    ASSERT_TRUE(intRange && intRange->isKindOf(&eIntMinMaxStepAttribute::typeInfo));
    EXPECT_EQ(intRange->min, 1);
    EXPECT_EQ(intRange->max, 5);
    EXPECT_EQ(intRange->step, 1);

    const eTypeProperty* meaning = findDataProperty(record("eNgExit"), "_meaning");
    EXPECT_TRUE(meaning->attributes[1]->isKindOf(&eHiddenAttribute::typeInfo));
    // An item's index and its value differ: index 0 has the value -1 and index 2 has the value 1.
    // Storing the index in the field would select another item.
    EXPECT_EQ(meaning->enumDesc()->getItemValue(0), -1) << "enum fields store item values";
    EXPECT_EQ(meaning->enumDesc()->getItemValue(2), 1);

    const eTypeProperty* nodes = findDataProperty(record("eUIAsset"), "_nodes");
    EXPECT_EQ(nodes->type, 0x29);
    EXPECT_EQ(nodes->referencedClass(), record("eUINode"));
    EXPECT_EQ(propertyTypeNames[nodes->elementType()].elementSize, 4);
    EXPECT_EQ(propertyTypeNames[PROPERTY_COLOR3F].elementSize, 12);
    EXPECT_STREQ(propertyTypeNames[PROPERTY_WEAK_PTR].name, "weakPtr");
    EXPECT_EQ(findDataProperty(record("eUIImage"), "_bitmap")->referencedClass(), record("eBitmap"));

    // Ten separate entries whose names hold brackets.
    const eTypeProperty* third = findDataProperty(record("eNgRandomizer"), "_probabilities[2]");
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->isArray());

    const eTypeProperty* pivot = findDataProperty(record("eUINode"), "_pivot");
    const eTypeProperty* alignment = findDataProperty(record("eUINode"), "_alignment");
    // The two fields need separate descriptors: the pivot has ten items, the last of them at index
    // 9, and the alignment has nine.
    EXPECT_EQ(pivot->enumDesc()->getCount(), 10);
    EXPECT_STREQ(pivot->enumDesc()->getItemName(9).c_str(), "<alignment>");
    EXPECT_EQ(alignment->enumDesc()->getCount(), 9);
}

TEST_F(TypePropertyTest, EnumerationsAreFoundByNameInRegistrationOrder) {
    // findEnumDescriptor searches the list this call fills from the registered classes, so it has
    // to run after registerAll and before any lookup by name.
    collectEnumDescriptors();
    const eINgEnumDesc* textAlign = findEnumDescriptor("AlignType");
    ASSERT_NE(textAlign, nullptr);
    EXPECT_STREQ(textAlign->getItemName(0).c_str(), "JUSTIFIED") << "the text area's, registered first";
    // Two descriptors are called AlignType and a search by name yields the first, so the button's
    // must be reached through its own property.
    const eINgEnumDesc* buttonAlign = findDataProperty(record("eUIButton"), "_textAlign")->enumDesc();
    EXPECT_NE(buttonAlign, textAlign);
    EXPECT_STREQ(buttonAlign->getItemName(0).c_str(), "LEFT");

    int alignTypes = 0, pools = 0;
    // AlignType is counted by name and must give two; the pool is counted by address, since
    // theAidPool answers to the same name and would be counted too.
    for (const eINgEnumDesc* desc : enumDescriptorList) {
        alignTypes += desc->getName() == "AlignType";
        pools += desc == &thePfaPool;
    }
    EXPECT_EQ(alignTypes, 2) << "descriptors are told apart by identity, not by name";
    EXPECT_EQ(pools, 1) << "one descriptor used by two fields is listed once";
    EXPECT_EQ(findEnumDescriptor("ePfaPool"), &thePfaPool)
        << "the condition's pool is met before the question's";
    EXPECT_EQ(findEnumDescriptor("alignType"), nullptr);

    int listed = enumDescriptorList.count();
    collectEnumDescriptors();
    EXPECT_EQ(enumDescriptorList.count(), listed) << "collecting again does not double the list";
    // The list is global, so it is emptied here to keep its descriptors from reaching the next
    // test.
    releaseEnumDescriptors();
    EXPECT_EQ(enumDescriptorList.count(), 0);
    EXPECT_EQ(findEnumDescriptor("AlignType"), nullptr);
}

TEST_F(TypePropertyTest, UnboundRunTimeEnumerationsAreNotListed) {
    // Undoes the fixture's bindings and registers again without them, so the pool fields have no
    // descriptor while CompareFn, which needs no binding, is still found.
    ClassTable::release();
    ClassTable::registerAll();
    collectEnumDescriptors();
    EXPECT_EQ(findDataProperty(record("eNgCondition"), "_leftItem")->enumDesc(), nullptr);
    EXPECT_EQ(findEnumDescriptor("ePfaPool"), nullptr);
    EXPECT_NE(findEnumDescriptor("CompareFn"), nullptr);
    releaseEnumDescriptors();
}

TEST_F(TypePropertyTest, OutputsQueueOneEventPerConnectionAndNeverRecurse) {
    TestBarrier source, target;
    const eTypeProperty* in1 = findInputProperty(&target, "in1", 0);
    const eTypeProperty* in2 = findInputProperty(&target, "in2", 0);
    auto* output =
        static_cast<eNgOutput*>(findOutputProperty(&source, "_onAllExecuted", 0)->fieldIn(&source));
    ASSERT_EQ(output, &source._onAllExecuted);
    output->append(&target, in1);
    output->append(&target, in2);
    output->append(&target, in1);
    output->fire();
    // Three connections must give three events, in the order they were appended; the assertion
    // guards the indexing below.
    ASSERT_EQ(thePosted.size(), 3u);
    EXPECT_EQ(thePosted[0].input, in1);
    EXPECT_EQ(thePosted[1].input, in2);
    EXPECT_EQ(thePosted[2].input, in1) << "the same pair appended twice fires twice";
    EXPECT_EQ(thePosted[0].target, &target);
    EXPECT_EQ(thePosted[0].delay, 0.0f);
    EXPECT_FALSE(output->isFiring());
    EXPECT_TRUE(theInputCalls.empty()) << "no handler runs inside fire";

    // in2 fires the target's own output, which leads back to in2 of the target.
    target._onAllExecuted.append(&target, in2);
    std::vector<PostedEvent> due;
    // The events are moved out before delivery because in2 posts to thePosted while the loop runs;
    // looping over thePosted itself could invalidate the iterator as the vector grows.
    due.swap(thePosted);
    for (const PostedEvent& event : due)
        event.input->handler(event.target);
    EXPECT_EQ(theInputCalls, (std::vector<std::string>{"in1 eNgBarrier", "in2", "in1 eNgBarrier"}));
    // Of the three delivered events only in2 fires, and the target's output has one connection, so
    // one event waits. Delivering it would queue another, which is why the test stops after one
    // round.
    ASSERT_EQ(thePosted.size(), 1u) << "the handler's firing only queued";
    EXPECT_EQ(thePosted[0].input, in2);

    // Locals are destroyed in reverse order, target before source, so the connections that point
    // to target are dropped while it still exists.
    output->clear();
    target._onAllExecuted.clear();
    EXPECT_EQ(output->head(), nullptr);
}

TEST_F(TypePropertyTest, PlacesCountFromTheObjectRoot) {
    TestTimer timer;
    eObject* object = &timer;
    // The casts to void* make this compare raw addresses; without them &timer would be converted
    // to eObject* and the two would always be equal.
    ASSERT_NE(static_cast<void*>(object), static_cast<void*>(&timer)) << "the root is not the first base";
    // fieldIn is given the eObject pointer, so a place has to be the distance from that part, not
    // from the start of the TestTimer.
    EXPECT_EQ(findDataProperty(object, "_period")->fieldIn(object), &timer._period);
    EXPECT_EQ(findOutputProperty(object, "_onTick", 0)->fieldIn(object), &timer._onTick);
}

TEST(TypePropertyNames, DisplayNameDropsOneLeadingUnderscore) {
    struct Case {
        const char* name;
        const char* shown;
    };
    // Only one underscore goes, so "__x" keeps its second and gives "_x"; a lone "_" becomes
    // empty, and names without one come back as they are.
    const Case cases[] = {{"_leftTop", "leftTop"}, {"in1", "in1"}, {"_", ""}, {"__x", "_x"}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(propertyDisplayName(c.name), c.shown) << c.name;
}

TEST(TypePropertyPlacement, EveryEntryOfABuiltClassNeedsItsPlace) {
    // There is no fixture here, so the table is cleared by hand before each case; otherwise
    // bindings and records of the previous one would still be there.
    ClassTable::release();
    const ePropertyPlacement missingPeriod[] = {E_PLACE_FIELD(TestTimer, _onTick),
                                                E_PLACE_FIELD(TestTimer, _count)};
    const eClassBinding timer[] = {{eRegistrationOf<TestTimer>(), missingPeriod}};
    ClassTable::bind(timer);
    EXPECT_EQ(fatalMessage([] { ClassTable::registerAll(); }),
              "class eNgTimer does not place property _period.");

    ClassTable::release();
    // A null handler counts as no place at all: in2 is listed here, yet registration reports it
    // just as it does an absent field.
    const ePropertyPlacement barrierWithoutHandler[] = {
        E_PLACE_INPUT("in1", TestBarrier::in1),    E_PLACE_INPUT("in2", nullptr),
        E_PLACE_INPUT("in3", TestBarrier::other),  E_PLACE_INPUT("in4", TestBarrier::other),
        E_PLACE_INPUT("in5", TestBarrier::other),  E_PLACE_FIELD(TestBarrier, _count),
        E_PLACE_FIELD(TestBarrier, _onAllExecuted)};
    const eClassBinding barrier[] = {{eRegistrationOf<TestBarrier>(), barrierWithoutHandler}};
    ClassTable::bind(barrier);
    EXPECT_EQ(fatalMessage([] { ClassTable::registerAll(); }),
              "class eNgBarrier does not place property in2.");

    ClassTable::release();
    // The opposite case: all three timer properties are placed, and the extra name alone makes
    // registration fail, which catches a misspelled or outdated placement.
    const ePropertyPlacement stray[] = {E_PLACE_FIELD(TestTimer, _onTick),
                                        E_PLACE_FIELD(TestTimer, _count),
                                        E_PLACE_FIELD(TestTimer, _period),
                                        {"_speed", 4}};
    const eClassBinding timerWithStray[] = {{eRegistrationOf<TestTimer>(), stray}};
    ClassTable::bind(timerWithStray);
    EXPECT_EQ(fatalMessage([] { ClassTable::registerAll(); }),
              "class eNgTimer places _speed, which its property table does not have.");
    // Leaves no binding to the local arrays behind once the test returns.
    ClassTable::release();
}

} // namespace
