// Reading the shader list "shaders/shaders.xml": one description per <shader> element with its
// typed <param> children, in file order. Attribute errors skip the element in question with a
// warning that names the file; a list without any valid shader is fatal. Making the effects a
// description draws with is the renderer's: the reader hands each shader's techniques to a maker
// and later its parameters, and stores what the maker made in the description. Main thread only.
//
//   <shading>
//     <shader type="user|..." name="n" technique="t" normalmappedTechnique="t"
//             skinnedTechnique="t" skinnedNormalmappedTechnique="t" maxTextures="0..4">
//       <param type="bool|int|float|float4|color4f" name="g_..." value="1,2,3,4"/>
//     </shader>
//   </shading>
#pragma once

#include "engine/material/shader_data.h"
#include "lang/array.h"
#include "lang/ref.h"

class eShaderEffectMaker {
public:
    virtual ~eShaderEffectMaker();
    // A user effect for static (or skinned) meshes with its technique table filled from the
    // plain and normal-mapped names and the texture count (-1 without one); null for none.
    virtual eRefCounter* makeStaticEffect(const char* technique, const char* normalMapped,
                                          int maxTextures) = 0;
    virtual eRefCounter* makeSkinnedEffect(const char* technique, const char* normalMapped,
                                           int maxTextures) = 0;
    // The effect looks up one handle per parameter of the description.
    virtual void bindParameters(eRefCounter* effect, const eShaderDesc& description) = 0;
};

// The list's fixed name, which every message names.
inline constexpr const char* SHADER_LIST_FILE = "shaders/shaders.xml";
// The most texture layers a user shader can name.
inline constexpr int MAX_SHADER_TEXTURES = 4;

// Appends the descriptions of the list to out. fileName names the file for messages and, without
// data, is read through the file layer; with data, those bytes are read instead.
void readShaderList(const char* fileName, eShaderEffectMaker& maker, eArray<eRef<eShaderDesc>>& out,
                    const void* data = nullptr, int size = 0);
