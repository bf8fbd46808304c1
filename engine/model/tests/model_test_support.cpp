/*
 * Builds the small scenes the model tests run on and turns them into archive bytes or readable
 * names. The fixture registers the engine's classes before each test, and afterwards clears the
 * model sets and the current scene, which would otherwise outlive the test. RigBuilder hangs new
 * nodes on a pivot it holds, and sceneArchiveBytes can write that pivot out as a scene.
 */
#include "engine/model/tests/model_test_support.h"

#include "engine/material/material.h"
#include "engine/material/material_classes.h"
#include "engine/model/model_classes.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/geometry_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/nodes/mesh_classes.h"
#include "engine/world/world_classes.h"
#include "io/file_system.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/archive_bytes.h"

void registerModelTestClasses() {
    // SetUp runs before each test but the class table lasts for the whole process, so later calls
    // stop here.
    if (ClassTable::isRegistered())
        return;
    bindSceneArchiveClasses();
    bindWorldClasses();
    bindScriptRuntimeClasses();
    bindModelClasses();
    ClassTable::registerAll();
}

void ModelTest::SetUp() {
    registerModelTestClasses();
    installArchiveFileAccess();
}

void ModelTest::TearDown() {
    clearModelSets();
    eScene::setCurrent(nullptr);
}

RigBuilder::RigBuilder() : _root(new ePivot(eString("xref-pivot"), nullptr)) {}

eTransform* RigBuilder::xform(const char* name, eGroup* parent, const ePoint3& position) {
    auto* node = new eTransform;
    node->setName(eString(name));
    node->setSRP(eSRP(1.0f, eQuat::identity(), position));
    (parent ? parent : _root.get())->attachChild(node);
    return node;
}

eTriMesh* RigBuilder::mesh(const char* name, eGroup* parent, bool translucent) {
    auto* node = new eTriMesh;
    node->setName(eString(name));
    eRef<eMaterial> material(new eMaterial);
    material->name = eString(name);
    if (translucent)
        material->setTranspMode(1);
    node->setMaterial(material);
    node->geoSet = new eGeoSet;
    (parent ? parent : _root.get())->attachChild(node);
    return node;
}

std::vector<std::uint8_t> sceneArchiveBytes(eNode* pivot) {
    // The caller's scene is noted before the new one is built and put back right after, undoing
    // whatever the constructor does to the current scene.
    eScene* current = eScene::current();
    eRef<eScene> scene(new eScene);
    eScene::setCurrent(current);
    if (pivot)
        scene->attachChild(pivot);
    return archiveBytes(scene.get(), eScene::NEWEST_VERSION);
}

std::string drawnMeshes(const std::vector<std::string>& entries) {
    std::string names;
    for (const std::string& line : entries) {
        if (line.rfind("material ", 0) != 0 || line.find(" pass ") == std::string::npos)
            continue;
        // 9 is the length of "material ": in "material body pass 0" the " pass " starts at 13, so
        // 13 - 9 = 4 characters give "body".
        std::string name = line.substr(9, line.find(" pass ") - 9);
        names += (names.empty() ? "" : " ") + name;
    }
    return names;
}
