// Under the program's start-up lighting the vertex colours are a surface's emission: a mesh's
// colours carry its material state's emission, so lit or not, with no light and no ambient, a
// surface shows exactly its emission, whether a mesh effect or the fixed-function emulation draws it.
#include "engine/app/render_link.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/material/texture.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/geo_set_pass.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/geo_set.h"
#include "engine/scene/observer.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class MaterialEmission : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        installDXRenderer();
        renderLink().initGLState();
        observer = new eObserver(eString("observer"));
        observer->setFov(60.0f);
        observer->setNearFar(1.0f, 100.0f);
        observer->setPosition(ePoint3(0.0f, -6.0f, 0.0f));
        observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
    }
    void TearDown() override {
        observer = nullptr;
        setRenderLink(nullptr);
        RenderFixture::TearDown();
    }

    // A white, two-sided surface with a state of that emission, lit by the scene's lights or not.
    static eRef<eMaterial> surface(const ePoint4& emission, bool lit) {
        eRef<eMaterial> m(
            new eMaterial(new eCheckerboard(2, 2, 1, 1, eBitmap::RGBA8, 0xFFFFFFFF, 0xFFFFFFFF)));
        m->flags = eMaterial::TWO_SIDED;
        m->materialState = new eMaterialState();
        m->materialState->emissive = emission;
        m->materialState->a3d = lit ? 1 : 0;
        return m;
    }

    // A square facing the observer, its colours the emission as scene preparation makes them.
    static eRef<eGeoSet> square(const ePoint4& colour) {
        eRef<eGeoSet> set(new eGeoSet);
        set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS | eGeoSet::COLORS;
        set->numVertices = 4;
        set->points[0] = new e3fXArray(4);
        set->normals[0] = new e3fXArray(4);
        set->texCoords[0] = new eGeoArray<ePoint2>(4);
        set->colors = new eGeoArray<ePoint4>(4);
        const float corners[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
        for (int i = 0; i < 4; ++i) {
            (*set->points[0])[i] = ePoint4(corners[i][0], 0.0f, corners[i][1], 1.0f);
            (*set->normals[0])[i] = ePoint4(0.0f, -1.0f, 0.0f, 0.0f);
            (*set->texCoords[0])[i] = ePoint2(0.5f, 0.5f);
            (*set->colors)[i] = colour;
        }
        set->indices = new eGeoArray<ushort>(6);
        const ushort order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            (*set->indices)[i] = order[i];
        return set;
    }

    // The middle of the view with the surface drawn in a lit view without lights or ambient.
    Picture draw(eMaterial* material, bool emulated) {
        beginFrame(0.0f, 0.0f, 0.0f);
        context->setAmbientColor(ePoint4(0.0f, 0.0f, 0.0f, 1.0f));
        context->begin(observer);
        context->loadWorldMatrix();
        glEnable(GL_LIGHTING);
        context->setMaterial(material, 0);
        const ePoint4& e = material->materialState->emissive;
        if (emulated) {
            glColor4f(e.x, e.y, e.z, 1.0f);
            glNormal3f(0.0f, -1.0f, 0.0f);
            glBegin(GL_QUADS_CODE);
            glVertex3f(-2.0f, 0.0f, -2.0f);
            glVertex3f(2.0f, 0.0f, -2.0f);
            glVertex3f(2.0f, 0.0f, 2.0f);
            glVertex3f(-2.0f, 0.0f, 2.0f);
            glEnd();
        } else {
            eRef<eGeoSet> set = square(ePoint4(e.x, e.y, e.z, 1.0f));
            eEffect* effect = nullptr;
            prepareGeoSetBuffers(set, effect, eMeshModifierKind::NONE, SkinSource{});
            DXRDR->setCurrentEffect(effect, false);
            drawGeoSetPass(*context, set, 0);
        }
        context->setMaterial(nullptr, 0);
        context->end();
        Picture picture = readPicture();
        DXRDR->presentFrame(false);
        return picture;
    }

    eRef<eObserver> observer;
};

TEST_F(MaterialEmission, ASurfaceWithoutLightShowsItsEmission) {
    struct Case {
        const char* name;
        ePoint4 emission;
        bool lit;
    };
    const Case cases[] = {
        {"unlit", ePoint4(0.2f, 0.6f, 1.0f, 1.0f), false},
        {"lit, glowing", ePoint4(0.5f, 0.25f, 0.0f, 1.0f), true},
        {"lit, dark", ePoint4(0.0f, 0.0f, 0.0f, 1.0f), true},
    };
    for (const Case& c : cases) {
        eRef<eMaterial> material = surface(c.emission, c.lit);
        for (bool emulated : {false, true}) {
            Picture picture = draw(material, emulated);
            const std::uint8_t* middle = picture.at(picture.width / 2, picture.height / 2);
            const float expected[3] = {c.emission.x, c.emission.y, c.emission.z};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(int(middle[k]), int(expected[k] * 255.0f), 3)
                    << c.name << (emulated ? ", emulated" : ", mesh effect") << ", channel " << k;
        }
    }
}

} // namespace
