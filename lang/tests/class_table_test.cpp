/*
 * Tests the fixed table of classes that fills the type registry in one call. ClassTable::bind()
 * ties a record of a built class to its row, registerAll() then registers a record for each row in
 * table order and checks the result against the table, and release() empties the registry and
 * forgets the bindings. That order matters: binding comes before registration, and registration
 * needs an empty registry or one it filled itself. The tests pin the order, both kinds of lookup,
 * ancestry, the placeholders for classes that are not built, and the messages for wrong use.
 */
#include "lang/attributes.h"
#include "lang/class_table.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "lang/type_info.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every test starts from an empty registry and leaves one behind.
class ClassTableTest : public ::testing::Test {
protected:
    // Releasing here as well as afterwards removes records that other test suites in the same
    // process have put in the shared registry; registerAll() would refuse to start with them.
    void SetUp() override { ClassTable::release(); }
    void TearDown() override { ClassTable::release(); }

    static std::vector<const eTypeInfo*> registered() {
        return {typeInfoRegistry->begin(), typeInfoRegistry->end()};
    }
    // Positions count from 1, as in the table's rows. A missing name gives 0, which is below any
    // real position and so fails the greater-than checks of the order test.
    static int positionOf(const char* name) {
        for (int i = 0; i < typeInfoRegistry->count(); ++i)
            if (std::string((*typeInfoRegistry)[i]->name()) == name)
                return i + 1;
        return 0;
    }
};

TEST_F(ClassTableTest, RegistersAllClassesInTheFixedOrder) {
    ClassTable::registerAll();
    std::vector<const eTypeInfo*> records = registered();
    // Stops the test on a wrong size, since the lines below index the vector directly.
    ASSERT_EQ(records.size(), 554u);
    EXPECT_STREQ(records.front()->name(), "eVodurUverero");
    // Index 499 is position 500, so the root of the class tree is registered after hundreds of
    // classes, some of which descend from it.
    EXPECT_STREQ(records[499]->name(), "eObject");
    EXPECT_STREQ(records.back()->name(), "eNgAnimatable");

    std::vector<std::string> roots;
    int beforeParent = 0, interfaces = 0, abstracts = 0;
    for (int i = 0; i < int(records.size()); ++i) {
        const eTypeInfo* parent = records[i]->parent();
        // The loop index starts at 0 and positionOf() at 1, so a record's own position is i + 1. A
        // direct child of eObject at index 9 has position 10; its parent stands at 500, and 500 >
        // 10 counts it as registered before its parent.
        if (!parent)
            roots.push_back(records[i]->name());
        else if (positionOf(parent->name()) > i + 1)
            ++beforeParent;
        interfaces += records[i]->flags() == eTypeInfo::INTERFACE;
        abstracts += records[i]->flags() == eTypeInfo::ABSTRACT;
    }
    // The vector keeps registration order, so this pins both which classes have no parent and the
    // order in which they come.
    EXPECT_EQ(roots, (std::vector<std::string>{"eObject", "eInterface", "eSerializable"}));
    EXPECT_EQ(beforeParent, 310);
    EXPECT_EQ(interfaces, 2);
    EXPECT_EQ(abstracts, 35);
}

TEST_F(ClassTableTest, OrderThatBehaviourDependsOn) {
    ClassTable::registerAll();
    // Option dispatch offers switches in registration order.
    const char* optionTakers[] = {"eMetaGame",           "eGameCamera",    "eLevelList",    "eLang",
                                  "eGlobalSettings",     "eVibrate",       "eEventSys",     "eMultiTransform",
                                  "ePersistentFloatRef", "Actor",          "NodeRefLinker", "Anim",
                                  "eUIDrawer",           "eShadowManager", "eFSSprite",     "eSnow",
                                  "eLightControl",       "eMusicManager",  "eNaviWorld"};
    // Starts below the first position, so the first name passes if it is found at all. After that
    // each class must stand strictly behind the one before it.
    int previous = 0;
    for (const char* name : optionTakers) {
        EXPECT_GT(positionOf(name), previous) << name;
        previous = positionOf(name);
    }
    // The flakes are compared with eSnow alone; their order among themselves is left open.
    for (const char* flakes : {"eForrestFlakes", "eLavaFlakes", "ePlanktonFlakes", "eBubbleFlakes"})
        EXPECT_GT(positionOf(flakes), positionOf("eSnow")) << flakes;
    // Enumerations sharing a name are found in the order of their classes.
    EXPECT_LT(positionOf("eUITextArea"), positionOf("eUIButton"));
    // A second pair whose relative order is pinned in the same way.
    EXPECT_LT(positionOf("eNgCondition"), positionOf("eNgQuestion"));
    // Registered before its parent, yet its ancestry is right.
    EXPECT_LT(positionOf("eVodurUverero"), positionOf("eZub2Gamelet"));
}

TEST_F(ClassTableTest, FindsClassesByIdAndByName) {
    ClassTable::registerAll();
    // Both lookups have to arrive at the same record, not merely at records with equal contents.
    EXPECT_EQ(TypeInfo::getTypeInfo(0x00008000), TypeInfo::getTypeInfoByName("eNode"));
    EXPECT_STREQ(TypeInfo::getTypeInfo(0x08031809)->name(), "eVodurUverero");
    EXPECT_STREQ(TypeInfo::getTypeInfo(0x09070315)->name(), "eIntMinMaxStepAttribute");
    EXPECT_STREQ(TypeInfo::getTypeInfo(0xFFFFFFFF)->name(), "eModel") << "the first of five sharing the id";
    // A name with template brackets is an ordinary string to the lookup and has to be spelled
    // exactly as in the table.
    EXPECT_EQ(TypeInfo::getTypeInfoByName("eGeoArray<ushort>")->classId(), 0xEEEEEEE0u);
    EXPECT_EQ(TypeInfo::getTypeInfoByName("enode"), nullptr);
    EXPECT_EQ(TypeInfo::getTypeInfoByName("eRefCounter"), &eRefCounter::typeInfo) << "core classes are bound";
    // Registration also writes the id into the static word of a bound class, so code can read
    // classId without a lookup.
    EXPECT_EQ(eRefCounter::classId, 0x200Du);
    EXPECT_EQ(eHiddenAttribute::classId, 0x09070313u);
}

// Every row, past the point where the registry's index grows, is found again by its name and by its
// id (the first row holding that id), and its record is the one the table hands out.
TEST_F(ClassTableTest, EveryRowIsFoundByItsNameAndItsId) {
    ClassTable::registerAll();
    for (int i = 0; i < ClassTable::CLASS_COUNT; ++i) {
        const eClassRow& row = ClassTable::CLASS_TABLE[i];
        const eTypeInfo* record = TypeInfo::getTypeInfoByName(row.name);
        ASSERT_NE(record, nullptr) << row.name;
        EXPECT_EQ(record, ClassTable::recordOf(row.name)) << row.name;
        // positionOf() scans from the start for each row, so 554 rows cost 1 + 2 + ... + 554 =
        // 153735 name comparisons, which is acceptable in a test.
        EXPECT_EQ(positionOf(row.name), row.position) << row.name;
        int firstWithId = 0;
        // Needs no bound, because row i itself holds the id and ends the search at the latest. For
        // a row that shares its id the search stops earlier: the last of the five classes with
        // 0xFFFFFFFF still expects eModel.
        while (ClassTable::CLASS_TABLE[firstWithId].classId != row.classId)
            ++firstWithId;
        EXPECT_STREQ(TypeInfo::getTypeInfo(row.classId)->name(), ClassTable::CLASS_TABLE[firstWithId].name)
            << row.name;
    }
    // recordOf() matches exactly and gives null for an unknown name, like the registry's own
    // lookup by name.
    EXPECT_EQ(ClassTable::recordOf("eNode "), nullptr);
    EXPECT_EQ(ClassTable::recordOf(""), nullptr);

    // Records registered after the table are found after it; one without an id leaves the table's
    // first such row the answer for NO_CLASS_ID.
    static constinit eTypeInfo later{"eTestLaterClass", 0x7E578002,   &eRefCounter::typeInfo,
                                     eCreateNothing,    noMsgHandler, 0};
    static constinit eTypeInfo noId{"eTestNoIdClass", eTypeInfo::NO_CLASS_ID, &eRefCounter::typeInfo,
                                    eCreateNothing,   noMsgHandler,           0};
    // Both records are static because the registry keeps their addresses until TearDown() releases
    // it.
    Object::registerTypeInfo(&later);
    Object::registerTypeInfo(&noId);
    EXPECT_EQ(TypeInfo::getTypeInfoByName("eTestLaterClass"), &later);
    EXPECT_EQ(TypeInfo::getTypeInfo(0x7E578002), &later);
    EXPECT_EQ(TypeInfo::getTypeInfoByName("eTestNoIdClass"), &noId);
    EXPECT_STREQ(TypeInfo::getTypeInfo(eTypeInfo::NO_CLASS_ID)->name(), "eModel");
    EXPECT_EQ(TypeInfo::getTypeInfoByName("eTestMissingClass"), nullptr);
    // The table's 554 classes and the two added here make 556.
    EXPECT_EQ(typeInfoRegistry->count(), ClassTable::CLASS_COUNT + 2);
}

TEST_F(ClassTableTest, DerivationFollowsTheTableParents) {
    ClassTable::registerAll();
    const eTypeInfo* object = TypeInfo::getTypeInfoByName("eObject");
    const eTypeInfo* serializable = TypeInfo::getTypeInfoByName("eSerializable");
    const eTypeInfo* interface = TypeInfo::getTypeInfoByName("eInterface");
    const eTypeInfo* vodur = TypeInfo::getTypeInfoByName("eVodurUverero");
    EXPECT_TRUE(vodur->isDerivedFrom(TypeInfo::getTypeInfoByName("eZub2Gamelet")));
    EXPECT_TRUE(vodur->isDerivedFrom(object));
    // This class reaches eObject by a chain that does not pass through eRefCounter, so being an
    // eObject does not imply reference counting.
    EXPECT_FALSE(vodur->isDerivedFrom(&eRefCounter::typeInfo));
    EXPECT_TRUE(
        TypeInfo::getTypeInfoByName("eBubbleFlakes")->isDerivedFrom(TypeInfo::getTypeInfoByName("eSnow")));
    for (const eTypeInfo* record : registered()) {
        // The two other roots are left out because a class counts as derived from itself and
        // neither has eObject above it. eObject stays in the loop and passes as its own ancestor.
        // Together the checks show that no class of the eObject tree hangs under another root.
        if (record == serializable || record == interface)
            continue;
        EXPECT_TRUE(record->isDerivedFrom(object)) << record->name();
        EXPECT_FALSE(record->isDerivedFrom(serializable)) << record->name();
        EXPECT_FALSE(record->isDerivedFrom(interface)) << record->name();
    }
}

TEST_F(ClassTableTest, PlaceholdersCarryTheirRowAndRefuseToBeCreated) {
    ClassTable::registerAll();
    const eTypeInfo* node = TypeInfo::getTypeInfoByName("eNode");
    EXPECT_EQ(node, ClassTable::recordOf("eNode"));
    // The parent is the real record of the bound core class, so placeholders and built classes
    // form one chain.
    EXPECT_EQ(node->parent(), &eRefCounter::typeInfo);
    EXPECT_EQ(node->handler(), &noMsgHandler);
    // Creating a class that has a row but no built class is fatal instead of giving null, and the
    // message carries the id in eight digits.
    EXPECT_EQ(fatalMessage([&] { node->create(); }), "class eNode (0x00008000) is not built.");
    EXPECT_EQ(fatalMessage([] { TypeInfo::getTypeInfoByName("eVodurUverero")->create(); }),
              "class eVodurUverero (0x08031809) is not built.");
    // Abstract classes and interfaces create nothing, built or not.
    for (const eTypeInfo* record : registered()) {
        // Concrete records are skipped, since create() on a placeholder among them would end in
        // the fatal error checked above.
        if (record->flags() != eTypeInfo::CONCRETE) {
            EXPECT_EQ(record->create(), nullptr) << record->name();
        }
    }
}

TEST_F(ClassTableTest, DuplicateNamesAndIdsStayFatal) {
    ClassTable::registerAll();
    static constinit eTypeInfo sameName{"eNode",        0x7E578001,   &eRefCounter::typeInfo,
                                        eCreateNothing, noMsgHandler, 0};
    // An earlier test registers a different record under this name. There is no clash, because
    // release() has emptied the registry since, and the id held by eScene is what collides.
    static constinit eTypeInfo sameId{"eTestLaterClass", 0x00008001,   &eRefCounter::typeInfo,
                                      eCreateNothing,    noMsgHandler, 0};
    EXPECT_EQ(fatalMessage([] { Object::registerTypeInfo(&sameName); }),
              "Object::registerTypeInfo(): class/interface eNode is duplicated.");
    EXPECT_EQ(fatalMessage([] { Object::registerTypeInfo(&sameId); }),
              "Object::registerTypeInfo(): class/interface eTestLaterClass has duplicated uid 0x8001 (see "
              "class/interface eScene).");
    EXPECT_EQ(typeInfoRegistry->count(), 554);
}

TEST_F(ClassTableTest, RegisteringTwiceChangesNothing) {
    ClassTable::registerAll();
    // The second call finds the registry filled by the first and returns without an error or a new
    // entry. Records from elsewhere are treated differently, as the test for an empty registry
    // shows.
    ClassTable::registerAll();
    EXPECT_EQ(typeInfoRegistry->count(), 554);
}

// Declared separately because GCC does not accept the attribute after the declarator of a
// definition. It lets the compiler check the arguments against the format, which is parameter 1,
// with the values starting at parameter 2.
std::string printed(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    // The size limits the output to 255 characters and a terminator; a longer message would be
    // cut, so expected texts have to stay below that.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// A record bound to a row it does not match: the self-check names the first difference.
TEST_F(ClassTableTest, SelfCheckStopsAtTheFirstDifference) {
    const eClassRow& lisajoux = ClassTable::rowOf("eLisajoux");
    const eClassRow& lava = ClassTable::rowOf("eLavaFlakes");
    const eClassRow& events = ClassTable::rowOf("eNgEventSys");
    // These records are not constinit, as their parents and ids are read from the table at run
    // time. The first one has an id that differs from its row.
    static eTypeInfo wrongId{"eLisajoux",    0x7E578010,   ClassTable::recordOf("Gadget"),
                             eCreateNothing, noMsgHandler, eTypeInfo::CONCRETE};
    // The id comes from the row and the flags are what differs: ABSTRACT prints as 2, while the
    // concrete row has 0.
    static eTypeInfo wrongFlags{"eLavaFlakes",  lava.classId, ClassTable::recordOf("eSnow"),
                                eCreateNothing, noMsgHandler, eTypeInfo::ABSTRACT};
    // The row names eObject as parent; eRefCounter is one step too far down.
    static eTypeInfo wrongParent{"eNgEventSys",  events.classId, &eRefCounter::typeInfo,
                                 eCreateNothing, noMsgHandler,   eTypeInfo::CONCRETE};
    struct Case {
        eTypeInfo* record;
        std::string message;
    };
    // Positions and ids in the expected texts are taken from the rows, so they follow the table if
    // a row moves.
    const Case cases[] = {
        {&wrongId,
         printed("class table self-check: at position %d the registry has id of eLisajoux 0x7E578010 "
                 "where the table has 0x%08X.",
                 lisajoux.position, lisajoux.classId)},
        {&wrongFlags,
         printed("class table self-check: at position %d the registry has flags of eLavaFlakes 2 "
                 "where the table has 0.",
                 lava.position)},
        {&wrongParent,
         printed("class table self-check: at position %d the registry has parent of eNgEventSys: "
                 "eRefCounter where the table has eObject.",
                 events.position)},
    };
    for (const Case& c : cases) {
        // The previous round leaves its binding and a filled registry behind. Without this call,
        // bind() would come after a registration.
        ClassTable::release();
        // Static, since the binding keeps the address of this word beyond the loop body.
        static std::uint32_t id = 0;
        const eClassRegistration registration[] = {{c.record, &id}};
        ClassTable::bind(registration);
        EXPECT_EQ(fatalMessage([] { ClassTable::registerAll(); }), c.message);
    }
}

TEST_F(ClassTableTest, RegistrationNeedsAnEmptyRegistry) {
    static constinit eTypeInfo early{"eTestEarly", 0x7E578020, nullptr, eCreateNothing, noMsgHandler, 0};
    // One foreign record is enough to stop registerAll(), because it would shift the fixed
    // positions. The message gives the count and the first name to help find who registered too
    // early.
    Object::registerTypeInfo(&early);
    EXPECT_EQ(fatalMessage([] { ClassTable::registerAll(); }),
              "ClassTable::registerAll(): the registry already holds 1 classes, the first eTestEarly.");
}

TEST_F(ClassTableTest, BindingMistakesAreFatal) {
    static constinit std::uint32_t id = 0;
    static constinit eTypeInfo stranger{"eNotInTheTable", 0x7E578030,   nullptr,
                                        eCreateNothing,   noMsgHandler, 0};
    static constinit eTypeInfo secondNode{"eNode", 0x00008000, nullptr, eCreateNothing, noMsgHandler, 0};
    static constinit eTypeInfo firstNode{"eNode", 0x00008000, nullptr, eCreateNothing, noMsgHandler, 0};
    const eClassRegistration strangerRow[] = {{&stranger, &id}};
    // The two records have equal contents but different addresses. Binding goes by identity, so
    // the second one conflicts with the first.
    const eClassRegistration nodes[] = {{&firstNode, &id}, {&secondNode, &id}};
    EXPECT_EQ(fatalMessage([&] { ClassTable::bind(strangerRow); }),
              "ClassTable::bind(): class eNotInTheTable is not in the class table.");
    EXPECT_EQ(fatalMessage([&] { ClassTable::bind(nodes); }),
              "ClassTable::bind(): class eNode is bound to two different records.");
    // Drops the binding of firstNode. If it stayed, the self-check in registerAll() would stop at
    // its null parent, where the table has eRefCounter.
    ClassTable::release();
    ClassTable::registerAll();
    // The same record gave "not in the class table" before. Now the message is about lateness, so
    // the check for a finished registration comes ahead of the name search.
    EXPECT_EQ(fatalMessage([&] { ClassTable::bind(strangerRow); }),
              "ClassTable::bind(): class eNotInTheTable is bound after the classes were registered.");
}

} // namespace
