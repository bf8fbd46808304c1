// eFollowLeader: the movement gadget of the characters that go with a leader (as a rule the hero):
// companions walking in formation behind it, trackers sent to points or enemies. Each frame it picks
// a destination (a formation point, a goto target or an attack target), checks the straight way to
// it over the navigation meshes, steers around the actors that block followers, takes jump links
// and moves its actor on the mesh through a navigation locator, faster the farther it has to go.
// With moveUsingTrace it walks the real ground towards its locator instead. Leaders, trackers and
// targets are other actors: an actor that ends is dropped from every follower that holds it. Z is
// up and an actor faces its local (0, -1, 0). Main thread only.
#pragma once

#include "engine/navi/navi_locator.h"
#include "engine/navi/navi_queries.h"
#include "gadgets/ai/held_actor.h"
#include "lang/math/obstacle.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/math/rotation.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class eAnimate;
class eHistory;
class eNaviMesh;
class eTransform;

class eFollowLeader : public Gadget {
    E_CLASS(eFollowLeader)

    enum LinkKind : int { LINK_NONE = 0, LINK_JUMP = 1, LINK_OTHER = 2 };
    // The surface kinds the follower's probe reacts to.
    static constexpr std::int32_t KIND_WATER_SURFACE = 0x1000000A;
    static constexpr std::int32_t KIND_SLIDE = 0x40000004;
    static constexpr float NO_GAP = 3.37e38f;

    eFollowLeader();
    ~eFollowLeader() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // The leader to follow; its eHistory must exist (fatal otherwise).
    void setLeader(Actor* actor);
    Actor* leader() const noexcept { return _leader; }
    Actor* tracker() const noexcept { return _tracker; }

    // The speed for a distance to the destination.
    float speedFor(float distance) const;
    // The push away from the tracker and the leader (XY), as the movement step adds it.
    ePoint3 separationForce() const;
    // A jump link's landing is refused: too high for land or water, on the leader, or inside an
    // obstacle the follower is not leaving.
    bool jumpRefused(const ePoint3& takeOff, const ePoint3& landing) const;
    // The turn the follower faces along (x, y).
    static eRotation facingAlong(float x, float y);

    // Obstacles (follower_obstacles.cpp). A candidate obstacle seen by the search.
    struct Candidate {
        ePoint3 centre{0.0f, 0.0f, 0.0f};
        ePoint3 facing{0.0f, -1.0f, 0.0f};
        float radius = 0.0f;
        bool oriented = false;
    };
    // Folds a candidate into the obstacle met so far (radius 0: none yet); gap is the follower's
    // gap to the obstacle and candidateGap its gap to the candidate. r0 is the follower's radius.
    static void foldCandidate(eAIObstacle& obstacle, float& gap, const Candidate& c, float candidateGap,
                              float r0, const ePoint3& follower);
    // The follower's gap to a circle (0 inside).
    static float gapTo(const ePoint3& follower, const ePoint3& centre, float radius);
    // Fills the obstacle record from the actors touching the owner's box; may send "hitEnemy" and
    // "payAttention".
    void searchObstacles();
    void avoidObstacles(float dt);
    bool escapeSearch(bool& fromPartner, ePoint3& escape);

    // Trace movement (follower_trace.cpp).
    void moveUsingTraceStep(eAnimate* animation);
    // p moved onto the nearest ground by a vertical trace over the colliders of the owner's box.
    virtual ePoint3 groundHeight(const ePoint3& p) const;
    // The surface kinds above and below p, from the owner's eHistory (-1: none).
    struct Surfaces {
        std::int32_t upper = -1;
        std::int32_t lower = -1;
    };
    virtual Surfaces probeSurfaces(const ePoint3& p);
    // Where the trace movement jumps to, given the probes b (one radius ahead) and e (two radii),
    // D the distance to the destination; false when there is no jump point.
    bool traceJumpPoint(const ePoint3& pos, const ePoint3& b, const ePoint3& e, float D, float r,
                        ePoint3& out) const;

    // Multiplayer: the player index of a hero, -1 when the game is not a multiplayer one. Installed
    // by the game at start-up; unset means single player.
    using PlayerIndexOf = int (*)(Actor* hero);
    static void setMultiplayerTest(PlayerIndexOf test) noexcept;
    static bool isMultiplayer();
    // The one hero-flying flag of all followers.
    static bool heroFlying() noexcept;

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    float separation = 200.0f;
    float separationAngle = 35.0f;
    bool useDummy = false;
    float normalSpeed = 18.0f;
    float trackerSeparationFactor = 60.0f;
    float leaderSeparationFactor = 60.0f;
    float maxSpeed = 28.0f;
    float pursuitDist = 350.0f;
    float predictionFactor = 10.0f;
    bool calculateDestPointOnly = false;
    float targetSeparation = 0.0f;
    float targetDetectionDist = 1000.0f;
    bool moveUsingTrace = false;
    bool runAwayFromLeaderMode = false;
    bool rotationModifyAllowed = false;
    bool skipTrackerCheck = false;

    // State.
    ePoint3 mainDest{0.0f, 0.0f, 0.0f};
    ePoint3 dest{0.0f, 0.0f, 0.0f};
    eFollowLeader* partner = nullptr;
    eHistory* leaderHistory = nullptr;
    Gadget* leaderPush = nullptr;
    eRotation internalRot{ePoint3(0.0f, 0.0f, 1.0f), 0};
    ePoint3 steerDir{0.0f, 0.0f, 0.0f};
    ePoint3 steerTarget{0.0f, 0.0f, 0.0f};
    float currentSpeed = 0.0f;
    NaviWaypoint way;
    int linkKind = LINK_NONE;
    eNaviMesh* leaderMesh = nullptr;
    ePoint3 lastLeaderPos{0.0f, 0.0f, 0.0f};
    int side = 0;
    bool companion = false;
    eHistory* history = nullptr;
    bool swimming = false;
    bool firstPlayer = false;
    eAIObstacle obstacle;
    bool avoiding = false;
    bool gotoFlag = false;
    bool reachable = true;
    bool wayLink = false;
    ePoint3 gotoPos{0.0f, 0.0f, 0.0f};
    eQuat gotoRot = eQuat::identity();
    eHeldActor target;
    bool targetSeparationApplied = false;
    bool attacking = false;
    eHeldActor savedLeader;
    bool slowGoto = false;
    bool linkWait = false;
    bool payingAttention = false;
    bool circling = false;
    bool stopAvoidance = false;
    ePoint3 wayPointCopy{0.0f, 0.0f, 0.0f};
    eNaviLocator locator;

    // Every follower that holds actor lets go of it.
    static void forgetActor(Actor* actor);
    // The followers alive, in the order they were made.
    static const std::vector<eFollowLeader*>& all() noexcept;

private:
    void decide(eAnimate* animation);
    void move(eAnimate* animation);
    void formationPoints();
    void formationPointMultiplayer();
    bool findAttackTarget();
    void sendToOwner(const char* name);
    void turnOwner(float amount);
    float ownRadius() const;
    float leaderRadius() const;
    std::uint8_t bits() const noexcept { return firstPlayer ? 1 : 0; }
    void setWay(const ePoint3& from, const ePoint3& to);
    // The node of an argument: position and rotation relative to the owner's parent.
    void startGoto(eTransform* node, bool slow);
    void teleport();
    // The actor the leader holds while it pushes, null otherwise.
    Actor* pushedByLeader() const;

    // Lets go of every held actor that has ended; true when the leader is still there.
    bool dropEndedActors();

    eHeldActor _leader;
    eHeldActor _tracker;

    friend int followLeaderSetLeader(eObject*, eMsg*);
    friend int followLeaderJump(eObject*, eMsg*);
    friend int followLeaderTeleport(eObject*, eMsg*);
    friend int followLeaderLocatorInit(eObject*, eMsg*);
};
