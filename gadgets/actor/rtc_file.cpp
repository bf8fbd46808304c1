/*
 * Plays a recorded cutscene on the actors of the running scene. begin loads the header and makes a
 * camera with its target, restart binds the header's actor entries to scene actors, and play puts
 * the cutscene's controllers on the nodes and starts the stream through the music driver. From
 * then on the application's pre-update callback advances the time, until stop takes the
 * controllers off and brings back the actors' saved state and the music. The name and pointer of
 * the playing cutscene are global, and play refuses to start while another one holds them.
 */
#include "gadgets/actor/rtc_file.h"

#include "data/lang.h"

#include "engine/app/main_loop.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/path_cam_ctrl.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/actor/rapid_camera_change.h"
#include "gadgets/actor/rtc_ctrl.h"
#include "io/file_not_found_exception.h"
#include "io/file_system.h"
#include "lang/registration.h"
#include "platform/memory.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <strings.h>

E_TABLE_CLASS_RECORD(eRtcFile, Gadget, eCreate<eRtcFile>, eRtcFile::meta);

namespace {

// Set together by play and cleared together by stop; an empty name means that no cutscene is
// playing.
eString thePlayingName;
eRtcFile* thePlaying = nullptr;

// The default lookup ignores the cutscene's name and takes a pivot of the actor's name from the
// current scene, or null without a scene.
ePivot* findPivotInScene(const char*, const char* actorName) {
    eScene* scene = eScene::current();
    return scene ? static_cast<ePivot*>(findNodeByNameAndType(scene, eString(actorName), &ePivot::typeInfo))
                 : nullptr;
}

eRtcActorLookup theActorLookup = findPivotInScene;

constexpr std::uint32_t RELATIVE_FLAG = eNode::CTRL_RELATIVE;
constexpr std::uint32_t COMBINE_FLAG = eNode::CTRL_COMBINE;

// Every node below root, depth first, root excluded.
void forEachBelow(eNode* root, const std::function<void(eNode*)>& visit) {
    auto* group = root->isKindOf(&eGroup::typeInfo) ? static_cast<eGroup*>(root) : nullptr;
    if (!group)
        return;
    // A parent is visited before its children, so driveActor has already posed and updated it when
    // a child's world transform is worked out.
    for (int i = 0; i < group->childCount(); ++i) {
        eNode* child = group->child(i);
        visit(child);
        forEachBelow(child, visit);
    }
}

// The kind a node is counted as: transform, group, mesh, spline or other.
int nodeKind(eNode* node) {
    // The order decides where a node that passes several tests is counted: a mesh that is also a
    // transform counts as a mesh.
    if (node->isKindOf(&eBezierSplineNode::typeInfo))
        return 3;
    if (node->isKindOf(&eTriMesh::typeInfo))
        return 2;
    if (node->isKindOf(&eTransform::typeInfo))
        return 0;
    if (node->isKindOf(&eGroup::typeInfo))
        return 1;
    return 4;
}

eSRP restSRP(const eRtcObjectEntry* object) {
    return eSRP(object->restScale, object->restRotation.unpack(),
                ePoint3(object->restPosition[0], object->restPosition[1], object->restPosition[2]));
}

} // namespace

void setRtcActorLookup(eRtcActorLookup lookup) noexcept {
    // Null brings back the scene lookup, so theActorLookup can be called without a check.
    theActorLookup = lookup ? lookup : findPivotInScene;
}

const eString& eRtcFile::playingName() noexcept {
    return thePlayingName;
}

eRtcFile* eRtcFile::playingNow() noexcept {
    return thePlaying;
}

eRtcFile::eRtcFile() = default;

eRtcFile::~eRtcFile() {
    // Covers a gadget destroyed without end: the application was given pointers to this object and
    // to its timeline drawer, and must not call them afterwards.
    if (_callbacksAdded && theApplication) {
        theApplication->removePreRestartCallback(this);
        theApplication->removePreUpdateCallback(this);
    }
    if (_timelineShown && theApplication)
        theApplication->removePostDrawCallback(&_timelineDrawer);
}

eCamera* eRtcFile::camera() const noexcept {
    return static_cast<eCamera*>(_camera.get());
}

eTransform* eRtcFile::cameraTarget() const noexcept {
    return static_cast<eTransform*>(_cameraTarget.get());
}

Actor* eRtcFile::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The voice language is read here once, so a change of language takes effect at the next
    // begin. With language "en" and rtcName "intro" the header path is voices\en\intro.esrtch.
    const eString& language = theLang.voiceLangID;
    _headerPath = eString("voices\\") + language + "\\" + rtcName + ".esrtch";
    _streamPath = eString("voices\\") + language + "\\" + rtcName + ".esrtcd";
    int size = 0;
    std::uint8_t* bytes = nullptr;
    try {
        bytes = loadFile(_headerPath.c_str(), &size, 0);
    } catch (const eFileNotFoundException&) {
        errorf("%s: the cutscene header cannot be found.", _headerPath.c_str());
    }
    // The header is built on this copy, because the loaded buffer is freed at once. The copy has
    // to stay unchanged as long as the header is in use; end drops the header first and the bytes
    // after it.
    _headerBytes.assign(bytes, bytes + size);
    eFS::freeBuffer(bytes);
    _header = std::make_unique<eRtcHeader>(_headerBytes.data(), size, _headerPath.c_str());
    setHeader(_header.get(), _streamPath.c_str());

    auto* camera = new eCamera(eString("RTC_Camera:") + rtcName);
    _camera = camera;
    camera->setCameraCtrl(new ePathCamCtrl(camera));
    camera->setLookAtHero(false);
    camera->setNearFar(4.0f, 600.0f);
    camera->setConstrainFovX();
    auto* target = new eTransform(eString("RTC_Camera:") + rtcName + ".Target");
    _cameraTarget = target;
    camera->setCameraTarget(target);
    if (eScene* scene = eScene::current()) {
        scene->attachChild(camera);
        scene->attachChild(target);
    }
    // The hook captures nothing and reads the global name, so it does not depend on this gadget
    // staying alive. It returns an empty string while nothing plays.
    setCutsceneNameHook([]() { return thePlayingName.c_str(); });
    if (theApplication) {
        theApplication->addPreRestartCallback(this);
        theApplication->addPreUpdateCallback(this);
        // Remembers that the callbacks were really added, so end and the destructor remove them
        // only in that case.
        _callbacksAdded = true;
    }
    // Tells the file layer of the stream read later; the hook does nothing on this platform.
    eFS::declareFileUse((eString("?externalFile: ") + _streamPath).c_str(), 1);
    return result;
}

void eRtcFile::end(Actor* owner, State* state) {
    // Makes stop leave the actors and the game camera alone, while -1 replaces the music track it
    // would otherwise resume.
    _closing = true;
    _musicToResume = -1;
    stop();
    // The player lets go of the header and the rig entries before the header they belong to is
    // destroyed.
    setHeader(nullptr, "");
    setCameraRig(nullptr, nullptr);
    _header.reset();
    _headerBytes.clear();
    if (_callbacksAdded && theApplication) {
        theApplication->removePreRestartCallback(this);
        theApplication->removePreUpdateCallback(this);
    }
    _callbacksAdded = false;
    Gadget::end(owner, state);
}

void eRtcFile::restart() {
    Gadget::restart();
    // Binding happens once, and later restarts keep the actors found then. play binds by itself if
    // no restart came first.
    if (!_bound && _header)
        bindActors();
}

void eRtcFile::onPreRestart() {
    // Drops the noted track, so a restart does not bring back the music from before the cutscene.
    _musicToResume = -1;
    stop();
}

void eRtcFile::onPreUpdate() {
    eScene* scene = eScene::current();
    // Without a scene the time does not move.
    advance(scene ? scene->animation()->frameStep() : 0.0f);
}

// Searches only the objects of one actor entry, with an exact, case-sensitive comparison, and
// returns the first match or null. The pointer refers to the header's own entry, so it must not be
// kept beyond the header.
const eRtcObjectEntry* eRtcFile::objectNamed(int entry, const char* name) const {
    const eRtcActorEntry actor = _header->actor(entry);
    for (int i = actor.firstObject; i < actor.firstObject + actor.objectCount; ++i)
        if (std::strcmp(_header->objectName(i), name) == 0)
            return &_header->object(i);
    return nullptr;
}

// Sorts the header's actor entries into three kinds. An empty name gets no actor, the name "RTC_"
// in upper or lower case holds the camera rig, and other names go through the actor lookup. The
// camera and its target are required, while a missing actor is reported and its slot left null.
void eRtcFile::bindActors() {
    const char* name = rtcName.c_str();
    const eRtcObjectEntry* rigCamera = nullptr;
    const eRtcObjectEntry* rigTarget = nullptr;
    for (int i = 0; i < _header->actorCount(); ++i) {
        const char* actorName = _header->actorName(i);
        if (isRtcDebug())
            std::printf(i == 0 ? "INFO: %30s:    %-4s - " : "      %30s     %-4s - ", i == 0 ? name : "",
                        actorName);
        // Cleared first, so entries without an actor hold null, which play and stop use to skip
        // them.
        _saved[i] = SavedActor{};
        if (actorName[0] == '\0') {
            if (isRtcDebug())
                std::printf("<default>\n");
        } else if (strcasecmp(actorName, "RTC_") != 0) {
            ePivot* actor = theActorLookup(name, actorName);
            if (!actor)
                continuableErrorf(
                    "%s: Rtc Extra Actor with prefix '%s' not found / Customization Actor with prefix "
                    "'%s' not defined in any customization bank.",
                    name, actorName, actorName);
            else if (isRtcDebug())
                std::printf("'%s' extra rtc actor\n", actor->getName().c_str());
            _saved[i].actor = actor;
        } else {
            const eRtcActorEntry rig = _header->actor(i);
            // Takes the first object whose name begins with "Camera". Its target must be in the
            // same entry under the full name plus a suffix: "Camera01" needs "Camera01.Target".
            for (int o = rig.firstObject; o < rig.firstObject + rig.objectCount && !rigCamera; ++o)
                if (std::strncmp(_header->objectName(o), "Camera", 6) == 0)
                    rigCamera = &_header->object(o);
            if (rigCamera) {
                const char* cameraName = _header->objectName(_header->objectIndex(rigCamera));
                const eString targetName = eString(cameraName) + ".Target";
                if (targetName.length() >= 1024)
                    errorf("concat2: Buffer overrun. '%s'+'%s'", cameraName, ".Target");
                rigTarget = objectNamed(i, targetName.c_str());
                if (!rigTarget)
                    errorf("Target '%s' not found.", targetName.c_str());
                if (isRtcDebug())
                    std::printf("'%s'\n", cameraName);
            } else if (isRtcDebug()) {
                std::printf("<'RTC_Camera*' not found>.\n");
            }
        }
    }
    if (!rigCamera)
        errorf("Camera 'RTC_Camera*' not found.");
    setCameraRig(rigCamera, rigTarget);
    _bound = true;
}

// The cast is unchecked, so callers must pass a transform. The new controller holds on to the one
// it displaces, which is how releaseActor can put it back.
void eRtcFile::attachNode(eNode* node, const eRtcObjectEntry* object) {
    auto* transform = static_cast<eTransform*>(node);
    transform->setSRPCtrl(new eRtcSRPCtrl(object, this, transform->getSRPCtrl()));
    transform->setSRP(restSRP(object));
    transform->updateWorldSRP();
}

void eRtcFile::play() {
    // Stopping also clears thePlayingName, so playing the same cutscene again passes the check
    // below. Otherwise the current track is noted now, because the cutscene's stream takes over
    // the music driver later.
    if (playing)
        stop();
    else
        _musicToResume = theMusicDriver().current();
    std::printf("INFO: eRtcFile::play(): %s\n", rtcName.c_str());
    if (!thePlayingName.isEmpty())
        errorf("Can't play rtc '%s',\nbecause system is already\nplaying rtc '%s'.", rtcName.c_str(),
               thePlayingName.c_str());
    if (!_header)
        errorf("%s: the cutscene was not begun.", rtcName.c_str());
    if (!_bound)
        bindActors();
    thePlayingName = rtcName;
    thePlaying = this;
    // The lock is held under the cutscene's name until stop releases it under the same name, so
    // rtcName must not change while playing.
    tempArea_topLock(rtcName.c_str());
    // The ring holds RING_FRAMES records for the streamed frames. A size of zero still asks for
    // one byte.
    const int ringSize = frameRecordSize * RING_FRAMES;
    start(static_cast<std::uint8_t*>(tempArea_topAlloc(ringSize > 0 ? ringSize : 1)));
    std::printf("INFO: %.2f kB topAlloc'ed tempArea memory used.\n", double(ringSize) / 1024.0);

    eCamera* cam = camera();
    // The rig belongs to this gadget and its controllers are simply removed by stop, so no
    // displaced ones are recorded. The camera object's recorded value drives the field of view,
    // the target object's value the camera parameter.
    cam->setFovCtrl(new eRtcVisCtrl(cameraObject, this, nullptr));
    cam->setParamCtrl(new eRtcVisCtrl(targetObject, this, nullptr));
    cam->setSRPCtrl(new eRtcSRPCtrl(cameraObject, this, nullptr));
    cameraTarget()->setSRPCtrl(new eRtcSRPCtrl(targetObject, this, nullptr));
    // A plain observer takes the camera's view once, at the cut below: the rig must already stand
    // where the cutscene opens, not where it was made.
    if (cameraObject) {
        cam->setSRP(restSRP(cameraObject));
        cam->updateWorldSRP();
    }
    if (targetObject) {
        cameraTarget()->setSRP(restSRP(targetObject));
        cameraTarget()->updateWorldSRP();
    }
    const auto setupStart = std::chrono::steady_clock::now();
    NodeCounts counts;
    // Entries without an actor and the rig entry are passed over; stop uses the same test, so it
    // releases exactly the actors driven here.
    for (int i = 0; i < _header->actorCount(); ++i)
        if (_saved[i].actor && strcasecmp(_header->actorName(i), "RTC_") != 0)
            driveActor(i, counts);
    if (isRtcDebug()) {
        const std::chrono::duration<double, std::milli> setup = std::chrono::steady_clock::now() - setupStart;
        std::printf("INFO: %.2f ms for controller setup\n", setup.count());
        std::printf("INFO: Missing elements: ");
        std::printf("%i/%i xforms, ", counts.missing[0], counts.all[0]);
        std::printf("%i/%i groups, ", counts.missing[1], counts.all[1]);
        std::printf("%i/%i meshes, ", counts.missing[2], counts.all[2]);
        std::printf("%i/%i splines, ", counts.missing[3], counts.all[3]);
        std::printf("%i/%i others.\n", counts.missing[4], counts.all[4]);
    }
    // The cut comes after the rig and the actors have been posed, so the first view already shows
    // the opening of the cutscene.
    sendMsg(cam, "cut_to_camera");
    if (isRtcDebug() && theApplication && !_timelineShown) {
        theApplication->addPostDrawCallback(&_timelineDrawer);
        _timelineShown = true;
    }
    // Playback lowers the limit to 4; stop sets it to 16.
    setMaxTimeScale(4.0f);
    // Comes last, since the stream is delivered to this object and the ring and bindings have to
    // be ready for it.
    theMusicDriver().playWithConsumer(_streamPath.c_str(), this);
}

void eRtcFile::driveActor(int entry, NodeCounts& counts) {
    SavedActor& saved = _saved[entry];
    ePivot* actor = saved.actor;
    // Sent before the state is saved, so what a script changes in answer to it becomes part of
    // what releaseActor restores.
    sendMsg(actor, "rtcStarted");
    saved.localSRP = actor->getLocalSRP();
    saved.relative = actor->hasFlags(RELATIVE_FLAG);
    saved.combine = actor->hasFlags(COMBINE_FLAG);
    saved.enabled = actor->isEnabled();
    saved.fade = actor->getAlpha();
    auto* scripted = actor->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(actor) : nullptr;
    saved.degradation = scripted ? scripted->getDegradationDist() : 0.0f;

    // The actor starts from the identity under its parent. If the entry has no "$mh" object it
    // stays there and only the nodes below it are driven.
    actor->setSRP(eSRP::identity());
    actor->setFlags(RELATIVE_FLAG, true);
    actor->setFlags(COMBINE_FLAG, false);
    if (scripted)
        scripted->setNoDegradation();
    actor->setAlpha(1.0f);
    actor->setEnabled(true);
    if (const eRtcObjectEntry* root = objectNamed(entry, "$mh"))
        attachNode(actor, root);
    forEachBelow(actor, [&](eNode* node) {
        // Nodes are matched to recorded objects by name alone, so two nodes of one name follow the
        // same object. A matched transform gets pose and visibility, another matched node only
        // visibility.
        const eRtcObjectEntry* object = objectNamed(entry, node->getName().c_str());
        const bool transform = node->isKindOf(&eTransform::typeInfo);
        const int kind = nodeKind(node);
        ++counts.all[kind];
        if (!object)
            ++counts.missing[kind];
        if (object) {
            if (transform)
                attachNode(node, object);
            node->setVisCtrl(new eRtcVisCtrl(object, this, node->getVisCtrl()));
            node->setAlpha(object->restValue);
        } else if (transform) {
            // A transform without a recorded object keeps its own controller, but its world
            // transform must follow the parents moved above it.
            static_cast<eTransform*>(node)->updateWorldSRP();
        }
    });
}

// Undoes driveActor. Only controllers of the cutscene's own types are replaced by the ones they
// displaced, so a controller put on a node by something else during playback stays.
void eRtcFile::releaseActor(int entry) {
    SavedActor& saved = _saved[entry];
    ePivot* actor = saved.actor;
    auto restore = [](eNode* node) {
        if (node->isKindOf(&eTransform::typeInfo)) {
            auto* transform = static_cast<eTransform*>(node);
            if (eCtrl<eSRP>* ctrl = transform->getSRPCtrl(); ctrl && ctrl->isKindOf(&eRtcSRPCtrl::typeInfo))
                transform->setSRPCtrl(static_cast<eRtcSRPCtrl*>(ctrl)->replaced());
        }
        if (eCtrl<float>* vis = node->getVisCtrl(); vis && vis->isKindOf(&eRtcVisCtrl::typeInfo))
            node->setVisCtrl(static_cast<eRtcVisCtrl*>(vis)->replaced());
    };
    restore(actor);
    forEachBelow(actor, restore);
    // Set after the cutscene's controllers are off, so that they no longer govern the pose being
    // restored.
    actor->setSRP(saved.localSRP);
    actor->setFlags(RELATIVE_FLAG, saved.relative);
    actor->setFlags(COMBINE_FLAG, saved.combine);
    if (actor->isKindOf(&Actor::typeInfo))
        static_cast<Actor*>(actor)->setDegradationDist(saved.degradation);
    actor->setAlpha(saved.fade);
    actor->setEnabled(saved.enabled);
    // Sent last, so a script that handles it finds the actor's saved state back in place and can
    // change it without being overwritten.
    sendMsg(actor, "rtcEnded");
}

void eRtcFile::stop() {
    // Lets play, end and onPreRestart call stop without harm when nothing is playing.
    if (!playing)
        return;
    std::printf("INFO: eRtcFile::stop(): %s\n", rtcName.c_str());
    eCamera* cam = camera();
    // These controllers point at this player, so the rig must not keep them past the end of
    // playback.
    cam->setFovCtrl(nullptr);
    cam->setParamCtrl(nullptr);
    cam->setSRPCtrl(nullptr);
    cameraTarget()->setSRPCtrl(nullptr);
    if (!_closing) {
        for (int i = 0; i < _header->actorCount(); ++i)
            if (_saved[i].actor && strcasecmp(_header->actorName(i), "RTC_") != 0)
                releaseActor(i);
        sendMsg(cam, "cut_to_game_camera");
    }
    thePlayingName = eString();
    thePlaying = nullptr;
    if (_timelineShown && theApplication)
        theApplication->removePostDrawCallback(&_timelineDrawer);
    _timelineShown = false;
    playing = starting = false;
    // The stream stops before its memory is unlocked, because the ring it fills lies in that
    // temporary area.
    theMusicDriver().stop();
    tempArea_topUnlock(rtcName.c_str());
    setMaxTimeScale(16.0f);
    // The driver is free for music again only now. The track is the one play noted, or -1 after
    // end or a level restart.
    theMusicDriver().play(_musicToResume);
    _musicToResume = -1;
    finish();
}

eTimelineState eRtcFile::timelineState() const {
    eTimelineState state;
    state.frameCount = _header ? _header->frameCount() : 0;
    state.time = time;
    state.nextFrameIndex = nextFrameIndex;
    const eMusicDriver::Position position = theMusicDriver().getPosition();
    // Positions are turned into frames at 30 a second: 2.5 becomes frame 75, on the same scale as
    // frameCount.
    state.playedFrame = position.taken * 30.0f;
    state.deliveredFrame = position.read * 30.0f;
    return state;
}

void eRtcFile::drawTimeline() {
    // The size is read on every draw, so the timeline follows a resized viewport.
    const int width = getViewportWidth();
    const int height = getViewportHeight();
    drawTimelineLines(timelineLines(timelineState(), width, height), width, height);
}

int eRtcFile::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    // Handled without using the object. Only "-debugrtc" is claimed with 1; other options return
    // -1. The flag it sets also turns on the log of the camera-cut test.
    if (name == "parseOption") {
        eString option;
        if (optionText(msg, option) && option == "-debugrtc") {
            setRtcDebug(true);
            return 1;
        }
        return -1;
    }
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumStringProp("rtcName", propertyOffset(&eRtcFile::rtcName), "<unspecified prop.rtcName>");
        enumNativeMethod<eRtcFile>(visitor, "play", &eRtcFile::play, ST_VOID, {});
        enumNativeMethod<eRtcFile>(visitor, "stop", &eRtcFile::stop, ST_VOID, {});
        enumNativeMethod<eRtcFile>(visitor, "isPlaying", &eRtcFile::isPlaying, ST_BOOL, {});
        enumNativeMethod<eRtcFile>(visitor, "isEnding", &eRtcFile::isEnding, ST_BOOL, {});
        enumNativeMethod<eRtcFile>(visitor, "isStarting", &eRtcFile::isStarting, ST_BOOL, {});
        enumNativeMethod<eRtcFile>(visitor, "getRemainingTime", &eRtcFile::getRemainingTime, ST_FLOAT, {});
        return -1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
