/*
 * Gives the scene tests a known starting point and a few helpers. The fixture makes sure the scene
 * classes are registered before a test and puts the shared globals back after it, so one test's
 * scene, debug keys or draw masks do not reach the next. archiveBytes and readArchive form a round
 * trip: an object is written to memory and its root is loaded back.
 */
#include "engine/scene/tests/scene_test_support.h"

#include "engine/material/material.h"
#include "engine/scene/geo_set.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_classes.h"
#include "engine/scene/scene_draw.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"

void registerSceneClasses() {
    if (!ClassTable::isRegistered()) {
        bindSceneArchiveClasses();
        ClassTable::registerAll();
    }
}

void SceneTest::SetUp() {
    registerSceneClasses();
    clearDebugKeyCounts();
}

void SceneTest::TearDown() {
    eScene::setCurrent(nullptr);
    clearDebugKeyCounts();
    drawSwitches = 0x40001FFF;
    globalLayerMask = 0xFFFFFFFF;
}

std::vector<std::uint8_t> archiveBytes(eObject* object, int version, bool stateOnly) {
    Archive archive;
    archive.beginWrite(version, stateOnly);
    archive.serializeObject(object);
    archive.endWrite();
    // Copied out because the archive that holds the buffer ends with this function.
    return std::vector<std::uint8_t>(archive.data(), archive.data() + archive.size());
}

eRef<eRefCounter> readArchive(const std::vector<std::uint8_t>& bytes, int oldest, int newest) {
    eObject* root = loadObjectFromArchive(bytes.data(), int(bytes.size()), oldest, newest);
    return eRef<eRefCounter>(static_cast<eRefCounter*>(root));
}

TestMesh::TestMesh(const char* name, eMaterial* material, eGeoSet* geoSet, float radius)
    : eNode(eString(name)), _material(material), _geoSet(geoSet) {
    setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), radius);
}

void TestMesh::draw(eSceneDraw& context) {
    context.setMaterial(_material, 0);
    context.drawGeoSet(_geoSet, 1);
}
