/*
 * Writes small model archives into a media folder and checks how instantiateModels turns a
 * script's text into sets and actors. The first use of a text loads its models and registers a
 * set; later uses take the next model of that set. The list of sets is global, so results depend
 * on the order of calls, and reading an archive again under the same text needs clearModelSets
 * first.
 */
#include "engine/model/model_cache.h"
#include "engine/model/model_proxy.h"
#include "engine/model/model_set.h"
#include "engine/model/tests/model_test_support.h"
#include "engine/scene/core/scene.h"
#include "script/runtime/actor/actor.h"
#include "testing/media_folder.h"

#include <string>
#include <vector>

namespace {

class ModelSets : public ModelTest {
protected:
    // "<name>\_build\_output.ar": a scene holding the model's pivot, with as many extra '+' xforms.
    void writeModel(const char* name, int extraXforms = 0) {
        // Spine is kept for its mesh and the hooks for their '+', so the model has 2 + extraXforms
        // xforms, counting the pivot.
        RigBuilder rig;
        rig.mesh("body", rig.xform("spine"));
        for (int i = 0; i < extraXforms; ++i)
            rig.xform("+hook");
        folder.put(std::string(name) + "/_build/_output.ar", sceneArchiveBytes(rig.take()));
    }
    static eModelCache* cacheOf(Actor* actor) { return actor->modelCache(); }

    MediaFolder folder;
};

// Spaces and tabs separate the names and the repeated a is dropped, so instance i gets model i %
// 2. Caches on a need 2 matrices but hold 4, which leaves room to switch to b.
TEST_F(ModelSets, TextLoadsEachModelOnceAndInstancesTakeThemInTurn) {
    writeModel("a");
    writeModel("b", 2);
    eString text("a b\t a");
    std::vector<eRef<Actor>> actors;
    for (int i = 0; i < 4; ++i)
        actors.emplace_back(instantiateModels(text, eString("Rider.def"), {}));

    ASSERT_EQ(theModelSets.count(), 1);
    eModelSet* set = theModelSets[0];
    ASSERT_EQ(set->modelCount(), 2);
    EXPECT_STREQ(set->models[0]->name.c_str(), "a");
    EXPECT_STREQ(set->models[1]->name.c_str(), "b");
    EXPECT_EQ(set->maxXformCount, 4) << "b: root, spine and two kept hooks";
    const char* expected[] = {"a", "b", "a", "b"};
    for (int i = 0; i < 4; ++i) {
        eModelCache* cache = cacheOf(actors[std::size_t(i)]);
        ASSERT_NE(cache, nullptr);
        EXPECT_STREQ(cache->model()->name.c_str(), expected[i]) << "instance " << i;
        EXPECT_EQ(cache->capacity(), 4) << "any model of the set fits";
        eNode* last = actors[std::size_t(i)]->child(actors[std::size_t(i)]->childCount() - 1);
        ASSERT_TRUE(last->isKindOf(&eModelProxy::typeInfo));
        EXPECT_EQ(static_cast<eModelProxy*>(last)->cache(), cache);
    }
}

// The text is compared as written, so a second space or a capital makes a new set. The turn
// belongs to the set and not to the script file, which is why Two.def gets b.
TEST_F(ModelSets, SetsAreKeyedByTheExactText) {
    writeModel("a");
    writeModel("b");
    eRef<Actor> first(instantiateModels(eString("a b"), eString("One.def"), {}));
    eRef<Actor> second(instantiateModels(eString("a b"), eString("Two.def"), {}));
    EXPECT_EQ(theModelSets.count(), 1);
    eRef<Actor> spaced(instantiateModels(eString("a  b"), eString("Three.def"), {}));
    eRef<Actor> cased(instantiateModels(eString("A b"), eString("Four.def"), {}));
    ASSERT_EQ(theModelSets.count(), 3);
    EXPECT_NE(theModelSets[0]->models[0].get(), theModelSets[1]->models[0].get())
        << "a model named by two sets is loaded for each";
    EXPECT_EQ(cacheOf(second)->model()->name, eString("b"));
}

TEST_F(ModelSets, TextWithoutAModelNameIsFatal) {
    EXPECT_EQ(fatalMessage([] { instantiateModels(eString(" ,; "), eString("Gate.def"), {}); }),
              "Gate.def: Invalid <misc.models = \" ,; \">.");
    EXPECT_EQ(theModelSets.count(), 0);
}

TEST_F(ModelSets, DamagedArchivesAreFatalNamingTheFile) {
    RigBuilder rig;
    rig.mesh("body");
    std::vector<std::uint8_t> whole = sceneArchiveBytes(rig.take());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> badMagic = whole;
    badMagic[0] ^= 0xFF;
    const Case cases[] = {
        {"empty", {}},
        {"truncated",
         std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2))},
        {"bad magic", badMagic},
    };
    for (const Case& c : cases) {
        folder.put("broken/_build/_output.ar", c.bytes);
        [[maybe_unused]] LeaksIgnored leaks;
        std::string message =
            fatalMessage([] { instantiateModels(eString("broken"), eString("Gate.def"), {}); });
        EXPECT_NE(message.find("broken"), std::string::npos) << c.what << ": " << message;
        // A set left under the text "broken" could answer the next case without the new bytes
        // being read.
        clearModelSets();
    }
    // This archive can be read but holds no node, so the failure comes from the search for the
    // model's pivot.
    folder.put("plain/_build/_output.ar", sceneArchiveBytes(nullptr));
    EXPECT_EQ(fatalMessage([] { instantiateModels(eString("plain"), eString("Gate.def"), {}); }),
              "eScene::loadXref(): Actor not found\nin file 'plain\\_build\\_output.ar'.");
}

} // namespace
