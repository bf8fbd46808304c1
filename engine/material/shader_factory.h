// eShaderFactory: the engine's list of shader descriptions, read from "shaders/shaders.xml" when
// the device is created, and three engine-wide settings that it passes to the effects (the
// post-process blur amount, the selection flag and the selection colour). This is the interface;
// the renderer implements it and makes its factory the instance. Shader data looks descriptions
// up through the instance; without one they stay without a description. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/ref.h"

class eShaderDesc;

class eShaderFactory : public eRefCounter {
public:
    // The engine's factory (null until the renderer makes one).
    static eRef<eShaderFactory> instance;

    virtual void load() = 0;
    // The first description of that name, without regard to case, or null.
    virtual eShaderDesc* find(const char* name) = 0;
    // The first description of the list.
    virtual eShaderDesc* getDefault() = 0;
    virtual void setBlurAmount(float amount) = 0;
    virtual void setSelected(bool selected) = 0;
    virtual void setSelectionColor(float red, float green, float blue) = 0;
};
