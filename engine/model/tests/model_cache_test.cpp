/*
 * Builds small horse models in memory and checks how one instance of them chooses, poses and draws
 * its meshes. The fixture registers the loaded model in the global set list, creates an actor from
 * it and draws that actor's proxy into a recorder, which gives back the names of the meshes drawn.
 * Tests change the cache's bits, ops, links or model between passes and compare names, matrices
 * and recorded calls. A pose is kept for its frame and view, so a test that expects fresh matrices
 * must change one of them or reset the instance.
 */
#include "engine/model/model_cache.h"
#include "engine/model/model_proxy.h"
#include "engine/model/model_set.h"
#include "engine/model/tests/model_test_support.h"
#include "engine/scene/nodes/recording_draw.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/script.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t OPAQUE = 0x10000000;
constexpr std::int32_t BLENDED = 0x20000000;

// One instance of a hand-made model: the set is registered under its text and the actor's script
// names it, as a loaded instance's does.
class Instance : public ModelTest {
protected:
    // The set is filled before createInstance because the cache takes its matrix capacity from
    // maxXformCount. Tests later use theModelSets[0], so the list has to be empty when this runs.
    void build(RigBuilder& rig, std::vector<eString> nodeRefs = {}) {
        model = new eModel;
        model->loadFromRoot(eString("horse"), rig.root(), nodeRefs);
        eRef<eModelSet> set(new eModelSet);
        set->name = eString("horse");
        set->models.push(model);
        set->maxXformCount = model->xformCount();
        theModelSets.push(set);
        actor = set->createInstance();
        eRef<Script> script(new Script(eString("Horse")));
        script->setPropertyText(eString("models"), eString("horse"));
        actor->setScript(script);
        cache = actor->modelCache();
        // Frame 0 outside views has the key -1 of a reset cache.
        draw.frameNumber = 1;
        // The cast is unchecked and relies on createInstance adding the proxy as the last child. A
        // child added after it would make drawPass call the wrong node.
        proxy = static_cast<eModelProxy*>(actor->child(actor->childCount() - 1));
    }
    // The recording is emptied first, so the names and a later draw.text() cover this pass alone.
    // A matrix multiplied in by the caller beforehand stays in force and places the instance.
    std::string drawPass(std::int32_t pass) {
        draw.clear();
        draw.drawPassMask = pass;
        draw.pushMatrix();
        proxy->draw(draw);
        draw.popMatrix();
        return drawnMeshes(draw.entries());
    }
    // The view link is a global pointer to a member of this fixture, so TearDown has to withdraw
    // it before the fixture is destroyed.
    void SetUp() override {
        ModelTest::SetUp();
        setDrawnViewLink(&view);
    }
    // Debug key counts are global too; a count left at 1 would keep the proxies of later tests
    // from drawing.
    void TearDown() override {
        clearDebugKeyCounts();
        setDrawnViewLink(nullptr);
        ModelTest::TearDown();
    }

    eRef<eModel> model;
    eRef<Actor> actor;
    eModelCache* cache = nullptr;
    eModelProxy* proxy = nullptr;
    eRecordingDraw draw;
    // The player view the steps draw.
    struct StepView : eDrawnViewLink {
        int playerView = -1;
        int drawnPlayerView() override { return playerView; }
    } view;
};

using ModelCache = Instance;

// A new cache has the high detail bit 0x4000 on but not 0x0001, the bit of meshes in no group, so
// body is missing until the reset adds it. The setter swaps 0x4000 for 0x2000 and leaves 0x0001
// alone, which gives 0x4001 again at the end.
TEST_F(ModelCache, NewInstanceDrawsOnlyHighDetailUntilResetThenTheDetailBitChooses) {
    RigBuilder rig;
    rig.mesh("body");
    rig.mesh("mane_high / a");
    rig.mesh("mane_low / a");
    build(rig);
    EXPECT_EQ(drawPass(OPAQUE), "mane_high / a");
    proxy->restoreInitialState(nullptr);
    EXPECT_EQ(drawPass(OPAQUE), "body mane_high / a");
    testing::internal::CaptureStdout();
    cache->setHighQualityLodBit(false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" - setHighQualityLodBit: 0"), std::string::npos);
    EXPECT_EQ(drawPass(OPAQUE), "body mane_low / a");
    cache->setHighQualityLodBit(true);
    EXPECT_EQ(cache->getActiveBits(), 0x4001);
}

// Reference 0 owns bit 0x0002, which the saddle carries in place of 0x0001. The reset leaves that
// bit off, so the saddle starts hidden while the body shows.
TEST_F(ModelCache, NodeRefBitsShowAndHideTheirGroups) {
    RigBuilder rig;
    rig.mesh("body");
    rig.mesh("saddle");
    build(rig, {eString("saddle")});
    proxy->restoreInitialState(nullptr);
    EXPECT_EQ(drawPass(OPAQUE), "body");
    cache->showNodeRef(0, true);
    EXPECT_EQ(drawPass(OPAQUE), "body saddle");
    cache->showNodeRef(0, false);
    EXPECT_EQ(drawPass(OPAQUE), "body");
}

// Ghost is left out of the translucent pass because its alpha is 0. Fade is state that later
// meshes share, so after glass is drawn at 1 * 0.5 it must return to 1, or veil would be drawn at
// half opacity as well.
TEST_F(ModelCache, PassesDrawTheirRangeAndAlphaScalesOpacityOnlyWhileAMeshDraws) {
    RigBuilder rig;
    rig.mesh("body");
    rig.mesh("glass", nullptr, true)->setAlpha(0.5f);
    rig.mesh("ghost", nullptr, true)->setAlpha(0.0f);
    rig.mesh("veil", nullptr, true);
    build(rig);
    proxy->restoreInitialState(nullptr);
    EXPECT_EQ(drawPass(OPAQUE), "body");
    EXPECT_EQ(drawPass(BLENDED), "glass veil");
    // Glass draws between the halving and the restoring; veil at full opacity after it.
    std::string text = draw.text();
    std::size_t halved = text.find("fade x0.5 = 0.5");
    std::size_t glass = text.find("material glass");
    std::size_t restored = text.find("fade 1");
    std::size_t veil = text.find("material veil");
    ASSERT_NE(halved, std::string::npos) << text;
    EXPECT_LT(halved, glass);
    EXPECT_LT(glass, restored);
    EXPECT_LT(restored, veil);
    EXPECT_FLOAT_EQ(draw.fade(), 1.0f);
}

// The keys follow frame * 8 + view, so the steps give 0, 0, 1, 8, 7 and 7, and the controllers are
// evaluated only when the key changes. Each step draws two passes, which would double the counts
// if they did not share a pose.
TEST_F(ModelCache, PoseIsEvaluatedOncePerViewKeyAndChildrenFollowParents) {
    RigBuilder rig;
    eTransform* spine = rig.xform("spine");
    eTransform* neck = rig.xform("neck", spine);
    rig.mesh("head", neck);
    eRef<CountingSRPCtrl> spineCtrl(new CountingSRPCtrl(eSRP(2.0f, eQuat::identity(), ePoint3(0, 0, 10))));
    eRef<CountingSRPCtrl> neckCtrl(new CountingSRPCtrl(eSRP(1.0f, eQuat::identity(), ePoint3(1, 0, 0))));
    spine->setSRPCtrl(spineCtrl);
    neck->setSRPCtrl(neckCtrl);
    build(rig);
    proxy->restoreInitialState(nullptr);

    struct Step {
        int view;
        int frame;
        int evaluations;
    };
    const Step steps[] = {
        {0, 0, 1},
        // The second pass of the same view reuses the pose.
        {0, 0, 1},
        {1, 0, 2},
        {0, 1, 3},
        // Keys collide: view -1 of frame 1 and view 7 of frame 0 are both 7.
        {7, 0, 4},
        {-1, 1, 4},
    };
    for (const Step& step : steps) {
        view.playerView = step.view;
        draw.frameNumber = step.frame;
        drawPass(OPAQUE);
        drawPass(BLENDED);
        EXPECT_EQ(spineCtrl->evaluations, step.evaluations)
            << "view " << step.view << " frame " << step.frame;
    }
    // The neck's offset is scaled by the spine, then moved with it.
    ePoint3 neckOrigin = cache->matrix(2).transformPoint(ePoint3(0, 0, 0));
    // Matrix 2 is the neck, after the pivot and the spine. The spine's scale of 2 turns (1,0,0)
    // into (2,0,0), and its position then adds 10 to z.
    EXPECT_EQ(neckOrigin, ePoint3(2, 0, 10));
    // A reset cache's key -1 is also the key of frame 0 outside views: that draw keeps the old pose.
    proxy->restoreInitialState(nullptr);
    view.playerView = -1;
    draw.frameNumber = 0;
    drawPass(OPAQUE);
    EXPECT_EQ(spineCtrl->evaluations, 4);
}

// The arm carries only the mask of the mesh below it, 0x4000. With low detail the active bits are
// 0x2001 and share none with it, so the arm is skipped although frame 2 brings a new key. The
// controller's new (9,0,0) is not read and matrix 1 still holds (5,0,0).
TEST_F(ModelCache, InactiveXformsKeepTheirLastMatrix) {
    RigBuilder rig;
    eTransform* arm = rig.xform("arm");
    rig.mesh("sword_high / blade", arm);
    rig.mesh("body");
    eRef<CountingSRPCtrl> armCtrl(new CountingSRPCtrl(eSRP(1.0f, eQuat::identity(), ePoint3(5, 0, 0))));
    arm->setSRPCtrl(armCtrl);
    build(rig);
    proxy->restoreInitialState(nullptr);
    drawPass(OPAQUE);
    EXPECT_EQ(armCtrl->evaluations, 1);
    cache->setHighQualityLodBit(false);
    armCtrl->value.position = ePoint3(9, 0, 0);
    draw.frameNumber = 2;
    drawPass(OPAQUE);
    EXPECT_EQ(armCtrl->evaluations, 1);
    EXPECT_EQ(cache->matrix(1).transformPoint(ePoint3(0, 0, 0)), ePoint3(5, 0, 0));
}

// Adds its amount to the translation, then hands on.
class Shift : public eXformOp {
public:
    explicit Shift(float amount) : amount(amount) {}
    // A chain runs only as far as its ops pass it on: without the call to nextOp, ops registered
    // earlier would be cut off.
    void applyXformOp(eMatrix4& m) override {
        m[3][0] += amount;
        if (nextOp)
            nextOp->applyXformOp(m);
    }
    float amount;
};

// A slot belongs to an xform name, not to an op. Both ops on a therefore share slot 0, newest
// first, and together shift x by 10 + 1 = 11.
TEST_F(ModelCache, XformOpsShareASlotPerNameChainAndReallyUnregister) {
    RigBuilder rig;
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (const char* name : names)
        rig.mesh("m", rig.xform(name));
    build(rig);
    proxy->restoreInitialState(nullptr);
    int a = model->getXformIndex(eString("a"));

    Shift first(1.0f), second(10.0f);
    cache->registerXformOp(&first, eString("a"), actor);
    cache->registerXformOp(&second, eString("a"), actor);
    EXPECT_EQ(model->xforms[a].opSlot, 0);
    EXPECT_EQ(cache->xformOpChain(0), &second) << "the later one heads the chain";
    drawPass(OPAQUE);
    EXPECT_FLOAT_EQ(cache->matrix(a)[3][0], 11.0f);

    cache->unregisterXformOp(&second, eString("a"), actor);
    EXPECT_EQ(cache->xformOpChain(0), &first);
    EXPECT_EQ(first.nextOp, nullptr);
    // With the same frame number the pose key would not change, and the draw would keep the old 11
    // instead of running the shortened chain.
    draw.frameNumber = 2;
    drawPass(OPAQUE);
    EXPECT_FLOAT_EQ(cache->matrix(a)[3][0], 1.0f) << "an unregistered op no longer runs";

    Shift others[4] = {Shift(0), Shift(0), Shift(0), Shift(0)};
    // The names b, c and d take slots 1 to 3 beside a in slot 0, so e would need a fifth.
    for (int i = 1; i < 4; ++i)
        cache->registerXformOp(&others[i], eString(names[i]), actor);
    EXPECT_EQ(fatalMessage([&] { cache->registerXformOp(&others[0], eString("e"), actor); }),
              "Too many xform ops, max 4, xform 'e'.");
    cache->unregisterXformOp(&first, eString("a"), actor);
    EXPECT_EQ(cache->xformOpChain(0), nullptr);
}

// Records what the draw gives it while it skins.
class PoseProbe : public eModifier {
public:
    void apply(eGeoSet*) override {
        const eModelInstancePose* pose = currentModelInstance();
        seen = pose ? pose->xformCount : -1;
        firstMatrix = pose ? pose->xformMatrices[0] : eMatrix4::identity();
    }
    // Stays -2 if apply never ran, while -1 means that it ran without a current pose, so a failure
    // tells the two apart.
    int seen = -2;
    eMatrix4 firstMatrix = eMatrix4::identity();
};

// The pose matrices already contain the matrix in force around the proxy, so the root moves the
// origin to (0,0,-7). The mesh is drawn under a loaded identity because applying that matrix again
// would move the skinned points twice. The count of 2 is the pivot plus the bone.
TEST_F(ModelCache, SkinnedMeshSeesTheInstancePoseUnderTheIdentity) {
    RigBuilder rig;
    rig.mesh("skin", rig.xform("bone"));
    build(rig);
    eRef<PoseProbe> probe(new PoseProbe);
    model->meshes[0].skin = probe.get();
    proxy->restoreInitialState(nullptr);
    draw.pushMatrix();
    draw.multMatrix(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, -7)));
    drawPass(OPAQUE);
    draw.popMatrix();
    EXPECT_EQ(probe->seen, 2);
    EXPECT_EQ(probe->firstMatrix.transformPoint(ePoint3(0, 0, 0)), ePoint3(0, 0, -7));
    EXPECT_EQ(currentModelInstance(), nullptr) << "current only during the draw";
    EXPECT_NE(draw.text().find("load p=(0,0,0) s=1"), std::string::npos) << draw.text();
}

// Every instance hands the shared emitter its own link and attenuation and places it, first thing
// in the owner's frame.
TEST_F(ModelCache, TheActorsFramePlacesTheSharedEmitterWithTheInstancesValues) {
    RigBuilder rig;
    rig.mesh("body");
    // Attached before build so that loading adopts it; without an emitter in the tree the model
    // would get an omni one of its own.
    auto* hooves = new eSndEmiterOmni;
    hooves->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 10)));
    rig.root()->attachChild(hooves);
    build(rig);
    int link = 0;
    cache->setEmitterLink(&link);
    cache->setAttenuation(0.5f);
    actor->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(100, 0, 0)));
    // No scene update runs here, so the actor's world position is refreshed by hand before the
    // hook places the emitter at (100,0,0) + (0,0,10).
    actor->updateWorldSRP();
    actor->frameHook(0.1f);
    EXPECT_EQ(model->soundEmitter.get(), hooves);
    EXPECT_EQ(hooves->link(), &link);
    EXPECT_EQ(hooves->attenuation(), 0.5f);
    EXPECT_EQ(hooves->getWorldSRP().position, ePoint3(100, 0, 10));
}

// The check covers the models of the set, not just the one in use: silent is never given to the
// cache, yet it is fatal. The first check passes because loading gives horse an omni emitter,
// while silent is created without loading.
TEST_F(ModelCache, AModelOfTheSetWithoutAnEmitterIsFatalThroughTheAskingGadget) {
    RigBuilder rig;
    rig.mesh("body");
    build(rig);
    cache->checkSoundEmitters(nullptr);
    eRef<eModel> silent(new eModel);
    silent->name = eString("pony");
    theModelSets[0]->models.push(silent);
    EXPECT_EQ(fatalMessage([&] { cache->checkSoundEmitters(nullptr); }), "no sound emiter in model 'pony'.");
    eRef<Gadget> gadget(new Gadget);
    gadget->setName(eString("hooves"));
    std::string report = fatalMessage([&] { cache->checkSoundEmitters(gadget); });
    EXPECT_EQ(report.find("no sound emiter in model 'pony'."), 0u) << report;
    EXPECT_NE(report.find("hooves"), std::string::npos) << report;
}

TEST_F(ModelCache, ProxyDrawsNothingWhileTheDebugKeyIsToggled) {
    RigBuilder rig;
    rig.mesh("body");
    build(rig);
    proxy->restoreInitialState(nullptr);
    setDebugKeyCount('i', 1);
    EXPECT_EQ(drawPass(OPAQUE), "");
    setDebugKeyCount('i', 2);
    EXPECT_EQ(drawPass(OPAQUE), "body");
}

// The name is looked up in the instance's own set. An unknown one prints a warning, still returns
// 1 and keeps the current model, so a wrong name in a script does not stop the program.
TEST_F(ModelCache, SetModelMessageSwitchesWithinTheSetOrWarns) {
    RigBuilder rig;
    rig.mesh("body");
    build(rig);
    eRef<eModel> other(new eModel);
    RigBuilder otherRig;
    otherRig.mesh("pony");
    other->loadFromRoot(eString("pony"), otherRig.root(), {});
    // Added after the instance was made, so the cache was sized without it. It fits because pony,
    // like horse, has only the pivot as xform.
    theModelSets[0]->models.push(other);
    eStringMsg unknown(eString("setModel"), eString("donkey"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(eModelProxy::meta(proxy, &unknown), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("WARNING: model donkey not found."),
              std::string::npos);
    EXPECT_EQ(cache->model(), model.get());
    eStringMsg pony(eString("setModel"), eString("pony"));
    eModelProxy::meta(proxy, &pony);
    EXPECT_EQ(cache->model(), other.get());
}

using ModelLinks = Instance;

// The local position is the hand within the model, (0,0,10) + (1,0,0), without the actor's place;
// the world given to updateFrame adds 100 to x. The link keeps a slot and not an xform index, so
// it needs no change when the model is switched.
TEST_F(ModelLinks, LinkFollowsItsXformWithoutTheRootAndSwitchesWithTheModel) {
    RigBuilder rig;
    eTransform* spine = rig.xform("spine", nullptr, ePoint3(0, 0, 10));
    rig.mesh("hand", rig.xform("hand", spine, ePoint3(1, 0, 0)));
    build(rig);
    int slot = cache->registerVirtualXform(eString("hand"), actor);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(cache->registerVirtualXform(eString("hand"), actor), slot) << "one slot per name";
    EXPECT_EQ(cache->registerVirtualXform(eString("spine"), actor), 1);

    eRef<eModelLink> link(new eModelLink);
    link->setTarget(cache, slot);
    eSRP world(1.0f, eQuat::identity(), ePoint3(100, 0, 0));
    link->updateFrame(nullptr, 1.0f, 0.0f, &world, true);
    EXPECT_EQ(link->getLocalSRP().position, ePoint3(1, 0, 10));
    EXPECT_EQ(link->getWorldSRP().position, ePoint3(101, 0, 10));

    // Another model of the set with the hand elsewhere: the slot follows the same name.
    RigBuilder otherRig;
    otherRig.mesh("hand", otherRig.xform("hand", nullptr, ePoint3(0, 3, 0)));
    eRef<eModel> other(new eModel);
    other->loadFromRoot(eString("pony"), otherRig.root(), {});
    // Registration could not reach this model, which is not in the set, so its table is filled by
    // hand. Slot 0 leads to xform 1 here and to xform 2 in horse.
    other->virtualSlots[slot] = std::uint8_t(other->getXformIndex(eString("hand")));
    cache->setModel(other);
    link->updateFrame(nullptr, 1.0f, 0.0f, &world, true);
    EXPECT_EQ(link->getLocalSRP().position, ePoint3(0, 3, 0));
}

// A link from the type's factory has no cache to follow. Updating and drawing must then do
// nothing, so the world position stays at the origin and does not take the given (4,0,0).
TEST_F(ModelLinks, FactoryBuiltLinkIsEmpty) {
    eRef<eModelLink> link(static_cast<eModelLink*>(eModelLink::typeInfo.create()));
    eSRP world(1.0f, eQuat::identity(), ePoint3(4, 0, 0));
    link->updateFrame(nullptr, 1.0f, 0.0f, &world, true);
    link->drawNode(draw);
    EXPECT_EQ(draw.callCount(), 0);
    EXPECT_EQ(link->getWorldSRP().position, ePoint3(0, 0, 0));
}

// The lazy link takes its place in drawNode, from the matrices posed for the current frame and
// view. The instance has to be drawn before it; otherwise the link draws nothing instead of using
// an outdated pose.
TEST_F(ModelLinks, LazyLinkDrawsOnlyWithACurrentPose) {
    RigBuilder rig;
    rig.mesh("hand", rig.xform("hand", nullptr, ePoint3(2, 0, 0)));
    build(rig);
    proxy->restoreInitialState(nullptr);
    eRef<eModelLink> link(new eModelLink);
    link->setTarget(cache, cache->registerVirtualXform(eString("hand"), actor));
    link->setLazy(true);
    EXPECT_FLOAT_EQ(link->getLocalSRP().scale, 10.0f);
    draw.drawPassMask = OPAQUE;
    link->drawNode(draw);
    EXPECT_EQ(draw.callCount(), 0) << "the instance was not drawn in this view";
    drawPass(OPAQUE);
    draw.clear();
    link->drawNode(draw);
    EXPECT_NE(draw.text().find("load p=(2,0,0) s=1"), std::string::npos) << draw.text();
}

// An actor made without a model set has no cache, so begin must stop with a message that names the
// script property to add.
TEST_F(ModelLinks, LinkGadgetNeedsAModelCache) {
    eRef<Actor> bare(new Actor);
    eRef<eModelLinkCtor> gadget(new eModelLinkCtor);
    gadget->source = eString("hand");
    std::string message = fatalMessage([&] { gadget->begin(bare, nullptr); });
    EXPECT_NE(message.find("no eModelCache. use <prop misc.models> to create it."), std::string::npos)
        << message;
}

// begin appends the link behind the proxy, so it is the last child. It gets slot 0 because hand is
// the first name registered, and target becomes its node name.
TEST_F(ModelLinks, LinkGadgetAttachesANamedLinkOnTheSourceSlot) {
    RigBuilder rig;
    rig.mesh("hand", rig.xform("hand"));
    build(rig);
    eRef<eModelLinkCtor> gadget(new eModelLinkCtor);
    gadget->source = eString("hand");
    gadget->target = eString("sword_mount");
    gadget->lazyUpdate = true;
    gadget->begin(actor, nullptr);
    eNode* last = actor->child(actor->childCount() - 1);
    ASSERT_TRUE(last->isKindOf(&eModelLink::typeInfo));
    EXPECT_STREQ(last->getName().c_str(), "sword_mount");
    EXPECT_TRUE(static_cast<eModelLink*>(last)->isLazy());
    EXPECT_EQ(static_cast<eModelLink*>(last)->slot(), 0);
    gadget->end(actor, nullptr);
}

} // namespace
