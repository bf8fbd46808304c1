/*
 * Tests the registry that finds type records by class id and by name. Most tests call
 * registerCoreClasses() first, which may run repeatedly in one process, and then look records up,
 * register further ones or follow parent links. Nothing here empties the registry between tests,
 * so a record added by one test is still there for the next, and the added records carry names of
 * their own. Fatal errors are read as text through fatalMessage(), while the death tests turn
 * throwing off and watch the process exit. The last tests reach factories and message handlers
 * through the records.
 */
#include "lang/boxes.h"
#include "lang/core_classes.h"
#include "lang/msg.h"
#include "lang/type_info.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares addresses, not names: the result is how often this very record is in the registry, and
// another record with an equal name would not count.
int countRegistered(const eTypeInfo* record) {
    int n = 0;
    for (const eTypeInfo* known : *typeInfoRegistry)
        n += known == record;
    return n;
}

TEST(ClassRegistry, FindsCoreClassesByIdAndByExactName) {
    registerCoreClasses();
    struct Case {
        const eTypeInfo* record;
        std::uint32_t id;
        const char* name;
    };
    // Each row pairs a record with the id and name it must be found under, so a record wired to
    // the wrong class shows up in both lookups.
    const Case cases[] = {
        {&eObject::typeInfo, 0x00000001, "eObject"},
        {&eRefCounter::typeInfo, 0x0000200D, "eRefCounter"},
        {&eInterface::typeInfo, 0x80000001, "eInterface"},
        {&eSerializable::typeInfo, 0x80000002, "eSerializable"},
        {&eMsg::typeInfo, 0x1020F040, "eMsg"},
        {&eFloatMsg::typeInfo, 0x1020F041, "eFloatMsg"},
        {&eStringMsg::typeInfo, 0x1020F042, "eStringMsg"},
        {&ePoint3Msg::typeInfo, 0x1020F044, "ePoint3Msg"},
        {&eBoolMsg::typeInfo, 0x1020F045, "eBoolMsg"},
        {&eIntMsg::typeInfo, 0x1020F046, "eIntMsg"},
        {&eBoxMsg::typeInfo, 0x1020F047, "eBoxMsg"},
        {&eQuatMsg::typeInfo, 0x1020F048, "eQuatMsg"},
        {&eRefMsg::typeInfo, 0x1020F049, "eRefMsg"},
        {&eObjectMsg::typeInfo, 0x1020F050, "eObjectMsg"},
        {&eRangeMsg::typeInfo, 0x1020F051, "eRangeMsg"},
        {&eFloat::typeInfo, 0x1020F152, "eFloat"},
        {&eFloatTriple::typeInfo, 0x1020F154, "eFloatTriple"},
        {&eInt::typeInfo, 0x1020F156, "eInt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypeInfo::getTypeInfo(c.id), c.record) << c.name;
        EXPECT_EQ(TypeInfo::getTypeInfoByName(c.name), c.record) << c.name;
        EXPECT_EQ(c.record->classId(), c.id);
    }
    EXPECT_EQ(eFloatMsg::classId, 0x1020F041u) << "registration stores the id in the class's word";
    // A miss by name gives null, unlike a miss by id, which is fatal. The match is exact: a
    // lower-case letter, a trailing space or an empty name finds nothing.
    EXPECT_EQ(TypeInfo::getTypeInfoByName("eobject"), nullptr);
    EXPECT_EQ(TypeInfo::getTypeInfoByName("eObject "), nullptr);
    EXPECT_EQ(TypeInfo::getTypeInfoByName(""), nullptr);
}

TEST(ClassRegistry, UnknownIdIsFatalWithTheIdInHex) {
    registerCoreClasses();
    // The lookup message pads the id to eight upper-case digits, which is why the leading zero of
    // 0x0BADC0DE appears.
    EXPECT_EQ(fatalMessage([] { TypeInfo::getTypeInfo(0x0BADC0DE); }),
              "TypeInfo::getTypeInfo(): TypeInfo for Index 0x0BADC0DE not found.");
}

TEST(ClassRegistryDeathTest, UnknownIdEndsTheProcessOnceFatalErrorsNoLongerThrow) {
    // The statement runs in a child process, so turning throwing off there does not reach the
    // other tests. The child has to exit with code 1 and its error output has to match the
    // pattern, in which parentheses and dots are escaped because it is a regular expression.
    EXPECT_EXIT(
        {
            registerCoreClasses();
            setErrorfThrows(false);
            TypeInfo::getTypeInfo(0x00000BAD);
        },
        ::testing::ExitedWithCode(1),
        "TypeInfo::getTypeInfo\\(\\): TypeInfo for Index 0x00000BAD not found\\.");
}

TEST(ClassRegistry, DuplicateNamesAndIdsAreFatal) {
    registerCoreClasses();
    // The id is unused elsewhere, so the name alone collides with the core class.
    static constinit eTypeInfo sameName{"eMsg",         0x7E570001,   &eRefCounter::typeInfo,
                                        eCreateNothing, noMsgHandler, 0};
    // Here the name is new and the id is the one eMsg holds, so the message has to name eMsg as
    // the holder.
    static constinit eTypeInfo sameId{"eTestSameId",  0x1020F040,   &eRefCounter::typeInfo,
                                      eCreateNothing, noMsgHandler, 0};
    // A short id shows that this message prints without padding: 0x0000200D comes out as 0x200D,
    // while the failed lookup above prints eight digits.
    static constinit eTypeInfo sameSmallId{"eTestSmallId", 0x0000200D,   &eObject::typeInfo,
                                           eCreateNothing, noMsgHandler, 0};
    // Taken as a baseline instead of a fixed number, because earlier tests may have added records.
    // The equal count at the end shows that a refused record is not left in the registry.
    int before = typeInfoRegistry->count();
    EXPECT_EQ(fatalMessage([] { Object::registerTypeInfo(&sameName); }),
              "Object::registerTypeInfo(): class/interface eMsg is duplicated.");
    EXPECT_EQ(fatalMessage([] { Object::registerTypeInfo(&sameId); }),
              "Object::registerTypeInfo(): class/interface eTestSameId has duplicated uid 0x1020F040 (see "
              "class/interface eMsg).");
    EXPECT_EQ(fatalMessage([] { Object::registerTypeInfo(&sameSmallId); }),
              "Object::registerTypeInfo(): class/interface eTestSmallId has duplicated uid 0x200D (see "
              "class/interface eRefCounter).");
    EXPECT_EQ(typeInfoRegistry->count(), before);
}

TEST(ClassRegistryDeathTest, DuplicateNameEndsTheProcessOnceFatalErrorsNoLongerThrow) {
    // Static, so the record already exists when the child process starts and can be named in the
    // statement without being passed in.
    static constinit eTypeInfo sameName{"eFloat",       0x7E570002,   &eRefCounter::typeInfo,
                                        eCreateNothing, noMsgHandler, 0};
    EXPECT_EXIT(
        {
            registerCoreClasses();
            setErrorfThrows(false);
            Object::registerTypeInfo(&sameName);
        },
        ::testing::ExitedWithCode(1), "class/interface eFloat is duplicated\\.");
}

TEST(ClassRegistry, NoIdRecordsAndRepeatedRegistration) {
    registerCoreClasses();
    static constinit eTypeInfo firstWithoutId{"eTestNoIdA",   eTypeInfo::NO_CLASS_ID, &eRefCounter::typeInfo,
                                              eCreateNothing, noMsgHandler,           0};
    static constinit eTypeInfo secondWithoutId{"eTestNoIdB",   eTypeInfo::NO_CLASS_ID, &eRefCounter::typeInfo,
                                               eCreateNothing, noMsgHandler,           0};
    // The class's id word as a fresh process has it (a repeated run finds it written).
    static constinit std::uint32_t firstId = 0;
    firstId = 0;
    // registerClass() takes the record together with the address of the class's id word and writes
    // the id there; registerTypeInfo() below handles a bare record and returns the id instead.
    Object::registerClass({&firstWithoutId, &firstId});
    EXPECT_EQ(firstId, eTypeInfo::NO_CLASS_ID);
    // NO_CLASS_ID is exempt from the duplicate check: a second record with it is accepted, but a
    // lookup by that id keeps giving the earlier one.
    EXPECT_EQ(Object::registerTypeInfo(&secondWithoutId), eTypeInfo::NO_CLASS_ID);
    EXPECT_EQ(TypeInfo::getTypeInfo(eTypeInfo::NO_CLASS_ID), &firstWithoutId) << "the first of a shared id";

    ::testing::internal::CaptureStdout();
    // The same record again is not a duplicate: the call returns its id and prints a notice. A
    // different record with the same name would be fatal.
    EXPECT_EQ(Object::registerTypeInfo(&eFloat::typeInfo), 0x1020F152u);
    EXPECT_NE(::testing::internal::GetCapturedStdout(), "") << "a repeated registration prints a notice";
    // The repeated call must not have appended a second entry.
    EXPECT_EQ(countRegistered(&eFloat::typeInfo), 1);
}

TEST(ClassRegistry, DerivationFollowsParentLinksEvenBeforeTheParentRegisters) {
    // The registry holds pointers to records, so one that is registered for good has to be static;
    // a local would leave a dangling entry for later tests.
    static constinit eTypeInfo parent{"eTestLateParent", 0x7E570010,   &eRefCounter::typeInfo,
                                      eCreateNothing,    noMsgHandler, eTypeInfo::ABSTRACT};
    static constinit eTypeInfo child{"eTestEarlyChild", 0x7E570011, &parent, eCreateNothing, noMsgHandler, 0};
    registerCoreClasses();
    // At this point the parent is not in the registry. The checks below still succeed because
    // ancestry is read from the records' parent pointers: child, parent, eRefCounter, eObject.
    Object::registerTypeInfo(&child);
    EXPECT_TRUE(child.isDerivedFrom(&parent));
    EXPECT_TRUE(child.isDerivedFrom(&eObject::typeInfo));
    EXPECT_FALSE(parent.isDerivedFrom(&child));
    Object::registerTypeInfo(&parent);

    // A class counts as derived from itself, the relation does not hold in reverse, and a null
    // ancestor gives false.
    EXPECT_TRUE(eRefCounter::typeInfo.isDerivedFrom(&eRefCounter::typeInfo));
    EXPECT_TRUE(eRefCounter::typeInfo.isDerivedFrom(&eObject::typeInfo));
    EXPECT_FALSE(eObject::typeInfo.isDerivedFrom(&eRefCounter::typeInfo));
    EXPECT_FALSE(eObjectMsg::typeInfo.isDerivedFrom(&eSerializable::typeInfo));
    EXPECT_FALSE(eObjectMsg::typeInfo.isDerivedFrom(nullptr));
}

TEST(ClassRegistry, FactoriesCreateConcreteClassesOnly) {
    registerCoreClasses();
    for (const eClassRegistration& registration : coreClassRegistrations()) {
        const eTypeInfo* record = registration.record;
        // The new object is not put in any reference, so the test owns it and deletes it itself.
        eObject* object = record->create();
        if (record->flags() == eTypeInfo::CONCRETE) {
            // An assertion that ends the test, because the next line calls through the pointer.
            // The type comparison then catches a factory that builds a different class from the
            // one its record describes.
            ASSERT_NE(object, nullptr) << record->name();
            EXPECT_EQ(object->getTypeInfo(), record) << record->name();
            delete object;
        } else {
            EXPECT_EQ(object, nullptr) << record->name();
        }
    }
    EXPECT_EQ(eInterface::typeInfo.flags(), eTypeInfo::INTERFACE);
    // An interface record has no handler at all, so code that calls handler() through a record has
    // to expect null here.
    EXPECT_EQ(eInterface::typeInfo.handler(), nullptr);
    EXPECT_EQ(eObject::typeInfo.parent(), nullptr);
}

// A class with a handler of its own that passes what it does not know to its parent's.
class ePinger : public eRefCounter {
    E_CLASS(ePinger)
    static int handler(eObject* object, eMsg* msg) {
        // A null object marks a request made to the class instead of an instance; the two results,
        // 1 and 2, let the test tell them apart.
        if (msg->name() == "ping")
            return object ? 1 : 2;
        return eRefCounter::typeInfo.handler()(object, msg);
    }
};
// With constinit the record is filled in at compile time, so it can be used before any dynamic
// initialisation has run.
constinit eTypeInfo ePinger::typeInfo{"ePinger",        0x7E570020,       &eRefCounter::typeInfo,
                                      eCreate<ePinger>, ePinger::handler, 0};
constinit std::uint32_t ePinger::classId = 0;

// The test does not register ePinger: dispatch needs the object's record, not the registry. "ping"
// is answered by the class's own handler with 1, "pong" is passed to eRefCounter's handler and
// ends as -1, and the same "ping" without an object gives 2.
TEST(ClassRegistry, ObjectMessagesAndClassRequestsGoThroughTheClassHandler) {
    ePinger pinger;
    eMsg ping("ping"), other("pong");
    EXPECT_EQ(pinger.handleMsg(&ping), 1);
    EXPECT_EQ(pinger.handleMsg(&other), -1) << "unhandled requests end at the root handler";
    EXPECT_EQ(ePinger::typeInfo.handler()(nullptr, &ping), 2);
    EXPECT_EQ(pinger.getTypeInfo(), &ePinger::typeInfo);
}

} // namespace
