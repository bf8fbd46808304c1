// What the customisation fuzz targets share: the file layer over the fuzz folder with archives
// read through it, the class rows a bank names, the temporary arena a bake holds, and a fixture
// actor carrying meshes of the sample banks' names, each with a textured material, under the bones
// that bone scales look for.
#pragma once

#include "customisation/tests/customisation_test_support.h"
#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/file_system.h"
#include "platform/memory.h"
#include "script/runtime/actor/actor.h"
#include "testing/fuzz_setup.h"

inline void startCustomisationFuzzing(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    registerCustomisationTestClasses();
    installArchiveFileAccess();
    tempArea_init();
}

inline eRef<Actor> fixtureActor() {
    eRef<Actor> actor(new Actor);
    actor->setName(eString("Horse1"));
    eGroup* parent = actor.get();
    for (const char* bone : {"xform of E_ctrl_supermover", "E_B_pelvis", "E_B_head"}) {
        auto* transform = new eTransform(eString(bone));
        parent->attachChild(transform);
        parent = transform;
    }
    for (const char* name : {"horse_body", "horse_saddle_leather", "horse_saddle_western", "girl_body",
                             "girl_hair_short", "girl_hair_long", "boy_body", "boy_hair"}) {
        eRef<eBitmap> original(new eBitmap(4, 4, eBitmap::RGBA8));
        auto* mesh = new eTriMesh;
        mesh->setName(eString(name));
        mesh->setMaterial(eRef<eMaterial>(new eMaterial(original.get())).get());
        parent->attachChild(mesh);
    }
    return actor;
}
