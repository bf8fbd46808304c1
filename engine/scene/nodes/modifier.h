// eModifier: the base of what a triangle mesh runs on its geometry set before each draw
// (skinning, morphing, wind, bars). A modifier that answers sharesGeometry false deforms the
// vertices on the CPU, so a mesh cloned with it gets a private copy of the set's positions and
// normals, and its set is drawn without buffers. Only subclasses are created.
#pragma once

#include "engine/scene/geometry/geo_array.h"
#include "lang/object.h"

#include <cstdint>

class eGeoSet;

class eModifier : public eRefCounter {
    E_CLASS(eModifier)

    eModifier() = default;
    eModifier(const eModifier& source, eCloner& cloner) : eRefCounter(source, cloner) {}

    // Deforms or refreshes the set before it is drawn.
    virtual void apply(eGeoSet* geoSet) = 0;
    // Told the index list before the set's indices are expanded into vertices.
    virtual void remapVertices(eGeoArray<ushort>* indexList);
    // True when the modifier needs no private copy of the set (as skinning on the card).
    virtual bool sharesGeometry() const;
    // Hooks for subclasses, each taking one argument; nothing here.
    virtual void hook1(void* argument);
    virtual void hook2(void* argument);
    virtual void hook3(void* argument);
};

// The draw context's frame counter at the draw that applies modifiers: those that advance once
// per drawn frame (the morpher's blinks) compare it.
std::int32_t modifierDrawFrame() noexcept;
void setModifierDrawFrame(std::int32_t frame) noexcept;
