#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "engine/world/al_box.h"
#include "io/resource_cache.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <string>

namespace {

// What the neighbours were asked for, in order.
std::string asked;
// Set by loadScripts and null between tests; while it is null the script lookup finds nothing. It
// points at the fixture and does not own it.
Fixture* scripts = nullptr;
// Reported by the external reference loader through its out parameter. When true, creating an
// actor with the xref key is expected to be fatal.
bool billboardInXref = false;
// What the base-and-clips loader hands back: an Actor unless told otherwise.
bool clipsGiveAGroup = false;

// The name given here must not survive: the tests expect the finished actor to be called after its
// script.
eRef<eNode> modelSet(const char* name) {
    asked += "models:" + std::string(name) + " ";
    eRef<eNode> actor(new Actor);
    actor->setName(eString("from-set"));
    return actor;
}

// Has the shape of a factory callback: it fills the caller's reference instead of returning an
// object, and the factory passes it the key it was asked for.
void baseAndClips(eRef<eRefCounter>& result, const char* key) {
    asked += "clips:" + std::string(key) + " ";
    if (clipsGiveAGroup)
        result = new eGroup(eString("not-an-actor"));
    else
        result = new Actor;
}

eRef<eNode> xref(const char* path, int stat, bool* billboard) {
    asked += "xref:" + std::string(path) + "@" + std::to_string(stat) + " ";
    *billboard = billboardInXref;
    return eRef<eNode>(new eGroup(eString("xref-proxy")));
}

// The rig archive: an ambient colour and only the first of its two lights.
void rigArchive(eRef<eRefCounter>& result, const char* path) {
    asked += "rig:" + std::string(path) + " ";
    // The current scene is noted before the rig's own scene is made and put back right after, so
    // building the rig leaves the current scene as it was.
    eScene* current = eScene::current();
    eRef<eScene> rig(new eScene);
    eScene::setCurrent(current);
    rig->ambientColor = ePoint4(0.5f, 0.5f, 0.5f, 1.0f);
    eRef<eDirectionalLight> light(new eDirectionalLight(eString("Direct01")));
    light->direction = ePoint3(0.0f, 0.0f, -1.0f);
    light->diffuse = ePoint4(0.8f, 0.7f, 0.6f, 1.0f);
    light->specular = ePoint4(0.1f, 0.2f, 0.3f, 1.0f);
    rig->attachChild(light);
    // The result takes its own reference before the local one ends, which keeps the scene and its
    // light alive for the caller.
    result = rig.get();
}

// The neighbours above the runtime, each noting what it was asked.
class Neighbours final : public eActorLoadingLink {
public:
    eRef<eNode> buildFromModelSet(const char* setName, Script*) override { return modelSet(setName); }
    eRef<eRefCounter> actorFromBaseAndClips(const char* key) override {
        return theFactory.getUnique(key, baseAndClips);
    }
    eString mapPath(const char* path) override { return eString("mapped/") + path; }
    eRef<eNode> instanceXref(const char* path, int stat, bool* billboard) override {
        return xref(path, stat, billboard);
    }
    void loadRig(eRef<eRefCounter>& result, const char* path) override { rigArchive(result, path); }
};

// "<name>.def" is the fixture's script of that name.
class FixtureScripts final : public eRuntimeLink {
public:
    Script* obtainScript(const char* defName) override {
        std::string name(defName);
        // Cuts the name at ".def", so "Gate.def" looks up "Gate". A name without it is used whole,
        // since substr takes npos as "to the end".
        name = name.substr(0, name.find(".def"));
        Script* script = scripts ? scripts->script(name.c_str()) : nullptr;
        // The caller receives a reference of its own, besides the one the fixture holds.
        if (script)
            script->addRef();
        return script;
    }
};

// Both links are registered by address, so the objects have static lifetime and outlast each test.
Neighbours theNeighbours;
FixtureScripts theFixtureScripts;

class ActorLoading : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        asked.clear();
        billboardInXref = false;
        clipsGiveAGroup = false;
        setActorLoadingLink(&theNeighbours);
        setRuntimeLink(&theFixtureScripts);
    }
    // The no-xrefs switch and the factory are shared by the whole program, so they are put back
    // here. The factory is cleared before the base class takes the runtime down.
    void TearDown() override {
        Actor::setNoXrefs(false);
        scripts = nullptr;
        setActorLoadingLink(nullptr);
        theFactory.clear();
        RuntimeTest::TearDown();
    }
    void loadScripts(const char* text) { scripts = &load(text); }
};

struct BranchCase {
    const char* keys;
    bool noXrefs;
    const char* asked;
    const char* firstChild;
};

TEST_F(ActorLoading, EveryBranchOfCreateActor) {
    // Keys are tried in the order models, xref, mesh copy, bare actor. An xref path goes through
    // mapPath and carries the stat pass, as in "mapped/objects\gate01@5". The copy's key is the
    // unmapped mesh, a '|' and the animation path with "#pva\" put before its last part and ".pva"
    // after it: "anims\gate" becomes "anims\#pva\gate.pva".
    const BranchCase cases[] = {
        // A model set wins over a mesh.
        {"key models = \"riders\"\nkey mesh = \"objects\\\\gate01\"", false, "models:riders ", nullptr},
        // A shared external reference in pass "stat".
        {"key mesh = \"objects\\\\gate01\"\nkey xref = true\nkey stat = 5", false,
         "xref:mapped/objects\\gate01@5 ", "xref-proxy"},
        // "-noxrefs" loads the mesh as a copy instead.
        {"key mesh = \"objects\\\\gate01\"\nkey xref = true\nkey pva = \"anims\\\\gate\"", true,
         "clips:objects\\gate01|anims\\#pva\\gate.pva ", nullptr},
        {"key mesh = \"objects\\\\gate02\"\nkey pva = \"anims\\\\gate\"", false,
         "clips:objects\\gate02|anims\\#pva\\gate.pva ", nullptr},
        // A bare Actor.
        {"key stat = 7", false, "", nullptr},
    };
    for (const BranchCase& c : cases) {
        SCOPED_TRACE(c.keys);
        asked.clear();
        Actor::setNoXrefs(c.noXrefs);
        loadScripts((std::string("script Gate {\n") + c.keys + "\n}\n").c_str());
        // The reference starts out holding a group, so the type check below also shows that the
        // old object is replaced.
        eRef<eNode> out(new eGroup);
        createActor(out, "Gate.def");
        EXPECT_EQ(asked, c.asked);
        ASSERT_TRUE(out && out->isKindOf(&Actor::typeInfo));
        auto* actor = static_cast<Actor*>(out.get());
        EXPECT_EQ(actor->script(), scripts->script("Gate"));
        EXPECT_EQ(actor->getName(), "Gate");
        EXPECT_EQ(actor->defName(), "Gate.def");
        if (c.firstChild) {
            ASSERT_EQ(actor->childCount(), 1);
            EXPECT_EQ(actor->child(0)->getName(), c.firstChild);
        }
        // Lets the actor go before the next round loads another script named Gate.
        out = nullptr;
    }
}

TEST_F(ActorLoading, ABareActorPlaysItsDefaultTrackInItsStatSlot) {
    loadScripts("script Gate {\nkey stat = 7\n}\n");
    eRef<eNode> out;
    createActor(out, "Gate.def");
    auto* actor = static_cast<Actor*>(out.get());
    EXPECT_EQ(actor->statSlot(), 7);
    // Without any model the actor still gets one track, of zero length, so its animation is not
    // empty.
    ASSERT_EQ(actor->animation()->trackCount(), 1);
    const eTrack* track = actor->animation()->track(0);
    EXPECT_EQ(track->name(), "default");
    EXPECT_EQ(track->rangeStart(), 0.0f);
    EXPECT_EQ(track->rangeEnd(), 0.0f);
    EXPECT_EQ(track->loopMode(), LOOP_QUARTZ);
    EXPECT_EQ(actor->childCount(), 0);
}

TEST_F(ActorLoading, FatalKeys) {
    struct Case {
        const char* keys;
        const char* message;
    } cases[] = {
        {"key stat = 8", "Gate.def: misc.stat=8 out of range (max 7)."},
        {"key mesh = \"objects\\\\gate01\"\nkey xref = true",
         "misc.xref not allowed with eAnimBillboardProxy.\nPlease remove 'misc.xref'\nScript: Gate.def."},
        {"key mesh = \"objects\\\\gate01\"\nkey pva = \"anims\\\\gate\"",
         "Gate.def / objects\\gate01|anims\\#pva\\gate.pva: actor not found"},
    };
    // Both switches can stay on for all rows, because each affects just the row that reaches its
    // loader: the second gets a billboard, the third a group where an Actor is needed. The first
    // already fails on its stat key, as 8 is above the maximum of 7.
    billboardInXref = true;
    clipsGiveAGroup = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        loadScripts((std::string("script Gate {\n") + c.keys + "\n}\n").c_str());
        eRef<eNode> out;
        EXPECT_EQ(fatalMessage([&] { createActor(out, "Gate.def"); }), c.message);
        // A failed creation leaves the caller's reference empty.
        EXPECT_FALSE(out);
    }
}

struct ShapeCase {
    const char* keys;
    // Half sizes of the box around the actor at (10, 20, 30); none when negative.
    float half[3];
};

TEST_F(ActorLoading, ShapeKeysGiveTheCollisionBoxInTheirOrder) {
    // The first usable shape wins in the order cylinder, sphere, box, so the sphere of radius 5 in
    // the first row has no effect. A box key is a full side and is halved: 2, 4, 6 give 1, 2, 3. A
    // sphere's half size is larger than its radius: radius 1 gives 1.5, hence a box from (8.5,
    // 18.5, 28.5) to (11.5, 21.5, 31.5). One zero side is enough for no box at all.
    const ShapeCase cases[] = {
        {"key cylinder.radius = 1.0\nkey cylinder.height = 2.0\nkey sphere.radius = 5.0", {2.5f, 2.5f, 4.0f}},
        // A cylinder without height falls to the sphere, and without a sphere to the box.
        {"key cylinder.radius = 2.0\nkey cylinder.height = 0.0\nkey sphere.radius = 1.0", {1.5f, 1.5f, 1.5f}},
        {"key cylinder.radius = 2.0\nkey box.x = 2.0\nkey box.y = 4.0\nkey box.z = 6.0", {1.0f, 2.0f, 3.0f}},
        {"key box.x = 2.0\nkey box.y = 0.0\nkey box.z = 6.0", {-1.0f, 0.0f, 0.0f}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.keys);
        loadScripts((std::string("script Gate {\n") + c.keys + "\n}\nscene {\nactor a Gate\n}\n").c_str());
        Actor* actor = fixture().actor("a");
        eSRP place = eSRP::identity();
        place.position = ePoint3(10.0f, 20.0f, 30.0f);
        actor->setSRP(place);
        // The expected corners are in world space, so the world placement is brought up to date
        // before registration makes the box.
        actor->updateWorldSRP();
        eRef<eGroup> part(new eGroup(eString("part")));
        const float partBounds[6] = {0, 0, 0, 1, 1, 1};
        // The child gets a box of its own first, so the test can tell whether registration removed
        // it or left it alone.
        eALBox::setUp(part, partBounds, eALBox::DYNAMIC);
        actor->attachChild(part);
        eScene::setCurrent(fixture().scene());
        actor->registerObject();
        // A negative first half size only marks the row without a box. In that case the child
        // keeps its own box.
        if (c.half[0] < 0.0f) {
            EXPECT_EQ(actor->getALBox(), nullptr);
            EXPECT_NE(part->getALBox(), nullptr);
        } else {
            ASSERT_NE(actor->getALBox(), nullptr);
            eBox3 box = actor->getALBox()->getBox();
            EXPECT_EQ(box.minimum, ePoint3(10.0f - c.half[0], 20.0f - c.half[1], 30.0f - c.half[2]));
            EXPECT_EQ(box.maximum, ePoint3(10.0f + c.half[0], 20.0f + c.half[1], 30.0f + c.half[2]));
            // A boxed actor's parts collide through it only.
            EXPECT_EQ(part->getALBox(), nullptr);
            EXPECT_FALSE(part->isCollidable());
        }
        actor->unregisterObject();
    }
}

TEST_F(ActorLoading, TheLightRigReusesASingleEnvironmentChild) {
    loadScripts("script Lamp {\nkey light = true\n}\nscene {\nactor a Lamp\nactor b Lamp\n}\n");
    Actor* single = fixture().actor("a");
    // An actor whose only child is an environment keeps that very object. It starts with one
    // light, and the count of two afterwards, with the rig's values in the first, shows that the
    // old light was replaced and not added to.
    eRef<eEnvironment> own(new eEnvironment(eString("own")));
    eRef<eDirectionalLight> old(new eDirectionalLight(eString("old")));
    own->addLight(old);
    single->attachChild(own);
    single->applyLightRig();
    ASSERT_EQ(single->childCount(), 1);
    EXPECT_EQ(single->child(0), own.get());
    ASSERT_EQ(own->lightCount(), 2);
    auto* first = static_cast<eDirectionalLight*>(own->light(0));
    auto* second = static_cast<eDirectionalLight*>(own->light(1));
    EXPECT_EQ(first->direction, ePoint3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(first->diffuse, ePoint4(0.8f, 0.7f, 0.6f, 1.0f));
    EXPECT_EQ(first->specular, ePoint4(0.1f, 0.2f, 0.3f, 1.0f));
    // The rig's ambient of 0.5 is not applied yet: the light stays black until the actor is
    // registered.
    EXPECT_EQ(first->ambient, ePoint4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(first->hasFlags(eDirectionalLight::CAMERA_SPACE));
    EXPECT_FALSE(first->hasFlags(eNode::UPDATE));
    // The rig's second light is missing from the archive: zeros.
    EXPECT_EQ(second->diffuse, ePoint4());
    EXPECT_EQ(second->getParent(), own.get());

    // Any other actor gets a new "global_env" holding its children.
    Actor* several = fixture().actor("b");
    // Two children, neither an environment, so there is nothing to reuse and a new environment has
    // to be put between them and the actor.
    several->attachChild(eRef<eNode>(new eGroup(eString("body"))));
    several->attachChild(eRef<eNode>(new eGroup(eString("head"))));
    several->applyLightRig();
    ASSERT_EQ(several->childCount(), 1);
    auto* made = static_cast<eEnvironment*>(several->child(0));
    ASSERT_TRUE(made->isKindOf(&eEnvironment::typeInfo));
    EXPECT_EQ(made->getName(), "global_env");
    // Two lights and the two former children. The lights are children of the environment too,
    // which is why body is found at index 2.
    ASSERT_EQ(made->childCount(), 4);
    // The rig's lights come first, then the actor's children in their order.
    EXPECT_EQ(made->child(2)->getName(), "body");
    EXPECT_EQ(made->child(3)->getName(), "head");
    EXPECT_EQ(made->lightCount(), 2);
    // The archive is read once.
    EXPECT_EQ(asked, "rig:mapped/fx\\Actor_Misc_Light_Env ");

    // At registration the first light's ambient is the rig's less the scene's.
    fixture().scene()->ambientColor = ePoint4(0.125f, 0.25f, 0.5f, 0.0f);
    eScene::setCurrent(fixture().scene());
    several->registerObject();
    // Per channel, 0.5 less 0.125, 0.25 and 0.5 gives 0.375, 0.25 and 0. The scene's colour is
    // therefore set, and the scene made current, before the actor is registered.
    EXPECT_EQ(made->light(0)->ambient, ePoint4(0.375f, 0.25f, 0.0f, 1.0f));
    several->unregisterObject();
}

} // namespace
