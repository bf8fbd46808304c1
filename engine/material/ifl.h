// eIfl: an image-file list (".ifl") as a list of materials, one per listed frame (a picture
// listed n times gives n materials on one bitmap), built with common drawing options; gameplay
// code swaps a geometry's material for the one of a time. Loading does nothing while no draw
// context exists. Neither archived nor cloned with its materials: a stored or copied list comes
// back empty. Main thread only.
#pragma once

#include "engine/material/material.h"
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"

class eIfl : public eRefCounter {
    E_CLASS(eIfl)

    eIfl();
    ~eIfl() override;

    // For each frame of the list (loaded through the shared cache): made dynamic when asked, a
    // texture wrapping along the axes asked for (else clamping), a two-sided material with the
    // transparency mode, the alpha-test bit and the shared state, prepared.
    void load(const char* name, int mode, bool alphaTest, eMaterialState* state, bool repeatU, bool repeatV,
              bool makeDynamic);
    // Null for an empty list; else the entry at the time (truncated) modulo the count, a negative
    // time counting as 0.
    eMaterial* getMaterialAt(float time) const;
    void setTranspMode(int mode);

    eArray<eRef<eMaterial>> materials;
};
