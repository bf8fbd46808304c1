/*
 * Tests the touch sensor's four action tables: which message runs which table, who counts as the
 * invoker, how once-only actions are armed again, how the tables are stored and read, and how
 * their targets are remapped. The fixture fills each table with one action aimed at a recorder and
 * one aimed at "$hero", which is resolved through the action link while the table runs. What the
 * recorders received then shows which actions ran. The archive cases patch the stored table count
 * in the bytes before reading them back.
 */
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/touch_sensor.h"
#include "lang/msg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A sensor whose table i sends "ran<i>" to the gate; the "$hero" action of each table tells who
// invoked it.
class TouchSensorTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Action 0 of each table goes straight to the gate and may run again and again; action 1
        // is once-only and has no target object, just the name it is given afterwards. The cases
        // rely on these two positions.
        for (int i = 0; i < eTouchSensor::TABLE_COUNT; ++i) {
            sensor->actions(i).add(
                eAction(gate, eString(("ran" + std::to_string(i)).c_str()), nullptr, 0.0f, false));
            sensor->actions(i).add(
                eAction(nullptr, eString(("hero" + std::to_string(i)).c_str()), nullptr, 0.0f, true));
            sensor->actions(i).action(1).setTargetName(eString("$hero"));
        }
        // The link points at a member of this fixture, so TearDown has to take it out before the
        // fixture is destroyed.
        setActionLink(&players);
        // The invoker list and the hero recorder are static and outlive a test, so what earlier
        // tests left in them is dropped here.
        invokers().clear();
        heroes()->received.clear();
    }
    void TearDown() override {
        setActionLink(nullptr);
        SceneTest::TearDown();
    }
    // The result is what the sensor's handler returns: 1 when one of its tables took the message.
    int send(const char* name, eObject* from) {
        eMsg msg(name);
        msg.setSender(from);
        return sensor->handleMsg(&msg);
    }

    // Static because Players has no pointer to the fixture and still has to reach the list and the
    // hero.
    static std::vector<eObject*>& invokers() {
        static std::vector<eObject*> list;
        return list;
    }
    static MessageRecorder* heroes() {
        static eRef<MessageRecorder> hero(new MessageRecorder("hero"));
        return hero;
    }

    // Every invoker's hero is the recorder; the invokers are noted.
    class Players final : public eActionLink {
    public:
        // Called when a "$hero" action needs its target, so the list gets one entry for each such
        // action that runs.
        eRefCounter* playerTarget(eObject* invoker, bool) override {
            invokers().push_back(invoker);
            return heroes();
        }
    };

    eRef<MessageRecorder> gate{new MessageRecorder("gate")};
    eRef<eTouchSensor> sensor{new eTouchSensor()};
    Players players;
};

TEST_F(TouchSensorTest, EachMessageRunsItsOwnTableWithTheSenderAsInvoker) {
    eRef<eTransform> horse(new eTransform(eString("horse")));
    for (int i = 0; i < eTouchSensor::TABLE_COUNT; ++i) {
        gate->received.clear();
        invokers().clear();
        EXPECT_EQ(send(eTouchSensor::MESSAGES[std::size_t(i)], horse), 1);
        EXPECT_EQ(gate->received, std::vector<std::string>{"ran" + std::to_string(i)})
            << eTouchSensor::MESSAGES[std::size_t(i)];
        // One entry, because each table has a single "$hero" action. The horse shows that the
        // sender is handed on as the invoker, not the sensor.
        EXPECT_EQ(invokers(), std::vector<eObject*>{horse.get()});
    }
    gate->received.clear();
    EXPECT_NE(send("Touch", horse), 1) << "other messages are the group's";
    EXPECT_TRUE(gate->received.empty());
}

// Each message is sent twice, but the hero hears each table's action once: four entries, not
// eight. After the restart the last table's action runs once more, which makes five.
TEST_F(TouchSensorTest, ARestartRearmsOnceOnlyActionsOfAllTables) {
    for (const char* message : eTouchSensor::MESSAGES) {
        send(message, gate);
        send(message, gate);
    }
    EXPECT_EQ(heroes()->received, (std::vector<std::string>{"hero0", "hero1", "hero2", "hero3"}));
    sensor->restoreInitialState(nullptr);
    send("merek_stepped_out", gate);
    EXPECT_EQ(heroes()->received.back(), "hero3");
    EXPECT_EQ(heroes()->received.size(), 5u);
}

TEST_F(TouchSensorTest, TheArchiveKeepsTheFourTablesInOrder) {
    sensor->setName(eString("plate"));
    // As a child the gate is written into the archive too, so the targets that were read can be
    // checked against the read child instead of the original gate.
    sensor->attachChild(gate);
    eRef<eRefCounter> back = readArchive(archiveBytes(sensor.get(), 177));
    // The pointer borrows from the reference above it, which has to stay in scope while the tables
    // are looked at.
    auto* read = dynamic_cast<eTouchSensor*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getName(), "plate");
    ASSERT_EQ(read->childCount(), 1);
    for (int i = 0; i < eTouchSensor::TABLE_COUNT; ++i) {
        ASSERT_EQ(read->actions(i).count(), 2);
        EXPECT_EQ(std::string(read->actions(i).action(0).message().c_str()), "ran" + std::to_string(i));
        EXPECT_EQ(read->actions(i).action(0).target(), read->child(0)) << "the target is the read child";
        EXPECT_EQ(read->actions(i).action(1).targetKind(), eAction::TARGET_HERO);
    }
}

// The stored table count, found as the word 4 followed by the first table's count of 2.
std::uint8_t* tableCount(std::vector<std::uint8_t>& bytes) {
    // Both words are 32 bits, low byte first. The second word makes a chance match less likely,
    // but it also means that the first table must hold exactly two actions. The result points into
    // the vector and is lost when its storage moves; null means that the pattern was not found.
    const std::uint8_t pattern[8] = {4, 0, 0, 0, 2, 0, 0, 0};
    auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + 8);
    return at == bytes.end() ? nullptr : &*at;
}

TEST_F(TouchSensorTest, AShortArchiveLeavesTheMissingTablesEmpty) {
    eRef<eTouchSensor> two(new eTouchSensor());
    two->actions(0).add(eAction(gate, eString("ran0"), nullptr, 0.0f, false));
    // The second action is there for tableCount, which looks for a first table of two.
    two->actions(0).add(eAction(gate, eString("again0"), nullptr, 0.0f, false));
    two->actions(1).add(eAction(gate, eString("ran1"), nullptr, 0.0f, false));
    std::vector<std::uint8_t> bytes = archiveBytes(two.get(), 177);
    std::uint8_t* count = tableCount(bytes);
    ASSERT_NE(count, nullptr);
    // The last two tables are empty, their counts the last eight bytes.
    *count = 2;
    bytes.resize(bytes.size() - 8);
    eRef<eRefCounter> back = readArchive(bytes);
    auto* read = dynamic_cast<eTouchSensor*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->actions(0).count(), 2);
    EXPECT_EQ(read->actions(1).count(), 1);
    EXPECT_EQ(read->actions(2).count(), 0);
    EXPECT_EQ(read->actions(3).count(), 0);
}

// A count of 5 is one more than the sensor has tables and is reported with the sensor's name; a
// negative and a huge count are refused with a message about the count itself.
TEST_F(TouchSensorTest, DamagedTableCountsAreRefused) {
    struct Case {
        std::int32_t count;
        const char* fault;
    };
    const Case cases[] = {
        {5, "touch sensor 'plate' with 5 action tables; at most 4."}, {-1, "count"}, {0x7FFFFFFF, "count"}};
    sensor->setName(eString("plate"));
    // Lives to the end of the test and so covers all three reads, each of which is broken off by a
    // fatal error.
    [[maybe_unused]] LeaksIgnored leaks;
    for (const Case& c : cases) {
        // Archived anew for each case, since the previous one overwrote the count that tableCount
        // looks for.
        std::vector<std::uint8_t> bytes = archiveBytes(sensor.get(), 177);
        std::uint8_t* count = tableCount(bytes);
        ASSERT_NE(count, nullptr);
        // The count may lie at any offset in the bytes, so it is copied instead of written through
        // an integer pointer.
        std::memcpy(count, &c.count, 4);
        std::string message = fatalMessage([&] { readArchive(bytes); });
        EXPECT_NE(message.find(c.fault), std::string::npos) << c.count << ": " << message;
    }
}

// The traversal gathers the actions first, then the replacement is named, and remapTargets changes
// the targets last.
TEST_F(TouchSensorTest, TheRemapPassPointsItsActionsAtTheReplacement) {
    eRef<eGroup> root(new eGroup(eString("root")));
    root->attachChild(sensor);
    eRef<MessageRecorder> proxy(new MessageRecorder("proxy"));
    eRef<MessageRecorder> content(new MessageRecorder("content"));
    for (int i = 0; i < eTouchSensor::TABLE_COUNT; ++i)
        sensor->actions(i).action(0).setTarget(proxy);
    eRemapEventSysTargets remap;
    root->traverse(remap);
    // The new target comes first and the one it replaces second.
    remap.addReplacement(content, proxy);
    remap.remapTargets();
    for (int i = 0; i < eTouchSensor::TABLE_COUNT; ++i)
        EXPECT_EQ(sensor->actions(i).action(0).target(), content.get()) << i;
    EXPECT_EQ(sensor->actions(0).action(1).target(), nullptr) << "named targets stay named";
}

} // namespace
