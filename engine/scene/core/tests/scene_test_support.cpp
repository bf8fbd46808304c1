/*
 * Puts scene state that outlives a single test back to fixed values, and supplies a node that
 * draws one geometry set with one material.
 */
#include "engine/scene/core/tests/scene_test_support.h"

#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/geometry/geo_set.h"
#include "platform/debug_keys.h"

void SceneTest::SetUp() {
    registerSceneClasses();
    clearDebugKeyCounts();
}

void SceneTest::TearDown() {
    eScene::setCurrent(nullptr);
    clearDebugKeyCounts();
    setDrawSwitches(0x40001FFF);
    setGlobalLayerMask(0xFFFFFFFF);
}

// Keeps plain pointers, so the material and geometry set must outlive the drawing.
TestMesh::TestMesh(const char* name, eMaterial* material, eGeoSet* geoSet, float radius)
    : eNode(eString(name)), _material(material), _geoSet(geoSet) {
    setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), radius);
}

void TestMesh::draw(eSceneDraw& context) {
    context.setMaterial(_material, 0);
    context.drawGeoSet(_geoSet, 1);
}
