// eHistory: the motion memory every hero-like actor carries beside its movement gadget. During a
// hero frame the movement gadget writes the surface kinds under and above the actor, environment
// flags and the ground node; the events pass at the end of that frame turns each change into a
// message to the actor ("ground_ice", "intoWaterFall", ...). It carries the actor with moving
// ground, places it (traces, start points, "setPos", "jumpToNaviPoint"), plays landing sounds and
// is the hero's replication client, whose record also holds the hero's other clients. Nodes and
// actors it names are not counted: they belong to the scene the actor lives in. Main thread only.
#pragma once

#include "gadgets/hero/replication.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/math/srp.h"
#include "lang/ref.h"
#include "lang/registration.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class eGeoEdge;
class eNode;
class eSndEmiter;
class eSound;
class eTransform;
struct eSurfaceMaterial;
// Where a checked record's parts lie.
struct HistoryReplicaParts;

class eHistory : public Gadget, public eReplicationClient {
    E_CLASS(eHistory)

    static constexpr int MAX_REPLICA_CLIENTS = 8;
    // The record's fixed part without and with an edge.
    static constexpr int REPLICA_SIZE = 38;
    static constexpr int REPLICA_EDGE_SIZE = 86;
    static constexpr std::uint16_t NO_EDGE = 0xFFFF;
    // The most a record can take: the fixed part with an edge and every client at 255 bytes.
    static constexpr int REPLICA_CAPACITY = REPLICA_EDGE_SIZE + MAX_REPLICA_CLIENTS * 256;

    // Surface kinds with messages; NO_GROUND_HELD is the movement gadgets' second "no ground".
    static constexpr std::int32_t NO_GROUND = -1;
    static constexpr std::int32_t NO_GROUND_HELD = -5;
    static constexpr std::int32_t DESTROYABLE = std::int32_t(0x80000000u);
    static constexpr std::uint32_t KIND_WATER = 0x10000000;
    static constexpr std::uint32_t KIND_HURTS = 0x20000000;

    // Environment flags; WALL_PULSES are cleared by every update.
    static constexpr std::uint32_t ENV_KILL_WATER = 1;
    static constexpr std::uint32_t ENV_GIRAFFE_WATER = 2;
    static constexpr std::uint32_t ENV_WATER = 4;
    static constexpr std::uint32_t ENV_PRECIPICE = 8;
    static constexpr std::uint32_t ENV_EDGE = 32;
    static constexpr std::uint32_t ENV_CLIMB_WALL = 64;
    static constexpr std::uint32_t ENV_WALL_HURT_OBJECT = 512;
    static constexpr std::uint32_t ENV_WALL_HURT_LAVA = 1024;
    static constexpr std::uint32_t ENV_WALL_KILL_OBJECT = 2048;
    static constexpr std::uint32_t WALL_PULSES = 0xF00;

    struct SurfaceKind {
        std::int32_t code;
        const char* name;
    };
    // normal .. stairs in the order of the script interface, then noGround.
    static constexpr int SURFACE_KIND_COUNT = 27;
    static const SurfaceKind SURFACE_KINDS[SURFACE_KIND_COUNT];

    // A sound channel lent to the actor's emitter in a network game.
    struct SoundChannel {
        std::int32_t handle = -1;
        std::int32_t words[2] = {};
        std::int32_t last = 5;
    };

    eHistory();
    ~eHistory() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool status(const eString& name, eObject* argument) override;
    int replicatedCall(int code, eRefCounter* value) override;
    // Puts the actor on the ground below its stored reset place.
    void notice();

    // The movement gadgets' side of a hero frame.
    void setGroundKind(std::int32_t kind) noexcept { groundType = kind == DESTROYABLE ? 0 : kind; }
    void setCeilingKind(std::int32_t kind) noexcept { ceilType = kind; }
    void addEnvFlags(std::uint32_t bits) noexcept { envState |= bits; }
    bool isEnvFlagSet(std::uint32_t bits) const noexcept { return (envStatePrev & bits) != 0; }
    void beginGroundFrame(eNode* node) noexcept {
        groundNodePrev = node;
        groundActorPrev = groundActor;
    }
    // The ground actor is the node's nearest Actor ancestor.
    void setGroundNode(eNode* node);
    eNode* getGroundNode() const noexcept { return groundNode; }
    eNode* getGroundNodePrev() const noexcept { return groundNodePrev; }
    Actor* getGroundActor() const noexcept { return groundActor; }
    Actor* getGroundActorPrev() const noexcept { return groundActorPrev; }
    // The end-of-frame events pass.
    void emitSurfaceEvents();
    // The caller keeps to MAX_REPLICA_CLIENTS; one more is fatal.
    void addReplicaClient(eReplicationClient* client);

    // Replication. The buffer written holds REPLICA_CAPACITY bytes; a client writing more than
    // 255 is fatal. A record read that does not hold together (size, lengths, client count, edge
    // index) is dropped with a counted warning and changes nothing.
    int writeReplica(std::uint8_t* buffer) override;
    void readReplica(const std::uint8_t* buffer, int size) override;
    void dumpReplica(std::ostream& stream, const std::uint8_t* buffer, int size) override;
    // Records dropped since the start (or the last reset).
    static int droppedReplicas() noexcept;
    static void resetDroppedReplicas() noexcept;
    // The level's edges as every machine numbers them; empty while no history lives.
    static int edgeCount() noexcept;
    // One more live history; the first numbers the edges below root (the current scene at begin).
    static void acquireEdgeTable(eNode* root);
    // One less; the last frees the table.
    static void releaseEdgeTable();
    static eGeoEdge* edge(int index) noexcept;
    static int liveCount() noexcept;
    // The histories between begin and end, in the order they began.
    static const std::vector<eHistory*>& begun() noexcept;

    // Placement.
    struct TraceResult {
        std::int32_t ceilKind = -1;
        ePoint3 ceilPoint{0.0f, 0.0f, 0.0f};
        ePoint3 ceilNormal{0.0f, 0.0f, -1.0f};
        std::int32_t groundKind = -1;
        ePoint3 groundPoint{0.0f, 0.0f, 0.0f};
        ePoint3 groundNormal{0.0f, 0.0f, 1.0f};
        eNode* groundMesh = nullptr;
        std::int32_t groundTri = -1;
    };
    TraceResult traceGroundAndCeiling(const ePoint3& position, eNode* ignored);
    struct UpDown {
        std::int32_t upperKind = -1;
        ePoint3 upperPoint{0.0f, 0.0f, 0.0f};
        std::int32_t lowerKind = -1;
        ePoint3 lowerPoint{0.0f, 0.0f, 0.0f};
    };
    UpDown traceUpDown(const ePoint3& position);
    // Moves the SRP being built with the ground node's transform since the last frame, then tells
    // ground actors they were left or stepped on.
    void carryWithGround(eSRP& srp);
    void putOnTracePoint();
    void moveToStartPoint();
    void unlinkFromParent();
    // "setPos" with a node (null: nothing, still answered).
    void setPos(eTransform* node);
    void playLandingSound(int index, float volume);
    void playLandingSoundBySpeed(int index);
    // 0.3 .. 1 from the vertical speed (units per frame, negative falling).
    static float landingVolume(float verticalSpeed) noexcept;
    // What the emitter was last asked to play for landing sound index: how many times so far, and
    // the last volume and pitch.
    struct Landing {
        int count = 0;
        float volume = 0.0f;
        float pitch = 0.0f;
    };
    const Landing& lastLanding(int index) const noexcept { return _landings[index]; }

    // The script functions "setVelocity" (the actor's motion vector) and "setYawVel".
    void scriptSetVelocity(ePoint3 velocity);
    void scriptSetYawVel(float rate) { yawRate = rate; }

    std::uint32_t envStatePrev = 0;
    std::uint32_t envState = 0;
    std::int32_t groundType = 0;
    std::int32_t groundTypePrev = 0;
    ePoint3 lastGroundPoint{0.0f, 0.0f, 0.0f};
    std::int32_t ceilType = 0;
    std::int32_t ceilTypePrev = 0;
    float slopeTimer = 0.0f;
    float maxSlopeTime = 30.0f;
    eNode* waterTop = nullptr;
    eString waterPointName;
    float detectWaterStart = 0.0f;
    float detectWaterEnd = 110.0f;
    bool skipWater = true;
    bool skipHurtObject = false;
    bool isSwimming = false;
    float ceilingHeight = 70.0f;
    float actorHeight = 100.0f;
    float lowerConeH = 25.0f;
    float upperConeH = 20.0f;
    float cyliderH = 55.0f;
    float traceH = 15.0f;
    float shapeR = 30.0f;
    bool stepBlocked = false;
    bool stuck = false;
    eNode* groundNode = nullptr;
    eNode* groundNodePrev = nullptr;
    Actor* groundActor = nullptr;
    Actor* groundActorPrev = nullptr;
    ePoint3 parentVelocity{0.0f, 0.0f, 0.0f};
    ePoint3 savedPos{0.0f, 0.0f, 0.0f};
    eQuat savedRot = eQuat::identity();
    eSndEmiter* soundEmitter = nullptr;
    const eSurfaceMaterial* groundMaterial = nullptr;
    eString landingSounds[3];
    std::int32_t landingSoundID = -1;
    std::int32_t gadgetIndex = -1;
    Gadget* cameraTarget = nullptr;
    Gadget* enemyKiller = nullptr;
    bool putOnTracePointEnabled = true;
    eNode* naviJumpPoint = nullptr;
    eObject* naviJumpSender = nullptr;
    float shapeHeight = 0.0f;
    eReplicationClient* replicaClients[MAX_REPLICA_CLIENTS] = {};
    std::int32_t replicaClientCount = 0;
    SoundChannel soundChannels[3];
    bool permuteActivePlayersOnly = false;
    float safeAreaRadius = 1024.0f;
    float yawRate = 0.0f;
    float pitchRate = 0.0f;
    float rollRate = 0.0f;
    ePoint3 climbWallPoint{0.0f, 0.0f, 0.0f};
    eQuat climbWallFacing = eQuat::identity();
    ePoint3 edgeNormal{0.0f, 0.0f, 0.0f};
    ePoint3 edgeNavyPoint{0.0f, 0.0f, 0.0f};
    ePoint3 edgeLocalBegin{0.0f, 0.0f, 0.0f};
    ePoint3 edgeLocalEnd{0.0f, 0.0f, 0.0f};
    eGeoEdge* edgeOwner = nullptr;
    bool dirty = false;

private:
    // Why a peer's record does not hold together for this actor's clients; empty when it does.
    std::string checkReplica(const std::uint8_t* buffer, int size, HistoryReplicaParts& parsed) const;
    void sendToOwner(const char* name);
    // The emitter landing sounds play on; null when the actor has none.
    eSndEmiter* landingEmitter() const;
    void loadLandingSounds(State* state);
    void registerWithNet();

    std::int32_t _playerIndex = -1;
    Landing _landings[3];
};

// The "setPos" and "jumpToNaviPoint" listeners the history registers on its actor.
int historySetPosListener(eObject* gadget, eMsg* msg);
int historyJumpToNaviPointListener(eObject* gadget, eMsg* msg);
