// What the navigation fuzz targets share: the classes a navigation world's archive names, and the
// world read from arbitrary bytes the way a level load reads it.
#pragma once

#include "engine/navi/navi_world.h"
#include "engine/scene/geometry/geometry_classes.h"
#include "engine/scene/nodes/node_classes.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"

#include <cstddef>
#include <cstdint>

inline void bindNaviFuzzClasses() {
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindSceneNodeClasses();
    ClassTable::bind(geometryClassRegistrations());
    bindNaviClasses();
    ClassTable::registerAll();
}

// False when the bytes are refused; the world then holds whatever was read before the refusal.
inline bool readNaviFuzzWorld(const std::uint8_t* data, std::size_t size, eNaviWorld& world) {
    try {
        Archive archive;
        archive.openRead(data, int(size));
        archive.beginRead(eNaviWorld::OLDEST_ARCHIVE_VERSION, eNaviWorld::ARCHIVE_VERSION, false);
        world.serialize(archive);
        archive.endRead();
    } catch (const eException&) {
        return false;
    }
    return true;
}
