// One fuzz input read from memory as a scene archive (versions 139 to 177): a scene, or a fatal
// report naming what is damaged. Whatever is read is released, and the current scene is set back
// to none. A damaged archive leaves the objects read before the damage to their fate (the program
// ends after the fatal report), and counted references an archive ties into a ring keep each
// other: the load runs with the leak checker looking away; the address checks stay on. A root
// that is a group has its meshes found both from the load's log and by a walk; they must agree.
#pragma once

#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/loaded_meshes.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>

inline void readSceneArchiveInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    try {
        // The root comes uncounted: holding it once and letting go releases it.
        eObject* root =
            loadObjectFromArchive(data, int(size), eScene::OLDEST_VERSION, eScene::NEWEST_VERSION);
        if (root && root->isKindOf(&eGroup::typeInfo)) {
            eRef<eGroup> held(static_cast<eGroup*>(root));
            eMeshList fromLog;
            if (loadedMeshesFromLog(held, fromLog) && fromLog != loadedMeshesByWalk(held))
                __builtin_trap();
        } else if (root && root->isKindOf(&eRefCounter::typeInfo)) {
            eRef<eRefCounter> held(static_cast<eRefCounter*>(root));
        }
    } catch (const eException&) {
    }
    eScene::setCurrent(nullptr);
}
