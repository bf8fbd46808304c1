// The numbers and records of the graphics device layer. The renderer above it speaks the
// device vocabulary of the engine's drawing code: render-state, sampler-state, blend, compare,
// cull and fill numbers, texture formats and pools, primitive types, vertex-declaration
// elements and result codes keep the values that code passes and prints. The device
// (gfx_device.h) maps them onto OpenGL.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace gfx {

// Result codes, printed as "0x%X" by the fatal reports.
using Result = std::uint32_t;
constexpr Result OK = 0;
constexpr Result S_NOT_DONE = 1;
constexpr Result ERR_DEVICE_LOST = 0x88760868;
constexpr Result ERR_DEVICE_NOT_RESET = 0x88760869;
constexpr Result ERR_NOT_AVAILABLE = 0x8876086A;
constexpr Result ERR_INVALID_CALL = 0x8876086C;
constexpr Result ERR_OUT_OF_VIDEO_MEMORY = 0x8876017C;
constexpr Result ERR_FAIL = 0x80004005;
inline bool failed(Result r) {
    return (r & 0x80000000u) != 0;
}
// The name of a result code for the reports.
const char* resultName(Result r);

// Render states.
constexpr int RS_ZENABLE = 7;
constexpr int RS_FILLMODE = 8;
constexpr int RS_SHADEMODE = 9;
constexpr int RS_ZWRITEENABLE = 14;
constexpr int RS_ALPHATESTENABLE = 15;
constexpr int RS_SRCBLEND = 19;
constexpr int RS_DESTBLEND = 20;
constexpr int RS_CULLMODE = 22;
constexpr int RS_ZFUNC = 23;
constexpr int RS_ALPHAREF = 24;
constexpr int RS_ALPHAFUNC = 25;
constexpr int RS_ALPHABLENDENABLE = 27;
constexpr int RS_FOGENABLE = 28;
constexpr int RS_SPECULARENABLE = 29;
constexpr int RS_FOGCOLOR = 34;
constexpr int RS_FOGTABLEMODE = 35;
constexpr int RS_FOGSTART = 36;
constexpr int RS_FOGEND = 37;
constexpr int RS_STENCILENABLE = 52;
constexpr int RS_STENCILFAIL = 53;
constexpr int RS_STENCILZFAIL = 54;
constexpr int RS_STENCILPASS = 55;
constexpr int RS_STENCILFUNC = 56;
constexpr int RS_STENCILREF = 57;
constexpr int RS_STENCILMASK = 58;
constexpr int RS_STENCILWRITEMASK = 59;
constexpr int RS_LIGHTING = 137;
constexpr int RS_AMBIENT = 139;
constexpr int RS_DIFFUSEMATERIALSOURCE = 145;
constexpr int RS_SPECULARMATERIALSOURCE = 146;
constexpr int RS_AMBIENTMATERIALSOURCE = 147;
constexpr int RS_EMISSIVEMATERIALSOURCE = 148;
constexpr int RS_COLORWRITEENABLE = 168;
constexpr int RS_SCISSORTESTENABLE = 174;
// Two-sided stencil: the stencil operations and comparison above apply to clockwise triangles,
// these to counter-clockwise ones.
constexpr int RS_TWOSIDEDSTENCILMODE = 185;
constexpr int RS_CCWSTENCILFAIL = 186;
constexpr int RS_CCWSTENCILZFAIL = 187;
constexpr int RS_CCWSTENCILPASS = 188;
constexpr int RS_CCWSTENCILFUNC = 189;
constexpr int RS_COUNT = 210;

// Blend factors.
constexpr int BLEND_ZERO = 1;
constexpr int BLEND_ONE = 2;
constexpr int BLEND_SRCCOLOR = 3;
constexpr int BLEND_INVSRCCOLOR = 4;
constexpr int BLEND_SRCALPHA = 5;
constexpr int BLEND_INVSRCALPHA = 6;
constexpr int BLEND_DESTALPHA = 7;
constexpr int BLEND_INVDESTALPHA = 8;
constexpr int BLEND_DESTCOLOR = 9;
constexpr int BLEND_INVDESTCOLOR = 10;

// Comparisons.
constexpr int CMP_NEVER = 1;
constexpr int CMP_LESS = 2;
constexpr int CMP_EQUAL = 3;
constexpr int CMP_LESSEQUAL = 4;
constexpr int CMP_GREATER = 5;
constexpr int CMP_NOTEQUAL = 6;
constexpr int CMP_GREATEREQUAL = 7;
constexpr int CMP_ALWAYS = 8;

// Cull modes: clockwise means clockwise on the screen, y downward.
constexpr int CULL_NONE = 1;
constexpr int CULL_CW = 2;
constexpr int CULL_CCW = 3;

constexpr int FILL_POINT = 1;
constexpr int FILL_WIREFRAME = 2;
constexpr int FILL_SOLID = 3;

constexpr int STENCILOP_KEEP = 1;
constexpr int STENCILOP_ZERO = 2;
constexpr int STENCILOP_REPLACE = 3;
constexpr int STENCILOP_INCRSAT = 4;
constexpr int STENCILOP_DECRSAT = 5;
constexpr int STENCILOP_INVERT = 6;
constexpr int STENCILOP_INCR = 7;
constexpr int STENCILOP_DECR = 8;

// Sampler states and their values.
constexpr int SAMP_ADDRESSU = 1;
constexpr int SAMP_ADDRESSV = 2;
constexpr int SAMP_MAGFILTER = 5;
constexpr int SAMP_MINFILTER = 6;
constexpr int SAMP_MIPFILTER = 7;
constexpr int SAMP_COUNT = 14;
constexpr int ADDRESS_WRAP = 1;
constexpr int ADDRESS_MIRROR = 2;
constexpr int ADDRESS_CLAMP = 3;
constexpr int FILTER_NONE = 0;
constexpr int FILTER_POINT = 1;
constexpr int FILTER_LINEAR = 2;

constexpr int MAX_STAGES = 8;

// Primitive types.
constexpr int PT_POINTLIST = 1;
constexpr int PT_LINELIST = 2;
constexpr int PT_LINESTRIP = 3;
constexpr int PT_TRIANGLELIST = 4;
constexpr int PT_TRIANGLESTRIP = 5;
constexpr int PT_TRIANGLEFAN = 6;
// The vertex count of primCount primitives of a type.
int vertexCountOf(int primitiveType, int primCount);

// Formats.
constexpr int FMT_UNKNOWN = 0;
constexpr int FMT_R8G8B8 = 20;
constexpr int FMT_A8R8G8B8 = 21;
constexpr int FMT_X8R8G8B8 = 22;
constexpr int FMT_R5G6B5 = 23;
constexpr int FMT_D24S8 = 75;
constexpr int FMT_INDEX16 = 101;
constexpr int FMT_DXT1 = 0x31545844;

constexpr int POOL_DEFAULT = 0;
constexpr int POOL_MANAGED = 1;
constexpr int POOL_SYSTEMMEM = 2;

constexpr std::uint32_t USAGE_RENDERTARGET = 0x1;
constexpr std::uint32_t USAGE_DEPTHSTENCIL = 0x2;
constexpr std::uint32_t USAGE_WRITEONLY = 0x8;
constexpr std::uint32_t USAGE_DYNAMIC = 0x200;

constexpr std::uint32_t LOCK_READONLY = 0x10;
constexpr std::uint32_t LOCK_DISCARD = 0x2000;

constexpr std::uint32_t CLEAR_TARGET = 1;
constexpr std::uint32_t CLEAR_ZBUFFER = 2;
constexpr std::uint32_t CLEAR_STENCIL = 4;

constexpr int MULTISAMPLE_NONE = 0;
constexpr int SWAPEFFECT_DISCARD = 1;
constexpr std::uint32_t PRESENT_INTERVAL_ONE = 1;
constexpr std::uint32_t PRESENT_INTERVAL_IMMEDIATE = 0x80000000;

constexpr int QUERY_EVENT = 8;
constexpr std::uint32_t ISSUE_END = 1;
constexpr std::uint32_t GETDATA_FLUSH = 1;

constexpr int STATEBLOCK_ALL = 1;

constexpr int TEXF_NONE = 0;
constexpr int TEXF_POINT = 1;
constexpr int TEXF_LINEAR = 2;

// Vertex-declaration element types and usages.
constexpr int DECLTYPE_FLOAT1 = 0;
constexpr int DECLTYPE_FLOAT2 = 1;
constexpr int DECLTYPE_FLOAT3 = 2;
constexpr int DECLTYPE_FLOAT4 = 3;
constexpr int DECLTYPE_COLOR = 4;
constexpr int DECLTYPE_UBYTE4 = 5;
constexpr int DECLTYPE_UNUSED = 17;
constexpr int DECLUSAGE_POSITION = 0;
constexpr int DECLUSAGE_BLENDWEIGHT = 1;
constexpr int DECLUSAGE_BLENDINDICES = 2;
constexpr int DECLUSAGE_NORMAL = 3;
constexpr int DECLUSAGE_TEXCOORD = 5;
constexpr int DECLUSAGE_TANGENT = 6;
constexpr int DECLUSAGE_BINORMAL = 7;
constexpr int DECLUSAGE_COLOR = 10;

struct VertexElement {
    std::uint16_t stream;
    std::uint16_t offset;
    std::uint8_t type;
    std::uint8_t method;
    std::uint8_t usage;
    std::uint8_t usageIndex;
};
// The element that ends a declaration.
constexpr VertexElement DECL_END = {0xFF, 0, DECLTYPE_UNUSED, 0, 0, 0};

// Shader attribute locations by element usage: the effect files declare their vertex inputs
// at these locations.
constexpr int ATTRIB_POSITION = 0;
constexpr int ATTRIB_NORMAL = 1;
constexpr int ATTRIB_COLOR = 2;
constexpr int ATTRIB_TEXCOORD0 = 3;
constexpr int ATTRIB_TEXCOORD1 = 4;
constexpr int ATTRIB_TEXCOORD2 = 5;
constexpr int ATTRIB_TANGENT = 6;
constexpr int ATTRIB_BINORMAL = 7;
constexpr int ATTRIB_BLENDINDICES = 8;
constexpr int ATTRIB_BLENDWEIGHT = 9;
constexpr int ATTRIB_COUNT = 10;

struct DisplayMode {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t refreshRate;
    int format;
};

struct PresentParameters {
    std::uint32_t backBufferWidth;
    std::uint32_t backBufferHeight;
    int backBufferFormat;
    std::uint32_t backBufferCount;
    int multiSampleType;
    std::uint32_t multiSampleQuality;
    int swapEffect;
    // The window to present into; null draws off screen only.
    SDL_Window* deviceWindow;
    bool windowed;
    bool enableAutoDepthStencil;
    int autoDepthStencilFormat;
    std::uint32_t flags;
    std::uint32_t fullScreenRefreshRate;
    std::uint32_t presentationInterval;
};

struct Viewport {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t width;
    std::uint32_t height;
    float minZ;
    float maxZ;
};

struct ColorValue {
    float r, g, b, a;
};

struct Vector3 {
    float x, y, z;
};

// A light in the device's layout.
struct Light {
    int type; // 1 point, 2 spot, 3 directional
    ColorValue diffuse;
    ColorValue specular;
    ColorValue ambient;
    Vector3 position;
    Vector3 direction;
    float range;
    float falloff;
    float attenuation0;
    float attenuation1;
    float attenuation2;
    float theta;
    float phi;
};

struct Material {
    ColorValue diffuse;
    ColorValue ambient;
    ColorValue specular;
    ColorValue emissive;
    float power;
};

struct Caps {
    std::uint32_t devCaps;
    std::uint32_t vertexShaderVersion;
    std::uint32_t pixelShaderVersion;
};
constexpr std::uint32_t DEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;

constexpr int CREATE_SOFTWARE_VERTEXPROCESSING = 32;
constexpr int CREATE_HARDWARE_VERTEXPROCESSING = 64;

// Packs four channels 0..255 as the device's colour word: alpha in the top byte, then red,
// green, blue (bytes blue, green, red, alpha in memory).
constexpr std::uint32_t packArgb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

} // namespace gfx
