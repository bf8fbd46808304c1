#include "engine/scene/core/vis_data.h"

#include "lang/archive.h"

void eVisPortal::serialize(Archive& archive) {
    archive.serialize(cellA);
    archive.serialize(cellB);
    archive.serialize(exclusionSet);
    archive.serialize(flags);
    for (ePoint3& corner : corners)
        archive.serializePoint3(corner);
    archive.serializeString(name);
}

void eVisCell::serialize(Archive& archive) {
    archive.serialize(flags);
    archive.serializeString(name);
    archive.serializeArray(volumes, 4, [&archive](eConvexVolume& volume) {
        archive.serializeArray(volume.planes, 16, [&archive](ePlane& plane) {
            archive.serializePoint3(plane.normal);
            archive.serialize(plane.d);
        });
    });
    archive.serializeArray(portals);
    archive.serialize(weight);
}
