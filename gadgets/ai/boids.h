// eBoids: a swarm of small simulated actors (fish and the like) inside a box around its owner, moved
// with the boids rules: separation from near neighbours, cohesion towards them, alignment with their
// headings, a push back from the box walls and a flight from a hero that comes close. At begin it
// clones its members from one actor made from a script text naming the member model; a model name
// that could break out of that text (a quote, a backslash or a line break) is refused. Main thread
// only.
#pragma once

#include "engine/scene/core/transform.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class eBoids : public Gadget {
    E_CLASS(eBoids)

    static constexpr int MAX_NEIGHBOURS = 8;

    struct Member {
        ePoint3 heading{0.0f, -1.0f, 0.0f};
        float speed = 1.0f;
        eRef<Actor> node;
    };

    Actor* begin(Actor* owner, State* state) override;
    void onStateEnter(State* entered) override;
    void update(eAnimate* animation) override;

    virtual void createMembers();
    // The members nearer than boidsNeighbourhood to member n, in array order, at most eight.
    virtual int findNeighbours(int n);
    // The member script text for a model name; false when the name could break out of it.
    static bool memberScript(const eString& model, eString& text);

    static int meta(eObject* object, eMsg* msg);

    float separation = 200.0f;
    float coehesion = 0.9f;
    float alignment = 0.36f;
    float dirInterpolation = 0.1f;
    float boidsNeighbourhood = 512.0f;
    float heroRadius = 256.0f;
    float heroInfluence = 512.0f;
    float heroVelocityInfluence = 32.0f;
    float boundInfluence = 1024.0f;
    float hardTurnSpeedIncrease = 0.04f;
    float easyTurnSpeedDecrease = 0.3f;
    float maxVelocityFactor = 2.0f;
    float minVelocityFactor = 0.5f;
    float velocity = 20.0f;
    float animRateFactor = 1.0f;
    float zDirectionDumper = 0.9f;
    int animUp = 0;
    int animDown = 0;
    float directionUpAlignFactor = 1.0f;
    float directionDownAlignFactor = 1.0f;
    float zDirectionSpeedChange = 1.0f;
    bool run2D = false;
    bool wrap = true;
    float beginBlendRange = 150.0f;
    float minX = 0.0f, minY = 0.0f, minZ = 0.0f;
    float maxX = 0.0f, maxY = 0.0f, maxZ = 0.0f;
    float boidsScale = 1.0f;
    int numBoids = 8;
    eString boidName;
    bool useXrefProxy = true;

    std::vector<Member> members;
    ePoint3 boxMin{0.0f, 0.0f, 0.0f};
    ePoint3 boxMax{0.0f, 0.0f, 0.0f};
    int neighbours[MAX_NEIGHBOURS] = {};
    int neighbourCount = 0;
    ePoint3 lastOwnerPosition{0.0f, 0.0f, 0.0f};

private:
    void updateMember(int index, float s, const ePoint3& hero, const ePoint3& carry);
    eRef<Actor> _prototype;
};
