// A server and a client in one process over the in-memory transport, each with the game's net
// world over its own small level: a floor with a wall across it and two walking heroes (players 0
// and 1). The client plays player 1; its prediction runs the real movement step.
#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tests/triangle_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/walking_physics.h"
#include "game/framework/multiplayer/net_game_world.h"
#include "game/framework/multiplayer/net_hero_replica.h"
#include "game/framework/multiplayer/net_hero_step.h"
#include "game/framework/net/net_client_packet.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/net/tests/net_loopback.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float STEP = 1.0f / 60.0f;
constexpr float WALL_Y = -900.0f;

// Messages from the heroes' histories go nowhere.
class QuietActor : public Actor {
public:
    int handleMsg(eMsg*) override { return 1; }
};

struct Hero {
    eRef<QuietActor> actor;
    eRef<eHistory> history;
    eRef<ePadGadget> pad;
    eRef<eWalkingPhysics> walk;
};

// The game's net world over a level of its own instead of the loaded one.
class HeroLevelWorld : public eGameNetWorld {
public:
    HeroLevelWorld() {
        level = new eTransform(eString("level"), nullptr);
        level->setWorldSRP(eSRP::identity());
        const float h = 3000.0f;
        meshes.push_back(mesh({{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, -h, 0}, {h, h, 0}, {-h, h, 0}}));
        ePoint3 a(-h, WALL_Y, -100), b(h, WALL_Y, -100), c(h, WALL_Y, 400), d(-h, WALL_Y, 400);
        meshes.push_back(mesh({a, c, b, a, d, c}));
        for (int p = 0; p < 2; ++p)
            heroes[p] = makeHero(ePoint3(float(p) * 400.0f - 200.0f, 0.0f, 0.0f));
    }
    ~HeroLevelWorld() override {
        for (Hero& hero : heroes) {
            hero.walk->end(hero.actor, nullptr);
            hero.history->end(hero.actor, nullptr);
        }
    }

    int actorCount() override { return 2; }
    std::uint8_t actorMode(int) override { return NET_ACTOR_REPLICATED; }
    int bodyCount() override { return 0; }
    void foldLevelCrc(std::uint32_t&) override {}
    int playerActor(int player) override { return player >= 0 && player < 2 ? player : -1; }
    void applyInput(int, int player, const eNetInput& in) override {
        if (player >= 0 && player < 2)
            padFromNetInput(*heroes[player].pad, in);
    }
    void readInput(int, eNetInput& in) override { in = input; }
    void textOutput(const char*) override {}

    // One game frame of the heroes this machine moves: the server's every hero with its pad, a
    // client's own hero with this machine's input.
    void runHeroes(bool server, int localHero) {
        for (int p = 0; p < 2; ++p) {
            if (server)
                heroes[p].walk->move(STEP * 30.0f);
            else if (p == localHero)
                stepHeroWithInput(*heroes[p].walk, input, STEP);
        }
    }
    ePoint3 position(int p) const { return heroes[p].actor->getLocalSRP().position; }

    eNetInput input;
    Hero heroes[2];

protected:
    Actor* actorAt(int index) override {
        return index >= 0 && index < 2 ? heroes[index].actor.get() : nullptr;
    }
    eBasePhysics* movementOf(Actor& actor) override {
        for (Hero& hero : heroes)
            if (hero.actor.get() == &actor)
                return hero.walk.get();
        return nullptr;
    }

private:
    eRef<eTriMesh> mesh(std::initializer_list<ePoint3> corners) {
        eRef<eMaterial> material(new eMaterial());
        eRef<eTriMesh> made(
            new eTriMesh(eString("mesh"), level, material, -5000, -5000, -5000, 5000, 5000, 5000));
        made->setGeoSet(triangleSet(corners));
        return made;
    }
    Hero makeHero(const ePoint3& at) {
        Hero hero;
        hero.actor = new QuietActor;
        const float bounds[6] = {-5000, -5000, -5000, 5000, 5000, 5000};
        new eALBox(hero.actor, bounds);
        for (eTriMesh* m : meshes)
            hero.actor->getALBox()->addCollider(m->getALBox());
        hero.history = new eHistory;
        hero.history->begin(hero.actor, nullptr);
        hero.history->restart();
        hero.pad = new ePadGadget;
        hero.walk = new eWalkingPhysics;
        hero.actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
        hero.walk->setCompanions(hero.history.get(), hero.pad.get());
        hero.walk->begin(hero.actor, nullptr);
        return hero;
    }

    eRef<eTransform> level;
    std::vector<eRef<eTriMesh>> meshes;
};

// Each player's record travels as its slot's player data, as in the game.
struct Peer {
    Peer() {
        for (int p = 0; p < 2; ++p)
            replicas.clients[p] = world.heroes[p].history.get();
        for (int slot = 0; slot < NET_MAX_PLAYERS; ++slot) {
            data.push_back(std::make_unique<eHeroReplicaData>(mgr, replicas, slot));
            mgr.setPlayerData(slot, data.back().get());
        }
    }
    HeroLevelWorld world;
    eNetMgr mgr;
    eHeroReplicas replicas;
    std::vector<std::unique_ptr<eHeroReplicaData>> data;
};

eNetInput stick(int x, int y) {
    eNetInput in;
    in.analogX = std::int8_t(x);
    in.analogY = std::int8_t(y);
    in.direction[1] = -1.0f; // the camera looks along -y
    return in;
}

class NetHeroSession : public ::testing::Test {
protected:
    void SetUp() override {
        loopbackHub().clear();
        loopbackHub().pump = [this] {
            if (server)
                server->mgr.pollConnections();
        };
        server = std::make_unique<Peer>();
        client = std::make_unique<Peer>();
        for (Peer* p : {server.get(), client.get()}) {
            p->mgr.setWorld(&p->world);
            p->mgr.setDriverFactory(makeLoopbackDriver);
        }
        server->mgr.setServerAddress(eString());
        server->mgr.setPlayerSlots(2);
        client->mgr.setServerAddress(eString("127.0.0.1"));
        client->mgr.setJoinTimeout(0.2f);
        bool started = false, joined = false;
        stdoutOf([&] {
            started = server->mgr.startNetGame(1);
            server->mgr.sendText("/l mpheroes");
            server->mgr.beginLevel();
            joined = client->mgr.startNetGame(0);
            if (joined)
                client->mgr.beginLevel();
        });
        ASSERT_TRUE(started);
        ASSERT_TRUE(joined);
        frames(40); // the pending game of "/l" starts and empties every avatar
        stdoutOf([&] { client->mgr.sendText("/setAvatar 1"); });
        for (int i = 0; i < 20 && client->mgr.localHero() != 1; ++i)
            frames(1);
        ASSERT_EQ(client->mgr.localHero(), 1);
        frames(5);
        for (int p = 0; p < 2; ++p)
            ASSERT_NEAR(client->world.position(p).y, server->world.position(p).y, 1e-3f) << "hero " << p;
    }
    void TearDown() override {
        stdoutOf([this] {
            if (client)
                client->mgr.endNetGame();
            if (server)
                server->mgr.endNetGame();
        });
        client.reset();
        server.reset();
        loopbackHub().clear();
    }

    int clientID() const {
        for (auto& [id, drv] : loopbackHub().endpoints)
            if (id != loopbackHub().serverID)
                return id;
        return 0;
    }

    // Frames of both machines; the server's packets reach the client `delay` frames late.
    void frames(int count, int delay = 0) {
        stdoutOf([&] {
            for (int i = 0; i < count; ++i) {
                server->mgr.preUpdate(STEP);
                server->world.runHeroes(true, -1);
                server->mgr.postUpdate(STEP);
                auto& queue = loopbackHub().queues[clientID()];
                for (auto& packet : queue)
                    late.push_back({tick + delay, std::move(packet)});
                queue.clear();
                while (!late.empty() && late.front().due <= tick) {
                    queue.push_back(std::move(late.front().packet));
                    late.pop_front();
                }
                clientFrame();
                ++tick;
            }
        });
    }
    // A client frame while no packet comes.
    void clientFrame() {
        client->mgr.preUpdate(STEP);
        client->world.runHeroes(false, client->mgr.localHero());
        client->mgr.postUpdate(STEP);
    }

    struct Late {
        int due;
        LoopbackHub::Packet packet;
    };
    std::deque<Late> late;
    int tick = 0;
    std::unique_ptr<Peer> server;
    std::unique_ptr<Peer> client;
};

// Two frames behind, the client takes its hero's state from each late packet and replays the
// inputs recorded since through the walking step: its hero keeps to the path the server's hero
// took one frame earlier, stops at the wall where the server's stops (the replayed steps collide
// too), and once the stick is let go it stands where the server puts it.
TEST_F(NetHeroSession, HeldBehindTheClientPredictsItsHeroAndEndsWhereTheServerPutsIt) {
    client->world.input = stick(0, 127);
    std::vector<ePoint3> path;
    int replayed = 0;
    for (int i = 0; i < 170; ++i) {
        frames(1, 2);
        path.push_back(server->world.position(1));
        const ePoint3 mine = client->world.position(1);
        replayed += client->mgr.inputRing().count();
        ASSERT_GE(mine.y, WALL_Y + 29.9f) << "frame " << i;
        if (i < 5)
            continue;
        const ePoint3 word(client->mgr.mirror().actors[1].position[0],
                           client->mgr.mirror().actors[1].position[1],
                           client->mgr.mirror().actors[1].position[2]);
        const ePoint3 earlier = path[path.size() - 2];
        ASSERT_NEAR(mine.x, earlier.x, 0.01f) << "frame " << i;
        ASSERT_NEAR(mine.y, earlier.y, 0.01f) << "frame " << i << ", the server's word " << word.y;
        ASSERT_NEAR(mine.z, earlier.z, 0.01f) << "frame " << i;
    }
    EXPECT_GT(replayed, 0);
    EXPECT_NEAR(server->world.position(1).y, WALL_Y + 30.0f, 0.5f) << "the server's hero reached the wall";

    client->world.input = stick(0, 0);
    frames(10, 2);
    const ePoint3 mine = client->world.position(1), word = server->world.position(1);
    EXPECT_NEAR(mine.x, word.x, 0.01f);
    EXPECT_NEAR(mine.y, word.y, 0.01f);
    EXPECT_NEAR(mine.z, word.z, 0.01f);
    EXPECT_EQ(client->mgr.droppedPackets(), 0);
}

// The server's own hero runs along +x; while no packet reaches the client, the client moves it
// on along the velocity its motion history gave the record.
TEST_F(NetHeroSession, AnActorWithoutPacketsCoastsAlongItsHistorysVelocity) {
    Hero& runner = server->world.heroes[0];
    // Facing +x: the stick acts in the hero's own frame.
    runner.actor->setSRP(
        eSRP(1.0f, eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, -1.5707963f), ePoint3(-200, 0, 0)));
    runner.pad->setLeftStick(0.0f, -1.0f);
    frames(60);
    const ePoint3 velocity = runner.actor->motionVector;
    ASSERT_GT(velocity.x, 5.0f) << "running along +x";
    ASSERT_NEAR(client->mgr.smoothing().motion(0).velocity[0], velocity.x, 0.5f);

    const ePoint3 from = client->world.position(0);
    const float vx = client->mgr.smoothing().motion(0).velocity[0];
    const float vy = client->mgr.smoothing().motion(0).velocity[1];
    stdoutOf([&] {
        for (int i = 0; i < 6; ++i)
            clientFrame();
    });
    const ePoint3 to = client->world.position(0);
    EXPECT_NEAR(to.x - from.x, vx * 3.0f, 1e-3f) << "six steps of 1/60 s are three frames";
    EXPECT_NEAR(to.y - from.y, vy * 3.0f, 1e-3f);
    EXPECT_EQ(to.z, from.z);
}

} // namespace

namespace {

// Writes more than a packet's player data can carry.
struct OversizedReplica : eReplicationClient {
    int writeReplica(std::uint8_t* buffer) override {
        std::fill(buffer, buffer + 300, std::uint8_t(7));
        return 300;
    }
    void readReplica(const std::uint8_t*, int) override {}
    void dumpReplica(std::ostream&, const std::uint8_t*, int) override {}
};

// The slot's player data is the record of the hero its player plays: the client's motion state
// follows the server's; a record the history refuses is refused as player data; a slot whose
// player has no hero carries nothing; a record too big for a packet is fatal, naming the class.
TEST_F(NetHeroSession, EachSlotCarriesTheRecordOfItsPlayersHero) {
    server->world.heroes[1].actor->motionVector = ePoint3(1.0f, 2.0f, 3.0f);
    server->world.heroes[1].history->yawRate = 0.25f;
    std::uint8_t bytes[NET_MAX_PLAYER_DATA];
    int size = server->data[1]->write(bytes);
    ASSERT_EQ(size, eHistory::REPLICA_SIZE + 0) << "the history's record, no edge, no clients";
    ASSERT_TRUE(client->data[1]->read(bytes, size));
    EXPECT_EQ(client->world.heroes[1].actor->motionVector.y, 2.0f);
    EXPECT_EQ(client->world.heroes[1].history->yawRate, 0.25f);

    int dropped = eHistory::droppedReplicas();
    std::string printed = stdoutOf([&] { EXPECT_FALSE(client->data[1]->read(bytes, 5)); });
    EXPECT_EQ(eHistory::droppedReplicas(), dropped + 1);

    EXPECT_EQ(server->data[3]->write(bytes), 0) << "a free slot";

    OversizedReplica big;
    server->replicas.clients[1] = &big;
    std::string message = fatalMessage([&] { server->data[1]->write(bytes); });
    EXPECT_NE(message.find("a replication record of 300 bytes"), std::string::npos) << message;
    server->replicas.clients[1] = server->world.heroes[1].history.get();
}

} // namespace
