/*
 * These tests check how the fixed-function emulation effect turns a set of option bits into a
 * technique and a vertex declaration on the device. Selecting with bits goes through the
 * renderer's current effect, which is set first, with or without automatic beginning of the pass.
 * The first test walks through combinations of bits, and the second repeats a selection to see
 * which work is skipped.
 */
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_ffp_emulator.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

using F = eFXFFPEmulator;

namespace {

class FFPEmulatorTest : public RenderFixture {
protected:
    F& ffp() { return *DXRDR->getFFPEffect(); }
    // Reads the name back from the effect after the selection, so the tests compare what was
    // really made current.
    const char* techniqueAfter(int bits) {
        ffp().selectTechnique(bits);
        return ffp().getFx()->getTechniqueName(ffp().getCurrentTechnique());
    }
};

} // namespace

TEST_F(FFPEmulatorTest, BitsChooseTheTechniqueAndTheDeclaration) {
    DXRDR->setCurrentEffect(&ffp(), false);
    eGfxDevice& device = *DXRDR->getDevice();
    // The rows show which bits win. STENCIL_VOLUME overrides the others, and POSITION_ONLY
    // overrides TWO_LAYERS. TWO_LAYERS in turn drops the lighting and texture bits from the name.
    // NO_DIFFUSE changes the name only together with NO_TEXTURE. NO_ALPHA_TEST adds a suffix,
    // except on the stencil technique.
    struct Case {
        int bits;
        const char* technique;
        eGfxVertexDecl* F::*decl;
    } cases[] = {
        {0, "FFPStaticMesh", nullptr},
        {F::NO_DIFFUSE, "FFPStaticMesh", nullptr},
        {F::NO_TEXTURE, "FFPStaticMesh_NoTexture", nullptr},
        {F::NO_TEXTURE | F::NO_DIFFUSE, "FFPStaticMesh_NoTexture_NoDiffuseColor", nullptr},
        {F::NO_LIGHTING, "FFPStaticMesh_NoLighting", nullptr},
        {F::NO_LIGHTING | F::NO_DIFFUSE, "FFPStaticMesh_NoLighting", nullptr},
        {F::NO_LIGHTING | F::NO_TEXTURE, "FFPStaticMesh_NoTexture_NoLighting", nullptr},
        {F::NO_LIGHTING | F::NO_TEXTURE | F::NO_DIFFUSE, "FFPStaticMesh_NoTexture_NoLighting_NoDiffuseColor",
         nullptr},
        {F::POSITION_ONLY | F::TWO_LAYERS, "FFPStaticMesh_NoTexture_NoLighting_PositionOnly_White", nullptr},
        {F::TWO_LAYERS | F::NO_LIGHTING | F::NO_TEXTURE, "FFPStaticMesh_TwoLayers", nullptr},
        {F::NO_ALPHA_TEST | F::NO_LIGHTING | F::NO_TEXTURE, "FFPStaticMesh_NoTexture_NoLighting_NoAlphaTest",
         nullptr},
        {F::NO_ALPHA_TEST | F::POSITION_ONLY,
         "FFPStaticMesh_NoTexture_NoLighting_PositionOnly_White_NoAlphaTest", nullptr},
        {F::STENCIL_VOLUME | F::POSITION_ONLY, "FFPStencilVolume", nullptr},
        {F::STENCIL_VOLUME | F::NO_ALPHA_TEST, "FFPStencilVolume", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(techniqueAfter(c.bits), c.technique) << "bits " << c.bits;
        // The order of these tests is the precedence of the bits. POSITION_ONLY with TWO_LAYERS
        // therefore expects the position declaration, while NO_TEXTURE alone still expects the
        // full one, since dropping the normal-only layout's missing fields takes NO_DIFFUSE as
        // well.
        eGfxVertexDecl* expected = (c.bits & F::STENCIL_VOLUME)  ? ffp().getPositionColorDeclaration()
                                   : (c.bits & F::POSITION_ONLY) ? ffp().getPositionDeclaration()
                                   : (c.bits & F::TWO_LAYERS)    ? ffp().getFullDeclaration()
                                   : ((c.bits & F::NO_TEXTURE) && (c.bits & F::NO_DIFFUSE))
                                       ? ffp().getPositionNormalDeclaration()
                                       : ffp().getFullDeclaration();
        EXPECT_EQ(device.getVertexDeclaration(), expected) << "bits " << c.bits;
    }
}

TEST_F(FFPEmulatorTest, TheSameTechniqueTwiceWithAutoBeginOnlySetsTheDeclarationAgain) {
    // With automatic begin on, selecting a technique also opens its pass, as the check after the
    // selection shows.
    DXRDR->setCurrentEffect(&ffp(), true);
    ffp().selectTechnique(F::NO_TEXTURE);
    EXPECT_TRUE(ffp().getFx()->isPassOpen());
    eGfxDevice& device = *DXRDR->getDevice();
    // Clearing the declaration behind the effect's back proves that the repeated selection sets it
    // again rather than finding it still there.
    device.setVertexDeclaration(nullptr);
    std::int64_t uploads = ffp().getFx()->getUploadCount();
    ffp().selectTechnique(F::NO_TEXTURE);
    EXPECT_EQ(ffp().getRedundantTechniqueCount(), 1);
    EXPECT_EQ(device.getVertexDeclaration(), ffp().getFullDeclaration());
    // The repeat sends no parameters and leaves the pass open, so its cost is the declaration
    // alone.
    EXPECT_EQ(ffp().getFx()->getUploadCount(), uploads);
    EXPECT_TRUE(ffp().getFx()->isPassOpen());
    // Taking the effect away closes the pass that automatic begin had opened.
    DXRDR->setCurrentEffect(nullptr, false);
    EXPECT_FALSE(ffp().getFx()->isPassOpen());
}
