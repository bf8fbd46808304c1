// What a triangle mesh asks of the renderer for its geometry set: the effect it draws with and
// the set's buffers, made once before the first draw, and one material pass of the set drawn with
// that effect under the current material. The renderer installs its implementation at start-up;
// until then the base answers: no effect, no buffers, and each pass handed to the draw interface's
// drawGeoSet (a recording context writes it down), so the scene graph runs without a renderer. The
// effect is the renderer's object, held by the mesh as a counted reference. A skinned mesh's bone
// palette goes to the card only while a draw context can take it; the base has none, so skinning
// blends on the CPU. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/ref.h"

class eGeoSet;
class eSceneDraw;
struct eMatrix4;

enum class eMeshModifierKind {
    NONE,
    SKINNING,
    // A modifier that deforms the vertices on the CPU every frame (morphing, wind, bars): its set
    // gets no static buffer.
    CPU,
};

class eMeshDrawLink {
public:
    virtual ~eMeshDrawLink();
    // An empty effect gets the default for the modifier kind (skinned or static mesh).
    virtual void prepareBuffers(eGeoSet* geoSet, eRef<eRefCounter>& effect, eMeshModifierKind modifier);
    // The effect becomes current and the set is drawn for the pass.
    virtual void drawPass(eSceneDraw& context, eGeoSet* geoSet, eRefCounter* effect, int pass);
    // Whether a draw context is up to take a bone palette.
    virtual bool takesBonePalette() const;
    // Palette entry i becomes bone row i of the effect (the skinned-mesh effect when null); count is
    // at most the effect's rows.
    virtual void setBonePalette(eRefCounter* effect, const eMatrix4* palette, int count);
};

// The installed link, or the base.
eMeshDrawLink& meshDrawLink();
// Null puts the base back.
void setMeshDrawLink(eMeshDrawLink* link);
