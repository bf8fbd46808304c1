#include "engine/material/material.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/multi_transform_drawer.h"
#include "engine/render/scene_view_draw.h"
#include "engine/scene/multi_transform.h"
#include "engine/scene/observer.h"
#include "engine/scene/scene.h"
#include "engine/scene/tri_mesh.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::uint32_t DRAWN = eNode::VISIBLE | eNode::ENABLED | eNode::NO_VFC | eNode::DRAW_PASS_1;

// The ways a set may hold the same unit square.
enum class Form { JOINED_STRIP, STRIP_WITHOUT_INDICES, INDEXED_LIST, PLAIN_LIST };

// A unit square in the plane y = 10 facing the viewer.
eRef<eTriMesh> tuft(Form form = Form::JOINED_STRIP) {
    const float corners[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}};
    const int listOrder[6] = {0, 1, 2, 2, 1, 3};
    const int vertices = form == Form::PLAIN_LIST ? 6 : 4;
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS;
    set->numVertices = vertices;
    set->points[0] = new e3fXArray(vertices);
    set->normals[0] = new e3fXArray(vertices);
    for (int k = 0; k < vertices; ++k) {
        const float* corner = corners[form == Form::PLAIN_LIST ? listOrder[k] : k];
        (*set->points[0])[k] = ePoint4(corner[0], 10.0f, corner[1], 1.0f);
        (*set->normals[0])[k] = ePoint4(0.0f, -1.0f, 0.0f, 0.0f);
    }
    if (form == Form::JOINED_STRIP || form == Form::STRIP_WITHOUT_INDICES) {
        set->strips = new eGeoArray<ushort>(1);
        (*set->strips)[0] = 4;
    }
    if (form == Form::JOINED_STRIP || form == Form::INDEXED_LIST) {
        int count = form == Form::JOINED_STRIP ? 4 : 6;
        set->indices = new eGeoArray<ushort>(count);
        for (int k = 0; k < count; ++k)
            (*set->indices)[k] = ushort(form == Form::JOINED_STRIP ? k : listOrder[k]);
    }
    eRef<eTriMesh> mesh(new eTriMesh());
    mesh->setGeoSet(set.get());
    eRef<eMaterial> white(new eMaterial());
    white->flags = eMaterial::TWO_SIDED;
    mesh->setMaterial(white.get());
    mesh->setFlags(DRAWN, true);
    return mesh;
}

class MultiTransformDraw : public RenderFixture {
protected:
    // The mesh's instances at the given places, drawn by a multi-transform node over a blue clear.
    Picture drawInstances(eTriMesh* mesh, const std::vector<eMatrix4>& places) {
        installMultiTransformDrawer();
        eRef<eScene> scene(new eScene());
        scene->ambientColor = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
        eRef<eObserver> eye(new eObserver(eString("eye")));
        eye->setNearFar(1.0f, 100.0f);
        eRef<eMultiTransform> grass(new eMultiTransform());
        grass->setFlags(DRAWN, true);
        grass->attachChild(mesh);
        grass->setSwayFactor(0.0f);
        grass->setInstanceCount(int(places.size()));
        for (std::size_t i = 0; i < places.size(); ++i)
            grass->setInstance(int(i), places[i]);
        grass->prepare();
        scene->attachChild(grass.get());
        // Only the frame's first clear clears.
        if (isSceneBegun())
            DXRDR->presentFrame(false);
        beginFrame(0.1f, 0.2f, 0.4f);
        drawSceneView(scene, context, eye);
        return readPicture();
    }

    static constexpr float PIXELS_PER_UNIT =
        float(HEIGHT) / 2.0f / (10.0f * 0.76732699f); // tan(75 / 2 degrees), 10 units away

    // Anything but the clear colour.
    static bool drawn(const std::uint8_t* p) {
        return !(std::abs(p[0] - 26) <= 2 && std::abs(p[1] - 51) <= 2 && std::abs(p[2] - 102) <= 2);
    }

    // Squares facing the viewer stay upright rectangles: each has one top left corner.
    static int squaresIn(const Picture& picture) {
        int corners = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (drawn(picture.at(x, y)) && (x == 0 || !drawn(picture.at(x - 1, y))) &&
                    (y == 0 || !drawn(picture.at(x, y - 1))))
                    ++corners;
        return corners;
    }

    // Anything but the clear colour at a place on the middle row.
    static bool drawnAt(const Picture& picture, float x) {
        return drawn(picture.at(int(float(WIDTH / 2) + x * PIXELS_PER_UNIT), HEIGHT / 2));
    }
};

TEST_F(MultiTransformDraw, EachInstanceIsDrawnWhereItsTransformPutsIt) {
    std::vector<eMatrix4> places(2, eMatrix4::identity());
    places[0][3][0] = -4.0f;
    places[1][3][0] = 4.0f;
    Picture picture = drawInstances(tuft().get(), places);
    EXPECT_TRUE(drawnAt(picture, -4.0f)) << "left instance";
    EXPECT_TRUE(drawnAt(picture, 4.0f)) << "right instance";
    EXPECT_FALSE(drawnAt(picture, 0.0f)) << "nothing where the mesh itself stands";
}

// Only a set joined into one strip has a copy of its vertices per instance of a batch; a set of
// any other form draws every instance all the same, over a full batch of 60 and one more.
TEST_F(MultiTransformDraw, SetsWithoutAJoinedStripDrawEveryInstanceOfEachBatch) {
    // Packed positions keep whole multiples of 2: the squares stand 2 apart, 20 further away.
    std::vector<eMatrix4> places;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 13 && places.size() < 61; ++column) {
            eMatrix4 m = eMatrix4::identity();
            m[3][0] = float(2 * (column - 6));
            m[3][1] = 20.0f;
            m[3][2] = float(2 * (row - 2));
            places.push_back(m);
        }
    Picture joined = drawInstances(tuft(Form::JOINED_STRIP).get(), places);
    EXPECT_EQ(squaresIn(joined), 61);
    const struct {
        Form form;
        const char* name;
    } cases[] = {{Form::STRIP_WITHOUT_INDICES, "strip without indices"},
                 {Form::INDEXED_LIST, "indexed list"},
                 {Form::PLAIN_LIST, "list without indices"}};
    for (const auto& c : cases)
        EXPECT_TRUE(matchesPicture(joined, drawInstances(tuft(c.form).get(), places), c.name));
}

} // namespace
