#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/model/model.h"
#include "engine/model/model_cache.h"
#include "engine/model/model_set.h"
#include "engine/model/tests/model_test_support.h"
#include "engine/scene/nodes/recording_draw.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/gadgets/anim.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"

#include <string>
#include <vector>

namespace {

// Track k of a model moves the spine to scale id (so a child names the track it was made for).
eSRPCtrl* scaleCtrl(float id) {
    return new eSRPCombineCtrl(new eFloatLeafCtrl(id), nullptr, nullptr);
}

struct Track {
    const char* name;
    float id;
};

// A model with those tracks: "spine" and "neck" share one SRP multi-controller whose child k has
// the scale of track k's id, and the mesh on the neck fades by a multi-controller of the ids.
eRef<eModel> modelWith(const char* name, const std::vector<Track>& tracks) {
    RigBuilder rig;
    eRef<eSRPMultiCtrl> pose(new eSRPMultiCtrl);
    eRef<eFloatMultiCtrl> fade(new eFloatMultiCtrl);
    for (const Track& track : tracks) {
        rig.root()->animation()->addTrack(new eTrack(eString(track.name), 0.0f, 30.0f, LOOP_REPEAT));
        pose->addChild(scaleCtrl(track.id));
        fade->addChild(new eFloatLeafCtrl(track.id));
    }
    eTransform* spine = rig.xform("spine");
    eTransform* neck = rig.xform("neck", spine);
    spine->setSRPCtrl(pose);
    neck->setSRPCtrl(pose);
    rig.mesh("body", spine);
    rig.mesh("head", neck)->setVisCtrl(fade);
    eRef<eModel> model(new eModel);
    model->loadFromRoot(eString(name), rig.root(), {});
    return model;
}

std::vector<std::string> trackNames(const eModel& model) {
    std::vector<std::string> names;
    for (const eRef<eTrack>& track : model.anims)
        names.emplace_back(track->name().c_str());
    return names;
}

std::vector<float> poseIds(const eModel& model, int xform) {
    auto* multi = static_cast<eSRPMultiCtrl*>(model.xforms[xform].srpCtrl.get());
    std::vector<float> ids;
    for (int i = 0; i < multi->childCount(); ++i)
        ids.push_back(multi->child(i)->evaluate(0.0f).scale);
    return ids;
}

std::vector<float> fadeIds(const eModel& model) {
    auto* multi =
        static_cast<eFloatMultiCtrl*>(model.meshes[model.findMesh(eString("head"))].alphaCtrl.get());
    std::vector<float> ids;
    for (int i = 0; i < multi->childCount(); ++i)
        ids.push_back(multi->child(i)->evaluate(0.0f));
    return ids;
}

using ModelTracks = ModelTest;

TEST_F(ModelTracks, ASecondModelTakesTheFirstModelsTrackNumbering) {
    eRef<eModel> reference = modelWith("first", {{"walk", 1}, {"trot", 2}, {"jump", 3}});
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        std::vector<std::string> names;
        std::vector<float> ids;
    } cases[] = {
        {"reversed", {{"jump", 3}, {"trot", 2}, {"walk", 1}}, {"walk", "trot", "jump"}, {1, 2, 3}},
        {"one missing", {{"jump", 3}, {"walk", 1}}, {"walk", "", "jump"}, {1, 3, 3}},
        {"one the first lacks",
         {{"walk", 1}, {"gallop", 9}, {"trot", 2}, {"jump", 3}},
         {"walk", "trot", "jump"},
         {1, 2, 3}},
        {"a name continued with '-' is found first, letter case counts",
         {{"walk-01", 8}, {"walk", 1}, {"Trot", 7}, {"jump", 3}},
         {"walk", "", "jump"},
         {8, 8, 3}},
        {"a longer name without '-' does not continue it",
         {{"walker", 8}, {"walk", 1}, {"trot_2", 7}, {"jump", 3}},
         {"walk", "", "jump"},
         {1, 8, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eRef<eModel> model = modelWith("second", c.tracks);
        sortAnimsInModel(model, reference);
        EXPECT_EQ(trackNames(*model), c.names);
        // spine and neck share their controller: rearranged once, both see the same order.
        EXPECT_EQ(poseIds(*model, 1), c.ids);
        EXPECT_EQ(poseIds(*model, 2), c.ids);
        EXPECT_EQ(fadeIds(*model), c.ids);
        for (int i = 0; i < model->anims.count(); ++i) {
            eTrack* track = model->anims[i];
            if (c.names[std::size_t(i)].empty()) {
                EXPECT_EQ(track->rangeStart(), 0.0f);
                EXPECT_EQ(track->rangeEnd(), 0.0f);
                EXPECT_EQ(track->loopMode(), LOOP_QUARTZ);
            } else {
                EXPECT_EQ(track, reference->anims[i].get()) << "the first model's own track object";
            }
        }
    }
    EXPECT_EQ(trackNames(*reference), (std::vector<std::string>{"walk", "trot", "jump"}));
}

TEST_F(ModelTracks, MoreThan256TracksInTheFirstModelIsFatal) {
    eRef<eModel> reference(new eModel);
    reference->name = eString("herd");
    for (int i = 0; i < 256; ++i)
        reference->anims.pushRef(new eTrack(eString("t"), 0.0f, 1.0f, LOOP_SINGLE));
    eRef<eModel> model = modelWith("second", {{"t", 1}});
    sortAnimsInModel(model, reference);
    EXPECT_EQ(model->anims.count(), 256);
    reference->anims.pushRef(new eTrack(eString("t"), 0.0f, 1.0f, LOOP_SINGLE));
    EXPECT_EQ(fatalMessage([&] { sortAnimsInModel(model, reference); }),
              "sortAnimsInModel: using herd: 257 is too many tracks (max 256)");
}

// Through the set: the models read after the first follow its numbering; the first stays as read.
TEST_F(ModelTracks, TheSetSortsEveryModelAfterTheFirst) {
    MediaFolder folder;
    auto write = [&](const char* name, std::vector<const char*> tracks) {
        RigBuilder rig;
        for (const char* track : tracks)
            rig.root()->animation()->addTrack(new eTrack(eString(track), 0.0f, 30.0f, LOOP_REPEAT));
        rig.mesh("body", rig.xform("spine"));
        folder.put(std::string(name) + "/_build/_output.ar", sceneArchiveBytes(rig.take()));
    };
    write("a", {"trot", "walk"});
    write("b", {"walk", "trot"});
    eRef<Actor> actor(instantiateModels(eString("b a"), eString("Rider.def"), {}));
    eModelSet* set = theModelSets[0];
    EXPECT_EQ(trackNames(*set->models[0]), (std::vector<std::string>{"walk", "trot"}));
    EXPECT_EQ(trackNames(*set->models[1]), (std::vector<std::string>{"walk", "trot"}));
}

// An Anim on an actor of a set checks each state's track in every model of the set: a model whose
// track at that index is missing or named otherwise is reported, and the index stands.
TEST_F(ModelTracks, AnimReportsTheModelsOfTheSetThatLackAStatesTrack) {
    MediaFolder folder;
    auto write = [&](const char* name, std::vector<const char*> tracks) {
        RigBuilder rig;
        for (const char* track : tracks)
            rig.root()->animation()->addTrack(new eTrack(eString(track), 0.0f, 30.0f, LOOP_REPEAT));
        rig.mesh("body", rig.xform("spine"));
        folder.put(std::string(name) + "/_build/_output.ar", sceneArchiveBytes(rig.take()));
    };
    write("a", {"walk", "trot", "jump"});
    write("b", {"walk", "jump"});
    write("c", {"walk", "trot"});
    eRef<Actor> actor(instantiateModels(eString("a b c"), eString("Rider.def"), {}));
    eRef<Script> script(new Script(eString("Rider")));
    script->setPropertyText(eString("models"), eString("a b c"));
    std::vector<eRef<State>> states;
    for (const char* animation : {"walk", "trot", "jump"}) {
        eRef<State> state(new State(eString(animation)));
        script->addState(state);
        script->addSubState(state);
        state->setAnimClause(eString(animation), 0, 0);
        states.push_back(state);
    }
    actor->setScript(script);
    eRef<Anim> anim(new Anim);
    const std::string errors = stderrOf([&] { anim->begin(actor, nullptr); });
    EXPECT_EQ(errors.find("Model 'a'"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("'walk'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Model 'b': Animation: 'trot' not present at position 1."), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("Model 'c': Animation: 'jump' not present at position 2."), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("Model 'b': Animation: 'jump'"), std::string::npos) << errors;
    EXPECT_EQ(states[1]->animIndex, 1);
    EXPECT_EQ(states[2]->animIndex, 2);
    actor->setScript(nullptr);
}

} // namespace

#if defined(SAMPLE_MEDIA_FOLDER)

namespace {

// The sample "swing" holds two tracks: "swing" turns the middle bone 35 degrees about y at frame 15
// (the end bone 40), "sway" turns it 75 and bends the tip 30 while the end bone keeps its curve.
// Played together, each bone turns by the weighted share of the two.
TEST_F(ModelTracks, TheSwingModelPosesABlendOfItsTwoTracks) {
    ScopedCommonPaths media(SAMPLE_MEDIA_FOLDER, SAMPLE_MEDIA_FOLDER);
    eRef<Actor> actor(instantiateModels(eString("swing"), eString("Swinger.def"), {}));
    eModelCache* cache = actor->modelCache();
    cache->reset(); // the default meshes and their bones take part only after the first restart
    const eModel& model = *cache->model();
    ASSERT_EQ(trackNames(model), (std::vector<std::string>{"swing", "sway"}));
    const int mid = model.getXformIndex(eString("mid_bone"));
    const int end = model.getXformIndex(eString("end_bone"));
    const int tip = model.getXformIndex(eString("tip_bone"));

    // A bone's reach of 100 along x, turned about y by the given degrees.
    auto reach = [](float degrees) {
        eSRP turn(1.0f, eQuat::fromAxisAngle(ePoint3(0, 1, 0), degrees * 3.14159265f / 180.0f),
                  ePoint3(0, 0, 0));
        return turn.transformPoint(ePoint3(100, 0, 0));
    };
    struct Case {
        float blended; // of 10 blend frames
        float midTurn, tipTurn;
    } cases[] = {{0.0f, 35, 0}, {5.0f, 55, 15}, {10.0f, 75, 30}};
    eAnimate& animation = *actor->animation();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blended);
        animation.play(0, 0.0f, 15.0f, 0.0f);
        animation.play(1, 10.0f, 15.0f, 15.0f - c.blended);
        eRecordingDraw draw;
        draw.pushMatrix();
        cache->evaluatePose(draw);
        draw.popMatrix();
        const ePoint3 midOrigin(-50, 0, 120); // the rig's place and the middle bone's offset
        const ePoint3 endOrigin = midOrigin + reach(c.midTurn);
        const ePoint3 tipOrigin = endOrigin + reach(c.midTurn + 40);
        EXPECT_TRUE(cache->matrix(mid).transformPoint(ePoint3(0, 0, 0)).equals(midOrigin, 0.05f));
        EXPECT_TRUE(cache->matrix(end).transformPoint(ePoint3(0, 0, 0)).equals(endOrigin, 0.05f));
        EXPECT_TRUE(cache->matrix(tip).transformPoint(ePoint3(0, 0, 0)).equals(tipOrigin, 0.05f));
        const ePoint3 beyondTip = cache->matrix(tip).transformPoint(ePoint3(100, 0, 0));
        EXPECT_TRUE(beyondTip.equals(tipOrigin + reach(c.midTurn + 40 + c.tipTurn), 0.05f))
            << beyondTip.x << " " << beyondTip.z;
    }
}

} // namespace
#endif
