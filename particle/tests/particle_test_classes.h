// The class registry the particle tests run with: every class of the layers the effects sit on
// (meshes and sounds included) and of the effects themselves, registered once for the test program.
#pragma once

#include "customisation/customisation_classes.h"
#include "engine/material/material_classes.h"
#include "engine/scene/geometry/geometry_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/nodes/mesh_classes.h"
#include "lang/registration.h"
#include "particle/particle_classes.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "sound/sound_classes.h"
#include "ui/ui_classes.h"
#include "xml/xml_classes.h"

inline void registerParticleTestClasses() {
    if (ClassTable::isRegistered())
        return;
    bindScriptRuntimeClasses();
    bindXmlClasses();
    bindSceneClasses();
    bindSoundClasses();
    ClassTable::bind(materialClassRegistrations());
    ClassTable::bind(geometryClassRegistrations());
    ClassTable::bind(meshClassRegistrations());
    bindUIClasses();
    bindCustomisationClasses();
    bindParticleClasses();
    // An effect's sound child.
    bindSoundClasses();
    ClassTable::registerAll();
}
