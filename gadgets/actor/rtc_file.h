// eRtcFile: the script gadget that plays one real-time cutscene, declared with its name
// ("rtcName"). Begin loads the header "voices\<language>\<name>.esrtch" and builds the cutscene's
// camera ("RTC_Camera:<name>") and its target, added to the current scene; the first restart
// binds the cutscene's actor names to nodes of the level; "play" puts cutscene controllers on
// their nodes and starts the stream "voices\<language>\<name>.esrtcd" on the music driver,
// "stop" puts everything back as it was. Only one cutscene plays at a time. A bad header, a
// missing camera rig or a second cutscene while one plays are fatal; actors that cannot be found
// are continuable errors and stay still. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "gadgets/actor/rtc_header.h"
#include "gadgets/actor/rtc_playback.h"
#include "gadgets/actor/rtc_timeline.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <memory>
#include <vector>

class eCamera;
class eNode;
class ePivot;
class eTransform;

// Finds the level node a cutscene actor name stands for; null when there is none. The default
// takes the pivot of the current scene named exactly so; the game installs the lookup through its
// actor customisation once that exists.
using eRtcActorLookup = ePivot* (*)(const char* cutsceneName, const char* actorName);
void setRtcActorLookup(eRtcActorLookup lookup) noexcept;

class eRtcFile : public Gadget, public eRtcPlayback, public ePreRestartCallback, public ePreUpdateCallback {
    E_CLASS(eRtcFile)

    static constexpr int MAX_ACTORS = eRtcHeader::MAX_ACTORS;

    eRtcFile();
    ~eRtcFile() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    // The first restart binds the actors.
    void restart() override;
    void onPreRestart() override;
    void onPreUpdate() override;

    void play();
    void stop();
    bool isPlaying() { return playing; }
    bool isEnding() { return ending; }
    bool isStarting() { return starting; }
    float getRemainingTime() { return remainingTime(); }

    // The timeline view of the clock, the ring and the stream, drawn over the frame ("-debugrtc").
    void drawTimeline();
    eTimelineState timelineState() const;

    eCamera* camera() const noexcept;
    eTransform* cameraTarget() const noexcept;
    ePivot* boundActor(int entry) const noexcept { return _saved[entry].actor; }
    bool isBound() const noexcept { return _bound; }

    static int meta(eObject* object, eMsg* msg);
    // The cutscene playing now, "" for none.
    static const eString& playingName() noexcept;
    // The gadget playing now, null for none: what shows the cutscene's clock reads it.
    static eRtcFile* playingNow() noexcept;

    eString rtcName = "<unspecified prop.rtcName>";

private:
    struct SavedActor {
        ePivot* actor = nullptr;
        eSRP localSRP = eSRP::identity();
        bool relative = false;
        bool combine = false;
        bool enabled = true;
        float degradation = 0.0f;
        float fade = 1.0f;
    };

    // Draws the timeline after each frame while a cutscene plays with "-debugrtc", until the movie
    // gadget that shows it with the subtitles exists.
    class TimelineDrawer : public ePostDrawCallback {
    public:
        explicit TimelineDrawer(eRtcFile* owner) : _owner(owner) {}
        void onPostDraw(eDrawContext*) override { _owner->drawTimeline(); }

    private:
        eRtcFile* _owner;
    };

    // Nodes of the driven actors by kind (transforms, groups, meshes, splines, others): all of
    // them and those without an object in the cutscene.
    struct NodeCounts {
        int all[5] = {};
        int missing[5] = {};
    };

    void bindActors();
    void attachNode(eNode* node, const eRtcObjectEntry* object);
    void driveActor(int entry, NodeCounts& counts);
    void releaseActor(int entry);
    const eRtcObjectEntry* objectNamed(int entry, const char* name) const;

    std::vector<std::uint8_t> _headerBytes;
    std::unique_ptr<eRtcHeader> _header;
    eString _headerPath;
    eString _streamPath;
    bool _bound = false;
    bool _closing = false;
    bool _callbacksAdded = false;
    eRef<eRefCounter> _camera;
    eRef<eRefCounter> _cameraTarget;
    SavedActor _saved[MAX_ACTORS];
    int _musicToResume = -1;
    TimelineDrawer _timelineDrawer{this};
    bool _timelineShown = false;
};
