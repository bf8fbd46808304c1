// The cells a view can see: from each cell holding the eye, a walk through the open portals that
// narrows a screen rectangle at every portal, never going back into a cell of its own path and
// skipping the portals that the portals passed exclude. Allocates nothing; the recursion is at
// most as deep as the number of cells. Main thread only, inside the scene draw.
#pragma once

#include "engine/scene/core/vis_data.h"
#include "lang/math/matrix4.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"

#include <cstdint>

struct eVisView {
    ePoint3 eye;
    // World to camera space, and the camera's projection.
    eMatrix4 view;
    eMatrix4 projection;
    // Camera space, inner side n . p + d >= 0: four sides, near, far. The near plane is not used.
    const ePlane* planes = nullptr;
    bool orthographic = false;
};

// All ones when there are no cells, for an orthographic view, and when the eye is in no cell.
std::uint32_t visibleCellsFrom(const eArray<eVisCell>& cells, const eArray<eVisPortal>& portals,
                               const eVisView& view);
