// Particle nodes and actions: the actions in a serial effect fire once per direction as the tree
// passes them, forwards and backwards for each activation direction; the node places its system
// at its world place and scale, fades it by its global blend, colours it, and draws nothing
// without an installed particle link.
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_effect.h"
#include "ui/ui_particles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A particle system that records what the UI asked of it.
class Sparkles : public eRefCounter, public eIUIParticleSystem {
public:
    void restartThenPlay() override { ++restarts; }
    void finishEmit() override { ++finishes; }
    void setTransform(float s, const eQuat&, const ePoint3& p) override {
        scale = s;
        position = p;
    }
    void drawAtTime(eDrawContext*, float t, float o) override {
        ++draws;
        time = t;
        opacity = o;
    }
    void setColorOverride(bool on, float r, float g, float b) override {
        colorOn = on;
        color = ePoint3(r, g, b);
    }

    int restarts = 0, finishes = 0, draws = 0;
    float scale = 0.0f, time = 0.0f, opacity = 0.0f;
    ePoint3 position{0.0f, 0.0f, 0.0f};
    bool colorOn = false;
    ePoint3 color{0.0f, 0.0f, 0.0f};
};

Sparkles* theSparkles = nullptr;

const eUIParticleLink LINK{
    [](eRefCounter* object) -> eIUIParticleSystem* { return object == theSparkles ? theSparkles : nullptr; },
    nullptr};

class UIParticles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerUIClassTable(); }
    void SetUp() override {
        theSparkles = sparkles.get();
        setUIParticleLink(&LINK);
        emitter->_particleAsset = sparkles.get();
    }
    void TearDown() override {
        setUIParticleLink(nullptr);
        theSparkles = nullptr;
    }

    // [blend 10 frames, action, blend 10 frames], restarted forwards as the drivers do.
    eRef<eUISerialEffect> serial(eUIParticleAction* action, std::int32_t direction) {
        eRef<eUISerialEffect> effect(new eUISerialEffect);
        new eUIBlendEffect(effect.get(), emitter.get(), 1.0f / 3.0f, 0.0f, 1.0f);
        action->_node = emitter.get();
        action->_activationDirection = direction;
        effect->addEffect(action);
        second = new eUIBlendEffect(effect.get(), emitter.get(), 1.0f / 3.0f, 0.0f, 1.0f);
        effect->rewind();
        effect->advance(0.0f);
        return effect;
    }

    eRef<Sparkles> sparkles{new Sparkles};
    eRef<eUIParticleEmiter> emitter{new eUIParticleEmiter};
    eUIBlendEffect* second = nullptr;
};

TEST_F(UIParticles, ActionsFireOncePerDirectionAsASerialEffectPassesThem) {
    using A = eUIParticleAction;
    struct Case {
        bool start;
        std::int32_t direction;
        // Restarts and finishes after the forward pass, then after the backward one.
        int forwardRestarts, forwardFinishes, backRestarts, backFinishes;
    } cases[] = {
        {true, A::FORWARD, 1, 0, 1, 1},  {true, A::BACKWARD, 0, 1, 1, 1},  {true, A::BOTH, 1, 0, 2, 0},
        {false, A::FORWARD, 0, 1, 0, 1}, {false, A::BACKWARD, 0, 0, 0, 1}, {false, A::BOTH, 0, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.start ? "start" : "finish") << " direction " << c.direction);
        sparkles->restarts = sparkles->finishes = 0;
        eUIParticleAction* action = c.start ? static_cast<A*>(new eUIParticleStartAction)
                                            : static_cast<A*>(new eUIParticleFinishAction);
        eRef<eUISerialEffect> effect = serial(action, c.direction);
        EXPECT_EQ(effect->advance(12.0f), 0.0f);
        EXPECT_FLOAT_EQ(second->elapsed(), 2.0f);
        effect->advance(3.0f);
        EXPECT_EQ(sparkles->restarts, c.forwardRestarts);
        EXPECT_EQ(sparkles->finishes, c.forwardFinishes);
        EXPECT_EQ(effect->advance(-15.0f), 0.0f);
        effect->advance(-1.0f);
        EXPECT_EQ(sparkles->restarts, c.backRestarts);
        EXPECT_EQ(sparkles->finishes, c.backFinishes);
        // Forwards again fires again.
        effect->advance(12.0f);
        EXPECT_EQ(sparkles->restarts + sparkles->finishes,
                  c.backRestarts + c.backFinishes + c.forwardRestarts + c.forwardFinishes);
    }
}

TEST_F(UIParticles, ActionsTakeNoTimeAndNeedAParticleSystem) {
    eRef<eUIParticleStartAction> action(new eUIParticleStartAction);
    action->_node = emitter.get();
    EXPECT_FLOAT_EQ(action->advance(4.0f), 4.0f) << "a new action is disarmed";
    EXPECT_EQ(sparkles->restarts, 0);
    action->rewind();
    EXPECT_FLOAT_EQ(action->advance(4.0f), 4.0f);
    EXPECT_EQ(sparkles->restarts, 1);
    // A node without a system, and a node of another kind, hand the step on and do nothing.
    eRef<eUIParticleEmiter> empty(new eUIParticleEmiter);
    eRef<eUIImage> image(new eUIImage);
    for (eObject* node : {static_cast<eObject*>(empty.get()), static_cast<eObject*>(image.get())}) {
        action->_node = node;
        action->rewind();
        EXPECT_FLOAT_EQ(action->advance(2.0f), 2.0f);
        EXPECT_TRUE(action->armed());
    }
    EXPECT_EQ(sparkles->restarts, 1);
}

TEST_F(UIParticles, NodePlacesFadesAndColoursItsSystem) {
    eRef<eUIArrayArea> parent(new eUIArrayArea);
    parent->_leftTop = ePoint2(100.0f, 50.0f);
    parent->_maxSpace = ePoint2(400.0f, 300.0f);
    parent->_scale = ePoint2(3.0f, 4.0f);
    parent->addChild(emitter.get());
    emitter->_leftTop = ePoint2(10.0f, 20.0f);
    emitter->_maxSpace = ePoint2(16.0f, 16.0f);
    emitter->restart();
    emitter->update(7.0f);
    parent->draw(nullptr, eUIRect{0.0f, 0.0f, 640.0f, 448.0f}, 0.5f);
    ASSERT_EQ(sparkles->draws, 1);
    EXPECT_FLOAT_EQ(sparkles->scale, 5.0f);
    EXPECT_FLOAT_EQ(sparkles->position.x, emitter->getWorldLeftTop().x);
    EXPECT_FLOAT_EQ(sparkles->position.y, emitter->getWorldLeftTop().y);
    EXPECT_FLOAT_EQ(sparkles->position.z, 0.0f);
    EXPECT_FLOAT_EQ(sparkles->time, 7.0f);
    EXPECT_FLOAT_EQ(sparkles->opacity, 0.5f);

    // A move shows where the system goes on the next draw.
    ePoint2 before = emitter->getWorldLeftTop();
    eUIMoveEffect move(nullptr, emitter.get(), 1.0f, ePoint2(0.0f, 0.0f), ePoint2(30.0f, 0.0f));
    move.advance(30.0f);
    parent->draw(nullptr, eUIRect{0.0f, 0.0f, 640.0f, 448.0f}, 1.0f);
    EXPECT_FLOAT_EQ(sparkles->position.x, before.x + 90.0f);

    // Faded out it draws nothing, but its clock runs on.
    emitter->setCurrentBlend(0.0f);
    emitter->update(3.0f);
    parent->draw(nullptr, eUIRect{0.0f, 0.0f, 640.0f, 448.0f}, 1.0f);
    EXPECT_EQ(sparkles->draws, 2);
    EXPECT_FLOAT_EQ(emitter->time(), 10.0f);

    eUIColorEffect colour;
    colour.setNode(emitter.get());
    colour._start = ePoint3(1.0f, 1.0f, 0.0f);
    colour._end = ePoint3(0.0f, 1.0f, 1.0f);
    colour.apply(0.5f);
    EXPECT_TRUE(sparkles->colorOn);
    EXPECT_EQ(sparkles->color, ePoint3(0.5f, 1.0f, 0.5f));

    setUIParticleLink(nullptr);
    emitter->setCurrentBlend(1.0f);
    parent->draw(nullptr, eUIRect{0.0f, 0.0f, 640.0f, 448.0f}, 1.0f);
    EXPECT_EQ(sparkles->draws, 2) << "without the link nothing is a particle system";
}

} // namespace
