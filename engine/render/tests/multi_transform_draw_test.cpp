#include "engine/material/material.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/multi_transform_drawer.h"
#include "engine/render/scene_view_draw.h"
#include "engine/render/tests/render_test_support.h"
#include "engine/scene/multi_transform.h"
#include "engine/scene/observer.h"
#include "engine/scene/scene.h"
#include "engine/scene/tri_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr std::uint32_t DRAWN = eNode::VISIBLE | eNode::ENABLED | eNode::NO_VFC | eNode::DRAW_PASS_1;

// A unit square in the plane y = 10 facing the viewer.
eRef<eTriMesh> tuft() {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS;
    set->numVertices = 4;
    set->points[0] = new e3fXArray(4);
    set->normals[0] = new e3fXArray(4);
    set->strips = new eGeoArray<ushort>(1);
    set->indices = new eGeoArray<ushort>(4);
    const float corners[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}};
    for (int k = 0; k < 4; ++k) {
        (*set->points[0])[k] = ePoint4(corners[k][0], 10.0f, corners[k][1], 1.0f);
        (*set->normals[0])[k] = ePoint4(0.0f, -1.0f, 0.0f, 0.0f);
        (*set->indices)[k] = ushort(k);
    }
    (*set->strips)[0] = 4;
    eRef<eTriMesh> mesh(new eTriMesh());
    mesh->setGeoSet(set.get());
    eRef<eMaterial> white(new eMaterial());
    white->flags = eMaterial::TWO_SIDED;
    mesh->setMaterial(white.get());
    mesh->setFlags(DRAWN, true);
    return mesh;
}

class MultiTransformDraw : public RenderFixture {};

TEST_F(MultiTransformDraw, EachInstanceIsDrawnWhereItsTransformPutsIt) {
    installMultiTransformDrawer();
    eRef<eScene> scene(new eScene());
    scene->ambientColor = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    eRef<eObserver> eye(new eObserver(eString("eye")));
    eye->setNearFar(1.0f, 100.0f);
    eRef<eMultiTransform> grass(new eMultiTransform());
    grass->setFlags(DRAWN, true);
    grass->attachChild(tuft().get());
    grass->setSwayFactor(0.0f);
    grass->setInstanceCount(2);
    for (int i = 0; i < 2; ++i) {
        eMatrix4 m = eMatrix4::identity();
        m[3][0] = i == 0 ? -4.0f : 4.0f;
        grass->setInstance(i, m);
    }
    grass->prepare();
    scene->attachChild(grass.get());

    beginFrame(0.1f, 0.2f, 0.4f);
    drawSceneView(scene, context, eye);
    Picture picture = readPicture();
    int row = HEIGHT / 2;
    float pixelsPerUnit = float(HEIGHT) / 2.0f / (10.0f * std::tan(75.0f / 2.0f * 3.14159265f / 180.0f));
    auto drawn = [&](float x) {
        const std::uint8_t* p = picture.at(int(float(WIDTH / 2) + x * pixelsPerUnit), row);
        // Anything but the clear colour.
        return !(std::abs(p[0] - 26) <= 2 && std::abs(p[1] - 51) <= 2 && std::abs(p[2] - 102) <= 2);
    };
    EXPECT_TRUE(drawn(-4.0f)) << "left instance";
    EXPECT_TRUE(drawn(4.0f)) << "right instance";
    EXPECT_FALSE(drawn(0.0f)) << "nothing where the mesh itself stands";
}

} // namespace
