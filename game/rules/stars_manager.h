// The stars minigame: eStarsManager, in the level script's actor, lays a row of collectable
// star actors along a named spline, keeps a window of them visible (fading the next ones in),
// can make them be taken in order, and tells its actor "perfect" or "notPerfect" then
// "allCollected" at the end, with "faster"/"slower" hints on the way. Each star actor carries an
// eStarsManagerStatus through which its script judges the hero's speed. The manager holds its
// stars and their group; a spline that is missing at begin, or a star without a status, is
// fatal. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eBezierSplineNode;
class eGroup;
class eNode;

class eStarsManagerStatus : public Gadget {
    E_CLASS(eStarsManagerStatus)

    eStarsManagerStatus();

    void update(eAnimate* animation) override;
    void restart() override;

    // One update with a frame step of n frames.
    void advance(float n);

    // Script interface.
    bool canBeEaten() { return _canBeEaten; }
    void setCorrectSpeed(bool correct) { _correctSpeed = correct; }
    bool isFirstStar() { return _firstStar; }
    void setFirstStar(bool first) { _firstStar = first; }
    void setSpeedDiff(int difference) { _speedDiff = float(difference); }

    static int meta(eObject* object, eMsg* msg);

    // "scale": the star's size, applied when the row is laid out.
    float scale = 1.0f;

private:
    friend class eStarsManager;

    bool _eaten = false;
    bool _firstStar = false;
    bool _canBeEaten = false;
    bool _fading = false;
    float _fadeTime = 0.0f;
    float _speedDiff = 0.0f;
    bool _correctSpeed = false;
};

class eStarsManager : public Gadget {
    E_CLASS(eStarsManager)

    // Builds one star actor from its script path; the program's own loads it through the
    // resource cache. Tests put in one that builds actors in memory.
    using StarMaker = eRef<eNode> (*)(const char* path);
    static void setStarMaker(StarMaker maker);

    eStarsManager();
    ~eStarsManager() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // Script interface.
    void activate();
    void deactivate();
    void eatStar(int index);
    int getNumCorrectStars() { return _correct; }
    int getNumIncorrectStars() { return _incorrect; }
    void sendMessageToAll(eString name);

    int currentStar() const noexcept { return _currentStar; }
    int nextExpectedStar() const noexcept { return _nextExpected; }
    eGroup* group() const noexcept { return _group.get(); }
    int starCount() const noexcept { return _stars.count(); }
    eNode* star(int index) const noexcept { return _stars[index].get(); }
    eStarsManagerStatus* starStatus(int index) const noexcept { return _statuses[index]; }

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    eString splineName;
    eString actorName;
    int numStars = 10;
    int maxStarsVisible = 10;
    float blendTime = 30.0f;
    bool constrainOrder = true;
    float collectDistance = 100.0f;
    bool autoEat = true;

private:
    void disableGroup();
    // Takes a star out of the run without counting it.
    void takeOut(int index);
    void eat(int index);
    void fade();

    eBezierSplineNode* _spline = nullptr;
    float _splineLength = 0.0f;
    eRef<eGroup> _group;
    eArray<eRef<eNode>> _stars;
    eArray<eStarsManagerStatus*> _statuses;
    int _currentStar = 0;
    int _nextExpected = 0;
    int _correct = 0;
    int _incorrect = 0;
};
