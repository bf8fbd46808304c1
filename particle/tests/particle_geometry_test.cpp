// Particle quads: capacity changes reset every slot, the six corners of a particle facing the
// camera and lying in the UI plane, the particle transform, the feature switch and clones.
#include "engine/scene/nodes/recording_draw.h"
#include "lang/cloner.h"
#include "particle/particle_geometry.h"
#include "particle/tests/particle_test_classes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds the quad of a single particle and compares its corners with positions worked out by hand,
// then checks resizing, drawing and cloning. The particle arrays are the input and the vertex
// arrays the output of buildQuads, which also depends on the screen axes set before it. The
// feature switch, the UI plane switch and the particle transform are globals, so TearDown puts
// them back even after a failed assertion.
class ParticleGeometry : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void TearDown() override {
        setParticlesEnabled(true);
        setParticlesInUIPlane(false);
        // One test points this at a matrix on its own stack, which is gone once that test returns.
        particleTransform = nullptr;
    }

    // One particle at the centre with the half-size, angle 0, viewed with right +x and up +y.
    void placeOne(const ePoint3& centre, float halfSize) {
        // This has to come first: setCapacity resets every slot and clips the count, so a particle
        // written earlier would be lost.
        geometry->setCapacity(1);
        (*geometry->particlePositions)[0] = ePoint4(centre.x, centre.y, centre.z, halfSize);
        geometry->particleCount = 1;
        geometry->setScreenAxes(ePoint3(1.0f, 0.0f, 0.0f), ePoint3(0.0f, 1.0f, 0.0f));
    }
    std::vector<ePoint3> corners() const {
        // Six vertices make one quad of two triangles. They are copied out, so a later buildQuads
        // does not change a result already taken.
        return std::vector<ePoint3>(geometry->vertexPositions->data, geometry->vertexPositions->data + 6);
    }

    eRef<eParticleGeometry> geometry{new eParticleGeometry};
};

TEST_F(ParticleGeometry, SetCapacityResetsEverySlotAndClipsTheCount) {
    geometry->setCapacity(4);
    // The values differ from the defaults in every array, so a slot that the resize left alone
    // would be noticed.
    for (int k = 0; k < 4; ++k) {
        (*geometry->particleColors)[k] = ePoint4(1, 1, 1, 0.5f);
        (*geometry->particlePositions)[k] = ePoint4(k, k, k, 3);
        (*geometry->particleOrientations)[k] = ePoint4(0, 0, 1, 0);
    }
    geometry->particleCount = 4;
    // Shrinking to 2 clips the count from 4 to 2; growing to 6 then leaves it at 2, since new
    // slots are room and not live particles.
    for (int n : {2, 6}) {
        SCOPED_TRACE(n);
        geometry->setCapacity(n);
        EXPECT_EQ(geometry->getCapacity(), n);
        EXPECT_EQ(geometry->particleCount, 2);
        EXPECT_EQ(geometry->vertexPositions->count, 6 * n);
        EXPECT_EQ(geometry->getMemoryUsage(), 48 * n);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ((*geometry->particleColors)[k], ePoint4(0, 0, 1, 1));
            EXPECT_EQ((*geometry->particlePositions)[k], ePoint4(0, 0, 0, 0));
            // z holds the sine and w the cosine of the turn, so the default is angle 0.
            EXPECT_EQ((*geometry->particleOrientations)[k], ePoint4(0, 0, 0, 1));
            // No quads are built in this test, so the texture coordinates must have been written
            // by setCapacity. Vertex 4 is the top right corner of a quad facing the camera.
            EXPECT_EQ((*geometry->vertexTexCoords)[6 * k + 4], ePoint2(1, 0));
        }
    }
}

TEST_F(ParticleGeometry, QuadsFaceTheCameraOrLieInTheUIPlane) {
    placeOne(ePoint3(0, 0, 0), 1.0f);
    geometry->buildQuads(1);
    const std::vector<ePoint3> facing = {{-1, 1, 0}, {-1, -1, 0}, {1, -1, 0},
                                         {1, -1, 0}, {1, 1, 0},   {-1, 1, 0}};
    EXPECT_EQ(corners(), facing);

    setParticlesInUIPlane(true);
    geometry->buildQuads(1);
    // Each corner keeps its x and changes the sign of its y, which also reverses the winding:
    // counter-clockwise seen from +z when facing the camera, clockwise here.
    const std::vector<ePoint3> flat = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0},
                                       {1, 1, 0},   {1, -1, 0}, {-1, -1, 0}};
    EXPECT_EQ(corners(), flat);
    // The helper sets no colour, so this is the default from setCapacity carried through to the
    // last corner.
    EXPECT_EQ((*geometry->vertexColors)[5], ePoint4(0, 0, 1, 1))
        << "every corner takes the particle's colour";

    // A quarter turn (sine 1, cosine 0) swaps the axes.
    setParticlesInUIPlane(false);
    (*geometry->particleOrientations)[0] = ePoint4(0, 0, 1, 0);
    geometry->buildQuads(1);
    // Turned by 90 degrees, the first corner goes from (-1, 1) to (-1, -1).
    EXPECT_EQ(corners()[0], ePoint3(-1, -1, 0));
}

TEST_F(ParticleGeometry, TheParticleTransformMovesAndScales) {
    eMatrix4 m = eMatrix4::identity();
    // The scale lies on the diagonal and the translation in elements 12 to 14.
    m.m[0] = m.m[5] = m.m[10] = 2.0f;
    m.m[12] = 10.0f;
    m.m[13] = 20.0f;
    m.m[14] = 30.0f;
    // Only the address is kept, so the matrix has to live until buildQuads has run.
    particleTransform = &m;
    // The centre becomes 2 * (1, 2, 3) + (10, 20, 30) = (12, 24, 36).
    placeOne(ePoint3(1, 2, 3), 0.5f);
    geometry->buildQuads(1);
    // Centre 2P + T, half-size 2s = 1.
    EXPECT_EQ(corners()[0], ePoint3(12 - 1, 24 + 1, 36));
    EXPECT_EQ(corners()[2], ePoint3(12 + 1, 24 - 1, 36));
}

TEST_F(ParticleGeometry, NothingDrawsWhileOffOrEmpty) {
    eRecordingDraw draw;
    placeOne(ePoint3(0, 0, 0), 1.0f);
    geometry->buildQuads(1);
    struct Case {
        const char* what;
        bool enabled;
        int count;
        bool drawn;
    };
    const Case cases[] = {
        {"on", true, 1, true}, {"feature switched off", false, 1, false}, {"no particles", true, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        draw.clear();
        setParticlesEnabled(c.enabled);
        // The vertices built above stay in place in every case, so with a count of 0 it is the
        // count alone that prevents the draw.
        geometry->particleCount = c.count;
        // The counter runs on across draws and tests, so only the difference is meaningful.
        const int before = particleStats().drawnParticles;
        geometry->draw(draw);
        EXPECT_EQ(particleStats().drawnParticles - before, c.drawn ? 1 : 0);
        EXPECT_EQ(draw.text().find("textured triangles of 6 vertices") != std::string::npos, c.drawn)
            << draw.text();
    }
}

TEST_F(ParticleGeometry, AClonedGeometryIsEmpty) {
    placeOne(ePoint3(0, 0, 0), 1.0f);
    geometry->setName(eString("dust"));
    eCloner cloner;
    eRef<eParticleGeometry> copy(static_cast<eParticleGeometry*>(cloner.clone(geometry.get())));
    EXPECT_EQ(copy->getTypeInfo(), &eParticleGeometry::typeInfo);
    // The copy has no slots at all, so it needs a setCapacity of its own before particles can be
    // written to it.
    EXPECT_EQ(copy->getCapacity(), 0);
    EXPECT_EQ(copy->particleCount, 0);
    EXPECT_STREQ(copy->getName().c_str(), "dust");
}

} // namespace
