#include "engine/scene/core/node_search.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "script/runtime/gadgets/collision_gadgets.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "testing/media_folder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// A damaged archive leaves what was read before the damage to its fate (the program ends after
// the fatal report).
using LeaksIgnored = __lsan::ScopedDisabler;
#else
struct LeaksIgnored {};
#endif

namespace {

// The guard keeps a reference to the lamp beside it and a trigger; both print when they start.
const char* const LEVEL = R"(
script Guard path "Guard.def" {
    gadget eCollisionSphere trigger
    node lamp Actor "../lamp"
    enter {
        push_t "guard "
        print_t
    }
}
script Lamp path "Lamp.def" {
    enter {
        push_t "lamp "
        print_t
    }
}
scene {
    group level {
        actor lamp Lamp
        actor guard Guard
    }
}
)";

const Fixture* theLevel = nullptr;

// Scripts by definition name, as the script cache would give them.
Script* scriptOfDefName(const char* defName) {
    std::string name(defName);
    name = name.substr(0, name.find(".def"));
    Script* script = theLevel->script(name.c_str());
    if (script)
        script->addRef();
    return script;
}

std::vector<std::uint8_t> archiveBytes(eObject* root, bool stateOnly) {
    Archive archive;
    archive.beginWrite(177, stateOnly);
    eObject* object = root;
    archive.serializeObject(object);
    archive.endWrite();
    return std::vector<std::uint8_t>(archive.data(), archive.data() + archive.size());
}

eRef<eRefCounter> readBytes(const std::vector<std::uint8_t>& bytes) {
    eObject* root = loadObjectFromArchive(bytes.data(), int(bytes.size()), 139, 177);
    return eRef<eRefCounter>(static_cast<eRefCounter*>(root));
}

Actor* actorNamed(eNode* root, const char* name) {
    eNode* node = findNode(root, eString(name));
    return node && node->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(node) : nullptr;
}

std::size_t offsetOf(const std::vector<std::uint8_t>& bytes, const std::string& text) {
    auto same = [](std::uint8_t byte, char c) { return byte == std::uint8_t(c); };
    auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end(), same);
    EXPECT_NE(at, bytes.end()) << text;
    return std::size_t(at - bytes.begin());
}

class ActorArchive : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        theLevel = &load(LEVEL);
        struct LevelScripts final : eRuntimeLink {
            Script* obtainScript(const char* defName) override { return scriptOfDefName(defName); }
        };
        static LevelScripts scripts;
        setRuntimeLink(&scripts);
        eSRP place = eSRP::identity();
        place.position = ePoint3(4.0f, 5.0f, 6.0f);
        fixture().actor("guard")->setSRP(place);
        fixture().actor("guard")->setInitialSRP(place);
    }
    void TearDown() override {
        theLevel = nullptr;
        RuntimeTest::TearDown();
    }

    // The level, started and run, as archive bytes.
    std::vector<std::uint8_t> runningLevel() {
        ::testing::internal::CaptureStdout();
        startScene(fixture().scene());
        runFrames(fixture().scene(), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "lamp guard ");
        return archiveBytes(fixture().scene(), false);
    }
};

// A level saved while it runs loads without its scripts and binds them again at registration:
// the loaded actors start as the saved ones did, and their references name the loaded nodes.
TEST_F(ActorArchive, ALevelLoadsBackAndRunsAsItWasSaved) {
    Actor* saved = fixture().actor("guard");
    std::vector<std::uint8_t> bytes = runningLevel();
    ASSERT_EQ(saved->nodeRefCount(), 1);
    ASSERT_EQ(saved->gadgetCount(), 1);

    eRef<eRefCounter> root = readBytes(bytes);
    ASSERT_TRUE(root && root->isKindOf(&eScene::typeInfo));
    auto* scene = static_cast<eScene*>(root.get());
    Actor* guard = actorNamed(scene, "guard");
    Actor* lamp = actorNamed(scene, "lamp");
    ASSERT_TRUE(guard && lamp);
    EXPECT_EQ(guard->script(), nullptr);
    EXPECT_EQ(guard->defName(), "Guard.def");
    EXPECT_EQ(guard->getLocalSRP().position, ePoint3(4.0f, 5.0f, 6.0f));
    ASSERT_EQ(guard->nodeRefCount(), 1);
    EXPECT_EQ(guard->nodeRef(0), lamp) << "the reference names the loaded lamp, not a copy";
    ASSERT_EQ(guard->gadgetCount(), 1);
    EXPECT_EQ(guard->gadget(0)->getTypeInfo(), &eCollisionSphere::typeInfo);

    ::testing::internal::CaptureStdout();
    startScene(scene);
    runFrames(scene, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "lamp guard ");
    EXPECT_EQ(guard->script(), fixture().script("Guard"));
    ASSERT_EQ(guard->nodeRefCount(), 1);
    EXPECT_EQ(guard->nodeRef(0), lamp);
    ASSERT_EQ(guard->gadgetCount(), 1);
    EXPECT_EQ(guard->gadget(0)->owner(), guard) << "fresh gadgets, begun with the actor";
    endScene(scene);
    eScene::setCurrent(nullptr);
}

// Two actors of one script share its shell in the archive: the second names the first's.
TEST_F(ActorArchive, ActorsOfOneScriptShareItsEntry) {
    load(R"(
script Lamp path "Lamp.def" {
}
scene {
    actor a Lamp
    actor b Lamp
}
)");
    theLevel = &fixture();
    std::vector<std::uint8_t> bytes = archiveBytes(fixture().scene(), false);
    eRef<eRefCounter> root = readBytes(bytes);
    auto* scene = static_cast<eScene*>(root.get());
    eRef<eRefCounter> again = readBytes(archiveBytes(scene, false));
    EXPECT_EQ(archiveBytes(again, false), archiveBytes(scene, false)) << "a copy of a copy is the same";
    startScene(scene);
    EXPECT_EQ(actorNamed(scene, "a")->script(), actorNamed(scene, "b")->script());
    EXPECT_NE(actorNamed(scene, "b")->script(), nullptr);
    endScene(scene);
    eScene::setCurrent(nullptr);
}

// A snapshot holds the placement and the definition name only; reading one into a live actor
// moves it and leaves everything else as it is.
TEST_F(ActorArchive, ASnapshotHoldsThePlacementAndTheDefinitionName) {
    Actor* guard = fixture().actor("guard");
    eSRP place = eSRP::identity();
    place.position = ePoint3(1.0f, 2.0f, 3.0f);
    place.rotation = eQuat(0.0f, 0.0f, 0.6f, 0.8f);
    guard->setSRP(place);
    std::vector<std::uint8_t> bytes = archiveBytes(guard, true);
    const float words[] = {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.6f, 0.8f};
    std::size_t fields = offsetOf(bytes, std::string(reinterpret_cast<const char*>(words), sizeof(words)));
    const std::int32_t rest[] = {0, 0, 9};
    EXPECT_EQ(std::memcmp(bytes.data() + fields + sizeof(words), rest, sizeof(rest)), 0)
        << "an empty list, then a new text of nine characters";
    EXPECT_EQ(std::string(bytes.begin() + std::ptrdiff_t(fields + sizeof(words) + sizeof(rest)), bytes.end()),
              "Guard.def");

    eRef<Actor> hero(new Actor);
    hero->setName(eString("hero"));
    hero->setDefName(eString("Hero.def"));
    hero->attachChild(new eNode(eString("body")));
    Archive archive;
    archive.openRead(bytes.data(), int(bytes.size()));
    archive.beginRead(139, 177, true);
    eObject* object = hero.get();
    archive.addObject(object);
    std::int32_t tag = archive.readReferenceTag();
    ASSERT_EQ(tag, 0);
    std::uint32_t classId = 0;
    archive.serialize(classId);
    hero->serialize(archive);
    archive.endRead();
    EXPECT_EQ(hero->getLocalSRP().position, ePoint3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(hero->getLocalSRP().rotation.z, 0.6f);
    EXPECT_EQ(hero->defName(), "Guard.def");
    EXPECT_EQ(hero->getName(), "hero");
    EXPECT_EQ(hero->childCount(), 1);
}

// A snapshot's list of texts is written empty; one that holds texts is read past.
TEST_F(ActorArchive, ASnapshotReadsPastTheTextsOfItsList) {
    std::vector<std::uint8_t> bytes;
    auto add = [&](const void* data, std::size_t size) {
        auto* first = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + size);
    };
    const std::int32_t header[] = {177, 10};
    add("velk", 4);
    add(header, sizeof(header));
    const float words[] = {7.0f, 8.0f, 9.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const std::int32_t list[] = {2, 0, 1};
    const std::int32_t name[] = {0, 1};
    add(words, sizeof(words));
    add(list, sizeof(list));
    add("x", 1);
    add("\x02\x00\x00\x00", 4); // the same text again
    add(name, sizeof(name));
    add("A", 1);
    Archive archive;
    archive.openRead(bytes.data(), int(bytes.size()));
    archive.beginRead(139, 177, true);
    eRef<Actor> hero(new Actor);
    hero->serialize(archive);
    EXPECT_EQ(hero->getLocalSRP().position, ePoint3(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(hero->defName(), "A");
}

// Damaged actor records end in a fatal report that names the file and what is wrong. What was
// read before the damage is left to its fate, so the live counts are not checked here.
TEST(ActorArchiveDamage, DamagedRecordsAreReportedWithTheFile) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    QuietFatalReports quiet;
    registerRuntimeTestClasses();
    Fixture level;
    loadFixture(level, LEVEL, "test");
    std::vector<std::uint8_t> good = archiveBytes(level.scene(), false);
    // The guard's tables follow its definition name: the node count, the lamp's entry (a
    // back-reference: the lamp comes first), the gadget count and the gadget.
    std::size_t tables = offsetOf(good, "Guard.def") + 9;
    auto word = [&](std::size_t at) {
        std::int32_t value;
        std::memcpy(&value, good.data() + at, 4);
        return value;
    };
    ASSERT_EQ(word(tables), 1);
    std::size_t gadgets = tables + 8;
    ASSERT_EQ(word(gadgets), 1);
    ASSERT_EQ(word(gadgets + 4), 0);
    std::uint32_t groupId = eGroup::typeInfo.classId();
    std::uint32_t abstractId = eCollision::typeInfo.classId();
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t value;
        std::size_t size;
        std::string expected;
    };
    const Case cases[] = {
        {"node count beyond the file", tables, 0x10000000, 0, "bad element count 268435456"},
        {"negative gadget count", gadgets, -1, 0, "bad element count -1"},
        {"node entry never read", tables + 4, 900, 0, "reference tag 900 names entry 898"},
        {"gadget of a scene class", gadgets + 8, std::int32_t(groupId), 0,
         "object of class eGroup where Gadget is expected"},
        {"abstract gadget class", gadgets + 8, std::int32_t(abstractId), 0,
         "abstract object deserialization"},
        {"cut inside the tables", 0, 0, tables + 10, "the archive ends early"},
    };
    MediaFolder folder;
    installArchiveFileAccess();
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        if (c.size)
            bytes.resize(c.size);
        else
            std::memcpy(bytes.data() + c.at, &c.value, 4);
        folder.put("level.ar", bytes);
        std::string message = fatalMessage([&] {
            eRef<eRefCounter> root(static_cast<eRefCounter*>(loadObjectFromArchive("level.ar", 139, 177)));
        });
        EXPECT_NE(message.find("level.ar"), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
    }
}

} // namespace
