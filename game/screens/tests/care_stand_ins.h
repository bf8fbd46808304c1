// The care screens' stand-ins, shared by their tests and the pointer fuzz target: a body to trace
// and a brush menu.
#pragma once

#include "engine/material/material.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "game/screens/tests/hud_screen_support.h"

#include <string>

// Five triangles across the view at distance y: a fan round the centre, half units wide.
inline eTriMesh* addCareBody(eGroup* parent, float y, float half, const char* name) {
    eRef<eMaterial> material(new eMaterial());
    auto* mesh = new eTriMesh(eString(name), parent, material, -half, y - 1, -half, half, y + 1, half);
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = 15;
    auto* points = new e3fXArray(15);
    const ePoint3 rim[6] = {{-half, y, -half}, {half, y, -half}, {half, y, 0.0f},
                            {half, y, half},   {-half, y, half}, {-half, y, -half}};
    const ePoint3 centre(0.0f, y, 0.0f);
    int i = 0;
    for (int t = 0; t < 5; ++t)
        for (const ePoint3& p : {centre, rim[t], rim[t + 1]})
            points->data[i++] = ePoint4(p.x, p.y, p.z, 0.0f);
    set->points[0] = points;
    set->buildAABBTree();
    mesh->setGeoSet(set);
    return mesh;
}

// An image with one string property more.
inline std::string careImageWith(const char* name, const char* property, const std::string& value) {
    using namespace exui;
    return "<item value=\"eUIImage\">" + prop("_name", "string", name) + prop("_size", "float2", "16,16") +
           prop(property, "string", value) + "</item>";
}

// A brush menu of one brush and n dirt spots, each hovered as "brush1_target_spot<i>_selected".
inline std::string brushingAsset(int spots) {
    using namespace exui;
    std::string targets;
    for (int i = 0; i < spots; ++i) {
        std::string spot = "spot" + std::to_string(i);
        targets += careImageWith(spot.c_str(), "_selectAction", "brush1_target_" + spot + "_selected");
    }
    return asset(area("activities", image("brush")) + image("target") +
                     area("actions",
                          area("brushing_actions",
                               careImageWith("brush1", "_pressedAction", "brush1Pressed") + image("back"))) +
                     area("actionsMoving", area("brushing_moving", careImageWith("brush1", "_depressedAction",
                                                                                 "brush1Released"))) +
                     area("small_hearts", area("small_heart0", image("mark"))) + image("heart1.fill") +
                     image("heart2.fill") + image("heart3.fill") + area("targets_brushing", targets) +
                     image("brush1_target"),
                 blend("show_small_heart0", "$._nodes[4]._nodes[0]", 5.0f));
}
