/*
 * Scatters grass and flowers over the terrain inside a rectangle around an actor. The whole build
 * runs inside begin: the area and the model list are set up, the terrain textures are reloaded for
 * reading, a colour bitmap of the ground is made, and then a grass pass and a flower pass place
 * copies at random points. Each try goes through sampleSurface, which finds the ground, its light
 * and its key colour, and through a grid that keeps copies apart. The passes share the instance
 * table, whose hue order and indices must not change once nodes exist; finishNodes closes the
 * build.
 */
#include "particle/grass_scatter.h"

#include "data/text_file_reader.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/shader_data.h"
#include "engine/material/texture.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/traces.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

const char* const KEY_IMAGE = "objects\\px_scatter.tga";
const char* const KEY_LIST = "objects/px_scatter.TXT";
// The name scan in loadScatterConfig uses %1023s, one less than this for the terminator; change
// both together.
constexpr int LINE_SIZE = 1024;

// Per terrain shader: the textures and mapping channels it needs, the light texture (-1: none) and
// the key-colour texture.
struct SurfaceKind {
    const char* shader;
    int textures;
    int channels;
    int lightLayer;
    int keyLayer;
};
// The position in this table is the terrain's kind, and sampleSurface tests for 1 and 2 by number,
// so the order matters. The texture counts guard the layer numbers: key layer 4 needs 5 textures.
constexpr SurfaceKind SURFACE_KINDS[] = {
    {"Grass1+s", 2, 2, -1, 1}, {"Terrain3+s_RGB", 5, 2, 3, 4}, {"Lightmap2+s", 3, 3, 1, 2}};

// Gives the index into SURFACE_KINDS, or -1 for a mesh that is not terrain; collectScatterMeshes
// uses the sign as its filter. The shader name must match in full, case aside.
int surfaceKindOf(const eMaterial* material) {
    if (!material || !material->shaderData || !material->shaderData->description)
        return -1;
    const char* shader = material->shaderData->description->name.c_str();
    for (int k = 0; k < 3; ++k)
        if (strcasecmp(shader, SURFACE_KINDS[k].shader) == 0)
            return k;
    return -1;
}

// The first component of the material's shader parameter of that name, whatever its type.
float shaderValue(const eMaterial* material, const char* name, int component, float fallback) {
    const eShaderData* data = material ? material->shaderData.get() : nullptr;
    if (!data || !data->description)
        return fallback;
    for (const eShaderParam& param : data->description->parameters) {
        if (param.name != name)
            continue;
        // Offsets are in bytes and values in 4-byte words: offset 16 with component 2 reads word
        // 6. A component beyond the parameter's own size gives the fallback instead of a
        // neighbour's value.
        const int word = param.offset / 4 + component;
        if (word >= data->values.count() || component >= eShaderDesc::wordsOf(param.type))
            return fallback;
        float value;
        std::memcpy(&value, &data->values[word], sizeof value);
        return value;
    }
    return fallback;
}

int channel(std::uint32_t color, int c) {
    // Channel 0 is the lowest byte: 0x804020 splits into 32, 64 and 128 for c = 0, 1 and 2.
    return int((color >> (8 * c)) & 0xff);
}

// Keeps, beside the trace's world point, the hit in the mesh's own space for interpolation.
class ScatterTrace final : public eVerticalTrace {
public:
    int onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override {
        // The base class decides whether a hit replaces the kept one but does not report it here,
        // so its result is compared before and after. The local point is stored just when
        // something changed; otherwise it would belong to a different triangle than lowerTri.
        const eTriMesh* node = lowerNode;
        const std::int32_t triangle = lowerTri;
        const ePoint3 point = lowerPoint;
        const int answer = eVerticalTrace::onTriHit(p, mesh, tri, plane);
        if (lowerNode != node || lowerTri != triangle || !(lowerPoint == point))
            localHit = p;
        return answer;
    }
    ePoint3 localHit{0.0f, 0.0f, 0.0f};
};

// Barycentric weights of p in the triangle (p is on its plane up to rounding).
void barycentric(const ePoint3 c[3], const ePoint3& p, float w[3]) {
    // Solves p = c0 + w1 * e0 + w2 * e1 with dot products. For corners (0,0,0), (1,0,0), (0,1,0)
    // and p = (0.25, 0.5, 0) the weights are 0.25, 0.25 and 0.5.
    const ePoint3 e0 = c[1] - c[0], e1 = c[2] - c[0], d = p - c[0];
    const float d00 = e0.dot(e0), d01 = e0.dot(e1), d11 = e1.dot(e1), d20 = d.dot(e0), d21 = d.dot(e1);
    const float denominator = d00 * d11 - d01 * d01;
    // A triangle without area has no unique weights, so the first corner takes all. The negated
    // test also catches NaN.
    if (!(std::fabs(denominator) > 0.0f)) {
        w[0] = 1.0f, w[1] = w[2] = 0.0f;
        return;
    }
    w[1] = (d11 * d20 - d01 * d21) / denominator;
    w[2] = (d00 * d21 - d01 * d20) / denominator;
    w[0] = 1.0f - w[1] - w[2];
}

} // namespace

// One terrain hit. The terrain pointer leads into _terrain and is good only until that vector
// changes; world is used for placing, local for interpolating within the mesh.
struct eGrassScatter::GroundHit {
    const Terrain* terrain = nullptr;
    int triangle = -1;
    ePoint3 world{0.0f, 0.0f, 0.0f};
    ePoint3 local{0.0f, 0.0f, 0.0f};
};

eScatterGrid::eScatterGrid(float minX, float minY, float maxX, float maxY)
    : _minX(minX), _minY(minY), _extentX(maxX - minX), _extentY(maxY - minY),
      _cells(std::size_t(CELLS * CELLS)) {}

// Positions outside the rectangle fall into the border cells. As insert and isFree both clamp
// through here, objects beyond the edge still meet in the same cells.
int eScatterGrid::cellOf(float c, float minimum, float extent) const {
    // A flat or inverted rectangle has one usable column; a NaN or huge value must not reach the
    // integer conversion.
    if (!(extent > 0.0f))
        return 0;
    const float cell = (c - minimum) * float(CELLS) / extent;
    if (!(cell >= 0.0f))
        return 0;
    if (cell >= float(CELLS - 1))
        return CELLS - 1;
    return int(cell);
}

// The gap required between centres is the larger of the two radii, not their sum: radii 10 and 30
// need a distance of 30, and exactly 30 is free. Looking through the cells under the new radius is
// enough, because an older object with a larger reach was inserted into every cell under its own
// radius, including the one that holds this position.
bool eScatterGrid::isFree(const ePoint3& position, float radius) const {
    const int x0 = cellOf(position.x - radius, _minX, _extentX),
              x1 = cellOf(position.x + radius, _minX, _extentX);
    const int y0 = cellOf(position.y - radius, _minY, _extentY),
              y1 = cellOf(position.y + radius, _minY, _extentY);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            for (const eGrassScatterObject* other : _cells[std::size_t(y * CELLS + x)]) {
                const float reach = std::max(radius, other->radius);
                const ePoint3 d = other->position - position;
                if (d.x * d.x + d.y * d.y + d.z * d.z < reach * reach)
                    return false;
            }
    return true;
}

void eScatterGrid::insert(const eGrassScatterObject* object) {
    const ePoint3& p = object->position;
    const float r = object->radius;
    const int x0 = cellOf(p.x - r, _minX, _extentX), x1 = cellOf(p.x + r, _minX, _extentX);
    const int y0 = cellOf(p.y - r, _minY, _extentY), y1 = cellOf(p.y + r, _minY, _extentY);
    // The grid keeps bare pointers, one in each cell touched, so the caller must keep the object
    // alive and at a fixed address for as long as isFree is called.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            _cells[std::size_t(y * CELLS + x)].push_back(object);
}

E_TABLE_CLASS_RECORD(eGrassScatter, Gadget, eCreate<eGrassScatter>, eGrassScatter::meta);

eGrassScatter::eGrassScatter() = default;
eGrassScatter::~eGrassScatter() = default;

Actor* eGrassScatter::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    const auto started = std::chrono::steady_clock::now();
    // Everything is placed before begin returns; without an owner there is no area, and just the
    // time is printed.
    if (owner)
        build(owner);
    std::printf("time:%5.2f s.\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return owner;
}

void eGrassScatter::build(Actor* owner) {
    std::printf("%-30s: ", owner->getName().c_str());
    std::fflush(stdout);
    setAreaFromOwner(owner);
    _ownerHeight = owner->getWorldSRP().position.z;
    // Reset for every build, ahead of the first random draw, so that the same input can give the
    // same scatter. Adding, removing or reordering draws changes the result.
    randomSeed = 77;
    loadScatterConfig();
    // Needs no area yet, but must come before the first sampleSurface call, which finds nothing
    // while _terrain is empty.
    prepareTerrain(eScene::current());

    // A stand-in actor with a tall box lives in the scene while the build runs; it leaves it even
    // when a fatal error ends the build.
    eRef<Actor> boxOwner(new Actor());
    boxOwner->setName(eString("ALBoxOwner"));
    const float bounds[6] = {-10.0f, -10.0f, -10000.0f, 10.0f, 10.0f, 10000.0f};
    boxOwner->setALBox(new eALBox(boxOwner.get(), bounds));
    eGroup* globalEnv = getGlobalEnv();
    if (globalEnv)
        globalEnv->attachChild(boxOwner.get());
    // Declared after boxOwner, so it is destroyed first, while the actor still exists. The box was
    // built with a pointer to the actor and is taken off it here as well.
    struct Detach {
        eRef<Actor>& actor;
        ~Detach() {
            if (eGroup* parent = actor->getParent())
                parent->detachChild(actor.get());
            actor->setALBox(nullptr);
        }
    } detach{boxOwner};

    // The radius of the chosen grass is the wanted pixel size, so loadScatterConfig must have set
    // _grassInstance. The texture has to exist before the passes, since prepareInstanceMesh puts
    // it into each model's material.
    eRef<eBitmap> colors = makeAreaColorBitmap(_instances[std::size_t(_grassInstance)].radius);
    makeAreaColorTexture(colors.get());
    std::printf("   - scatter at (%6i,%6i,%6i,%i) / [%6i,%6i,%6i,%i]x[%6i,%6i,%6i,%i]: ", int(_areaOrigin.x),
                int(_areaOrigin.y), int(_areaOrigin.z), int(_areaOrigin.w), int(_areaU.x), int(_areaU.y),
                int(_areaU.z), int(_areaU.w), int(_areaV.x), int(_areaV.y), int(_areaV.z), int(_areaV.w));
    std::fflush(stdout);
    // Each pass has a grid of its own, so flowers keep clear of other flowers but may stand among
    // the grass.
    scatterPass(true, numGrasses);
    scatterPass(false, numFlowers);
    finishNodes();
}

void eGrassScatter::collectScatterMeshes(std::vector<eTriMesh*>& found, eNode* root) {
    if (!root)
        return;
    if (root->isKindOf(&eTriMesh::typeInfo) &&
        surfaceKindOf(static_cast<eTriMesh*>(root)->getMaterial()) >= 0)
        found.push_back(static_cast<eTriMesh*>(root));
    if (root->isKindOf(&eGroup::typeInfo)) {
        auto* group = static_cast<eGroup*>(root);
        for (int i = 0; i < group->childCount(); ++i)
            collectScatterMeshes(found, group->child(i));
    }
}

void eGrassScatter::prepareTerrain(eNode* root) {
    std::vector<eTriMesh*> meshes;
    collectScatterMeshes(meshes, root);
    _terrain.clear();
    for (eTriMesh* mesh : meshes) {
        eMaterial* material = mesh->getMaterial();
        const int kind = surfaceKindOf(material);
        const SurfaceKind& needs = SURFACE_KINDS[kind];
        const int textures = material->layers.count();
        if (textures < needs.textures)
            errorf("%s: Nie wiem dlaczego, ale materiał '%s' ma %i tekstur.\nPowinien mieć conajmniej %i.",
                   mesh->getFullName().c_str(), material->name.c_str(), textures, needs.textures);
        // A mesh without geometry counts as having no mapping channels and ends in the error
        // below.
        const eGeoSet* set = mesh->getGeoSet();
        const int channels = set ? set->numTexCoordArrays : 0;
        if (channels < needs.channels)
            errorf("%s: Nie wiem dlaczego, ale mesh ma tylko %i kanałów mapowainia.\nPowinien mieć "
                   "conajmniej %i.",
                   mesh->getFullName().c_str(), channels, needs.channels);
        Terrain terrain;
        terrain.mesh = mesh;
        terrain.kind = kind;
        // This material is never drawn; it holds the reloaded bitmaps under the same layer numbers
        // as the mesh's own material, for readTexture. A layer without a bitmap stays null.
        terrain.query = new eMaterial();
        terrain.query->setNumTextures(textures);
        for (int i = 0; i < textures; ++i) {
            eBitmap* shown = material->layers[i] ? material->layers[i]->bitmap.get() : nullptr;
            // The drawn bitmap may be compressed or resized; the file is read again.
            eRef<eBitmap> bitmap = shown && !shown->getName().isEmpty()
                                       ? loadSharedBitmap(shown->getName().c_str())
                                       : eRef<eBitmap>(shown);
            terrain.query->layers[i] = bitmap ? new eTexture(bitmap.get()) : nullptr;
        }
        _terrain.push_back(terrain);
    }
}

bool eGrassScatter::traceTerrain(const ePoint3& point, GroundHit& hit) {
    if (_terrain.empty())
        return false;
    ScatterTrace trace;
    trace.setCollisionKind(0);
    trace.reset();
    // With useHeight the search is centred on the owner's height: at height 100 it spans 50 either
    // way, so ground above or below the box is ignored. Otherwise it reaches 10000 either way from
    // the point's own z.
    if (useHeight != 0.0f)
        trace.setSegment(ePoint3(point.x, point.y, _ownerHeight), -height * 0.5f, height * 0.5f, height);
    else
        trace.setSegment(ePoint3(point.x, point.y, point.z), -10000.0f, 10000.0f, 10000.0f);
    // Copied, so that every mesh is tested against the same segment whatever tracing does to the
    // fields of trace.
    const ePoint3 from = trace.start, to = trace.end;
    // One trace object runs over all meshes and carries its kept hit from one to the next, so a
    // single result remains at the end.
    for (const Terrain& terrain : _terrain)
        trace.traceSegment(terrain.mesh, from, to);
    if (!trace.lowerNode)
        return false;
    // The trace knows only the node; the matching entry is needed for its kind and its readable
    // textures.
    for (const Terrain& terrain : _terrain)
        if (terrain.mesh == trace.lowerNode) {
            hit.terrain = &terrain;
            hit.triangle = trace.lowerTri;
            hit.world = trace.lowerPoint;
            hit.local = trace.localHit;
            return true;
        }
    return false;
}

bool eGrassScatter::traceGround(const ePoint3& point, ePoint3& ground) {
    GroundHit hit;
    if (!traceTerrain(point, hit))
        return false;
    ground = hit.world;
    return true;
}

std::uint32_t eGrassScatter::readTexture(const Terrain& terrain, int layer, float u, float v) const {
    const eTexture* texture =
        layer < terrain.query->layers.count() ? terrain.query->layers[layer].get() : nullptr;
    // Missing textures read as white. For the shadow layer of kind 1 that means full shadow, where
    // nothing is planted.
    if (!texture || !texture->bitmap)
        return 0xffffffffu;
    return texture->bitmap->getPixelUV(u, v, true, true);
}

// Looks at the ground under point and moves point onto it. With testOnly it stops after the colour
// and answers SAMPLE_HIT, which is all makeAreaColorBitmap needs; otherwise it also multiplies
// scale by light and key brightness and returns the instance to plant. The caller must set scale
// beforehand, as it is never initialised here.
int eGrassScatter::sampleSurface(ePoint3& point, float& scale, std::uint32_t& color, bool grassPass,
                                 bool testOnly) {
    if (_terrain.empty())
        return SAMPLE_NONE;
    color = 0xffffffffu;
    GroundHit hit;
    if (!traceTerrain(point, hit))
        return SAMPLE_NONE;
    const Terrain& terrain = *hit.terrain;
    const eGeoSet* set = terrain.mesh->getGeoSet();
    int vertices[3];
    ePoint3 corners[3];
    if (!set || !getTriangleCorners(*set, std::uint32_t(hit.triangle), vertices, corners))
        return SAMPLE_NONE;
    float w[3];
    barycentric(corners, hit.local, w);
    float u = 0.0f, v = 0.0f;
    ePoint4 vertexColor(1.0f, 1.0f, 1.0f, 1.0f);
    // The second mapping channel addresses both the light and the key texture; prepareTerrain has
    // checked that there are at least two.
    const auto* uv = set->texCoords[1].get();
    const auto* colors = set->colors.get();
    // White is the neutral value for a mesh without vertex colours; with colours, the sum below
    // has to start from zero.
    if (colors)
        vertexColor = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        if (uv && vertices[i] < uv->count) {
            u += w[i] * (*uv)[vertices[i]].x;
            v += w[i] * (*uv)[vertices[i]].y;
        }
        if (colors && vertices[i] < colors->count) {
            const ePoint4& c = (*colors)[vertices[i]];
            vertexColor = ePoint4(vertexColor.x + w[i] * c.x, vertexColor.y + w[i] * c.y,
                                  vertexColor.z + w[i] * c.z, vertexColor.w + w[i] * c.w);
        }
    }

    const SurfaceKind& kind = SURFACE_KINDS[terrain.kind];
    int lightness = 255;
    // Here the light map gives the colour directly. With the fallback limits 0 and 0.5, doubled to
    // 0 and 1, a channel of 204 stays 204, while 100 is raised to the minimum shadow, 153 at 0.6.
    // That minimum must not exceed 1, as std::clamp needs ordered bounds. lightness stays 255, so
    // these shadows do not thin out the plants.
    if (terrain.kind == 2) {
        const std::uint32_t light = readTexture(terrain, kind.lightLayer, u, v);
        const eMaterial* material = terrain.mesh->getMaterial();
        const float lo = 2.0f * shaderValue(material, "g_minLightmapVal", 0, 0.0f);
        const float hi = 2.0f * shaderValue(material, "g_maxLightmapVal", 0, 0.5f);
        color = 0xff000000u;
        for (int c = 0; c < 3; ++c) {
            const float l = std::clamp(lo + (hi - lo) * float(channel(light, c)) / 255.0f, _minShadow, 1.0f);
            color |= (std::uint32_t(int(l * 255.0f)) & 0xff) << (8 * c);
        }
    } else {
        int r = 0, g = 0, b = 0;
        std::uint32_t base = 25u | (25u << 8) | (76u << 16);
        if (terrain.kind == 1) {
            const std::uint32_t shadow = readTexture(terrain, kind.lightLayer, u, v);
            r = channel(shadow, 0), g = channel(shadow, 1), b = channel(shadow, 2);
            const eMaterial* material = terrain.mesh->getMaterial();
            base = 0;
            for (int c = 0; c < 3; ++c)
                base |=
                    (std::uint32_t(int(shaderValue(material, "g_shadowConstantColor", c, 0.0f) * 255.0f)) &
                     0xff)
                    << (8 * c);
        }
        // Moves a towards to by t/256. Red and green each pull lightness towards 0: red 128 brings
        // 255 to 127, and green 128 then brings that to 63. Blue does not affect lightness; it
        // darkens the colour instead, so 51 gives a light of 0.8.
        const auto mix = [](int a, int to, int t) { return a + (((to - a) * t) >> 8); };
        lightness = mix(mix(255, 0, r), 0, g);
        const float light = std::max(_minShadow, 1.0f - float(b) / 255.0f);
        color = shadeColor(light, base, vertexColor);
    }
    const std::uint32_t key = readTexture(terrain, kind.keyLayer, u, v);

    point = hit.world;
    if (testOnly)
        return SAMPLE_HIT;
    // Ground this dark stays bare. Above it, the factor below runs from 0.7 at 16 to 1 at 255, 239
    // being the distance between the two.
    if (lightness < 16)
        return SAMPLE_NONE;
    scale *= 0.7f + 0.3f * float(lightness - 16) / 239.0f;
    float hue, saturation, value;
    rgbToHsv(float(channel(key, 0)) / 255.0f, float(channel(key, 1)) / 255.0f,
             float(channel(key, 2)) / 255.0f, hue, saturation, value);
    // A nearly black key colour means no plants; brighter ones scale the copy by 0.74 up to 1.1.
    if (!(value > 0.1f))
        return SAMPLE_NONE;
    scale *= 0.7f + 0.4f * value;
    return chooseInstance(hue, grassPass);
}

// Paints the ground's colour over the area, columns along U and rows along V. Every pixel averages
// up to four samples; misses and black samples are left out, and a pixel with none left becomes
// black, the mark that fillBlackWithAverage looks for.
eRef<eBitmap> eGrassScatter::makeAreaColorBitmap(float pixelSize) {
    const int width = areaBitmapSide(_areaU, pixelSize), height = areaBitmapSide(_areaV, pixelSize);
    std::printf("bitmap %3ix%-3i", width, height);
    std::fflush(stdout);
    eRef<eBitmap> bitmap(new eBitmap(width, height, eBitmap::RGBX8));
    static constexpr float OFFSETS[4][2] = {{-0.3f, -0.3f}, {0.3f, -0.3f}, {-0.3f, 0.3f}, {0.3f, 0.3f}};
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            float sums[3] = {0.0f, 0.0f, 0.0f};
            int counted = 0;
            for (const auto& offset : OFFSETS) {
                // Samples lie 0.3 of a pixel either side of its centre: column 1 of 4 with offset
                // -0.3 gives s = 1.2 / 4 = 0.3.
                const float s = (offset[0] + float(j) + 0.5f) / float(width);
                const float t = (offset[1] + float(i) + 0.5f) / float(height);
                ePoint3 point(_areaOrigin.x + s * _areaU.x + t * _areaV.x,
                              _areaOrigin.y + s * _areaU.y + t * _areaV.y, 0.0f);
                float scale = 1.0f;
                std::uint32_t color = 0;
                if (sampleSurface(point, scale, color, false, true) == SAMPLE_NONE ||
                    (color & 0xffffffu) == 0)
                    continue;
                for (int c = 0; c < 3; ++c)
                    sums[c] += float(channel(color, c));
                ++counted;
            }
            bitmap->setPixel(j, i, averageSampleColor(sums, counted));
        }
    return bitmap;
}

void eGrassScatter::scatterPass(bool grassPass, int count) {
    std::printf("%s: ", grassPass ? "<grass>" : "<flowers>");
    std::printf("%3i%%", 0);
    std::fflush(stdout);

    eGroup* parent = getGlobalEnv();
    if (parent) {
        eNode* master = parent->findChild(eString("#master_ambient_env"));
        if (master && master->isKindOf(&eEnvironment::typeInfo))
            parent = static_cast<eGroup*>(master);
    }
    // Any one model might receive every copy of the pass, so each node gets the full count as
    // room, and finishNodes trims it. A negative count gives no room and no tries.
    const int room = std::max(count, 0);
    for (int index = 0; index < int(_instances.size()); ++index) {
        Instance& model = _instances[std::size_t(index)];
        // The grass pass builds a node for the chosen grass alone, the flower pass one for every
        // flower. A model must have its node before the loop below can pick it.
        if (model.isGrass != grassPass || (grassPass && index != _grassInstance))
            continue;
        // The factory shares one loaded object among its users, so the scatter works on a clone.
        eRef<eRefCounter> loaded = theFactory.getShared(model.name, loadObjectProxy);
        eRef<eNode> copy;
        if (loaded && loaded->isKindOf(&eNode::typeInfo)) {
            eCloner cloner;
            copy = static_cast<eNode*>(cloner.clone(loaded.get()));
        }
        // The object loader wraps an archive's single mesh in a group.
        if (copy && copy->isKindOf(&eGroup::typeInfo) &&
            static_cast<eGroup*>(copy.get())->childCount() == 1) {
            // This reference must be taken before the detach; the mesh could otherwise die
            // together with its group.
            eRef<eNode> only(static_cast<eGroup*>(copy.get())->child(0));
            if (only->isKindOf(&eTriMesh::typeInfo)) {
                only->detach();
                copy = only;
            }
        }
        if (!copy || !copy->isKindOf(&eTriMesh::typeInfo))
            errorf("%s: Może być tylko jeden mesh w obiekcie.", model.name.c_str());
        auto* mesh = static_cast<eTriMesh*>(copy.get());
        prepareInstanceMesh(mesh, model.name);
        mesh->effect = theDXRenderer.getGrassEffect();
        createInstanceNode(index, mesh, room, parent);
    }

    _instanceQueries = 0;
    // The area may be rotated, while the grid is aligned to the axes, so the grid spans the
    // bounding rectangle of all four corners.
    float minX = _areaOrigin.x, maxX = minX, minY = _areaOrigin.y, maxY = minY;
    const float cornerX[3] = {_areaOrigin.x + _areaU.x, _areaOrigin.x + _areaV.x,
                              _areaOrigin.x + _areaU.x + _areaV.x};
    const float cornerY[3] = {_areaOrigin.y + _areaU.y, _areaOrigin.y + _areaV.y,
                              _areaOrigin.y + _areaU.y + _areaV.y};
    for (int i = 0; i < 3; ++i) {
        minX = std::min(minX, cornerX[i]), maxX = std::max(maxX, cornerX[i]);
        minY = std::min(minY, cornerY[i]), maxY = std::max(maxY, cornerY[i]);
    }
    eScatterGrid grid(minX, minY, maxX, maxY);
    // Held by pointer because the grid stores addresses, and growing the vector must not move the
    // objects.
    std::vector<std::unique_ptr<eGrassScatterObject>> placed;

    // Counts failures in a row, since each success resets them. It ends a pass whose ground is
    // full or unsuitable, so fewer than count copies can result.
    const int failureLimit = grassPass ? 1000 : 10000;
    int failures = 0, done = 0, shown = 0;
    while (done < count) {
        const float s = randomRange(0.0f, 1.0f), t = randomRange(0.0f, 1.0f);
        ePoint3 ground(_areaOrigin.x + s * _areaU.x + t * _areaV.x,
                       _areaOrigin.y + s * _areaU.y + t * _areaV.y, 0.0f);
        float scale = 0.7f + 0.5f * randomRange(0.0f, 1.0f);
        std::uint32_t color = 0;
        const int chosen = sampleSurface(ground, scale, color, grassPass, false);
        bool success = false;
        if (chosen >= 0) {
            Instance& model = _instances[std::size_t(chosen)];
            const float angle = randomRange(0.0f, 1.0f) * 6.2831853f;
            const ePoint3 ax(std::cos(angle), std::sin(angle), 0.0f),
                ay(-std::sin(angle), std::cos(angle), 0.0f);
            // The square root of 2 takes the probes to the corners of a square with half side
            // radius * scale: 10 becomes 14.14. All four corners must find ground, which keeps
            // copies off the terrain's edges.
            const float k = model.radius * scale * 1.4142135f;
            ePoint3 g[4];
            const ePoint3 corners[4] = {ground + ax * k, ground - ax * k, ground + ay * k, ground - ay * k};
            bool grounded = true;
            for (int i = 0; i < 4 && grounded; ++i)
                grounded = traceGround(corners[i], g[i]);
            // The centre is compared with the midpoints of opposite corners. An even slope passes,
            // as corners at 0 and 40 meet a centre at 20, but a bump with the centre at 40 and
            // both corners at 20 is off by 20 and rejected.
            if (grounded && (ground - (g[0] + g[1]) * 0.5f).length() < 15.0f &&
                (ground - (g[2] + g[3]) * 0.5f).length() < 15.0f) {
                const float r = model.radius * scale;
                if (grid.isFree(ground, r)) {
                    // The two horizontal axes are tilted along the probed ground, while the third
                    // below stays vertical, so plants follow the slope but grow upwards. Each axis
                    // has the length scale.
                    const ePoint3 x = (g[0] - g[1]).normalized() * scale,
                                  y = (g[2] - g[3]).normalized() * scale;
                    eMatrix4 m = eMatrix4::identity();
                    m[0][0] = x.x, m[0][1] = x.y, m[0][2] = x.z;
                    m[1][0] = y.x, m[1][1] = y.y, m[1][2] = y.z;
                    m[2][0] = 0.0f, m[2][1] = 0.0f, m[2][2] = scale;
                    m[3][0] = ground.x, m[3][1] = ground.y, m[3][2] = ground.z;
                    // The position is stored before insert, which reads it to find the cells.
                    placed.push_back(std::make_unique<eGrassScatterObject>(eGrassScatterObject{r, ground}));
                    grid.insert(placed.back().get());
                    placeCopy(chosen, m);
                    ++done;
                    success = true;
                }
            }
        }
        if (success) {
            failures = 0;
            // Percentage rounded up: 1 of 300 shows 1, and 300 of 300 shows 100. The 64-bit sum
            // keeps large counts from overflowing, and count is above 0 inside this loop.
            const int progress = int((std::int64_t(count) - 1 + 100 * std::int64_t(done)) / count);
            if (progress != shown) {
                char text[16];
                const int length = std::snprintf(text, sizeof text, "%3i%%", progress);
                // The text is four characters wide up to 100%, so stepping back by the new length
                // covers the old figure exactly.
                for (int i = 0; i < length; ++i)
                    std::putchar('\b');
                std::fputs(text, stdout);
                std::fflush(stdout);
                shown = progress;
            }
        } else if (++failures > failureLimit) {
            break;
        }
    }
    std::printf("  ");
    std::fflush(stdout);
}

void eGrassScatter::makeAreaColorTexture(eBitmap* bitmap) {
    // Changes the caller's bitmap in place and has to precede the texture made from it, or the
    // unsampled black spots would show on the plants.
    fillBlackWithAverage(*bitmap);
    eRef<eTexture> texture(new eTexture(bitmap));
    texture->flags |= eTexture::CLAMP_U | eTexture::CLAMP_V;
    _areaColorTexture = texture;
}

void eGrassScatter::setArea(const ePoint4& origin, const ePoint4& u, const ePoint4& v) {
    _areaOrigin = origin;
    _areaU = u;
    _areaV = v;
}

void eGrassScatter::setDegradation(float start, float range) noexcept {
    _degradationStart = start;
    _degradationRange = range;
}

// Appends at the end without setting a hue or sorting again, whereas chooseInstance expects
// ascending hues. The returned index holds until the table is next loaded or reordered.
int eGrassScatter::addInstance(const eString& name, float radius, float nodeSize, bool isGrass) {
    Instance added;
    added.name = name;
    added.radius = radius;
    added.nodeSize = nodeSize;
    added.isGrass = isGrass;
    _instances.push_back(added);
    return int(_instances.size()) - 1;
}

// Expects the degradation and area values to be set already, as they are handed to the node here.
// The index is checked by at(), and model.node shares ownership, so the returned pointer lasts as
// long as that entry keeps it.
eMultiTransform* eGrassScatter::createInstanceNode(int index, eTriMesh* mesh, int room, eGroup* parent) {
    Instance& model = _instances.at(std::size_t(index));
    eRef<eMultiTransform> node(new eMultiTransform());
    node->setFade(_degradationStart, _degradationRange);
    node->attachChild(mesh);
    node->setInstanceCount(room);
    node->setTag(index);
    node->setSwayFactor(model.nodeSize);
    node->setName(eString("mx: ") + model.name);
    node->setTexGen(_areaOrigin, _areaU, _areaV);
    if (parent)
        parent->attachChild(node.get());
    model.node = node;
    model.placedCount = 0;
    return node.get();
}

void eGrassScatter::placeCopy(int index, const eMatrix4& transform) {
    Instance& model = _instances.at(std::size_t(index));
    if (!model.node)
        errorf("eGrassScatter: '%s' has no node to place copies in.", model.name.c_str());
    // Copies fill the slots from 0 upwards, so placedCount is both the next slot and the final
    // count. It must stay below the room given to createInstanceNode; scatterPass places at most
    // count copies.
    model.node->setInstance(model.placedCount, transform);
    ++model.placedCount;
}

void eGrassScatter::finishNodes() {
    for (Instance& model : _instances) {
        if (!model.node)
            continue;
        // Cuts the room down to the slots really filled before prepare, so that unset transforms
        // are not left in the node. Models without a node, such as those no pass has reached, are
        // skipped.
        model.node->setInstanceCount(model.placedCount);
        model.node->prepare();
    }
}

// Pairs the lines of the list with the 10x10 colour cells of the key image: the kth retained line
// takes cell k. As grass lines must come first and only one is kept, grass has cell 0 and flowers
// start at cell 1, whichever grass is chosen.
void eGrassScatter::loadScatterConfig() {
    eRef<eBitmap> keys = eBitmap::load(KEY_IMAGE);
    const int width = keys->getWidth(), height = keys->getHeight();
    if (width % 10 != 0 || height != 10)
        errorf(
            "%s: kolory powinny być rozłożone w kratkach 10x10 obok siebie. Teraz wielość bitamy to %ix%i.",
            KEY_IMAGE, width, height);
    const int colors = width / 10;

    // Clearing the table also lets go of the nodes of an earlier build, and the defaults apply
    // wherever the list has no such option line.
    _instances.clear();
    _grassInstance = -1;
    _degradationStart = 0.0f;
    _degradationRange = 0.0f;
    _minShadow = 0.6f;

    TextFileReader reader(KEY_LIST, false);
    char line[LINE_SIZE];
    int grassLines = 0;
    bool flowerSeen = false;
    while (reader.readLine(line, LINE_SIZE)) {
        if (strcasecmp(line, "-verbose") == 0)
            continue;
        // The 12 is the length of the option word, and the scan starts right after it:
        // '-degradation 500 / 200' sets 500 and 200.
        if (strncasecmp(line, "-degradation", 12) == 0) {
            if (std::sscanf(line + 12, "%f / %f", &_degradationStart, &_degradationRange) != 2)
                reader.error("parse error. '-degradation <degradationStart> / <degradationRange>' required.");
            continue;
        }
        if (strncasecmp(line, "-minShadow", 10) == 0) {
            if (std::sscanf(line + 10, "%f", &_minShadow) != 1)
                reader.error("parse error. '-minShadow 0.6' or similar required.");
            continue;
        }
        char name[LINE_SIZE];
        float radius = 0.0f, nodeSize = 0.0f;
        // The name ends at the first blank, so the prefix has to touch it: 'grass:fern 12 0.5'
        // gives the name fern, radius 12 and node size 0.5.
        if (std::sscanf(line, "%1023s %f %f", name, &radius, &nodeSize) != 3)
            reader.error("parse error. 'object_name radius' expected.");
        eString objectName(name);
        const bool isGrass = strncasecmp(name, "grass:", 6) == 0;
        if (isGrass) {
            ++grassLines;
            // Grass after a flower would take a later cell and break the fixed numbering.
            if (flowerSeen)
                errorf("%s: Instancje trawy muszą się znajdować przed kwiatkami, ponieważ wszystkie używają "
                       "jednego "
                       "pokoju.",
                       KEY_IMAGE);
            // Only the chosen grass line takes a colour cell.
            if (grassLines != grassChoice)
                continue;
            objectName = eString(trimSpaces(name + 6));
        } else {
            flowerSeen = true;
        }
        const int k = int(_instances.size());
        if (k >= colors)
            errorf("Wpisów jest więcej niż zdefiniowanych kolorów w pliku '%s'.", KEY_IMAGE);
        // Reads the middle of the cell: cell 2 is sampled at x = 25, y = 5.
        const std::uint32_t key = keys->getPixel(10 * k + 5, 5, false, false);
        // Two models with one key colour would share a hue, leaving an empty interval between them
        // in chooseInstance.
        for (const Instance& retained : _instances)
            if (retained.keyColor == key)
                errorf("%s: Kolor o indeksie %i (licząc od zera) powtarza się. Pradopodobnie zapomniałeś "
                       "dodać tutaj "
                       "nową kratkę.",
                       KEY_IMAGE, k);
        Instance added;
        added.name = objectName;
        added.radius = radius;
        added.nodeSize = nodeSize;
        added.isGrass = isGrass;
        added.keyColor = key;
        rgbToHsv(float(key & 0xff) / 255.0f, float((key >> 8) & 0xff) / 255.0f,
                 float((key >> 16) & 0xff) / 255.0f, added.hue, added.saturation, added.value);
        _instances.push_back(added);
    }
    // Stable, so equal hues keep the list's order and a build is repeatable.
    std::stable_sort(_instances.begin(), _instances.end(),
                     [](const Instance& a, const Instance& b) { return a.hue < b.hue; });
    // Looked up after sorting, because the sort moves the grass away from its place in the list.
    for (std::size_t i = 0; i < _instances.size(); ++i)
        if (_instances[i].isGrass) {
            _grassInstance = int(i);
            break;
        }
    if (_grassInstance < 0)
        errorf("%s: Potrzebna jest jedna klasa roślin w nazwie posiadająca 'grass', która będzie rozrzucana "
               "wszędzie.",
               reader.name().c_str());
}

// Chooses the model for a ground hue. In the grass pass the hue does not matter and the chosen
// grass is always the answer; in the flower pass the hue is placed between two neighbours of the
// table, which has to be sorted by hue.
int eGrassScatter::chooseInstance(float hue, bool grassPass) {
    ++_instanceQueries;
    if (grassPass)
        return _grassInstance;
    const int n = int(_instances.size());
    for (int i = 0; i < n; ++i) {
        const int next = i + 1 < n ? i + 1 : 0;
        const float lower = _instances[std::size_t(i)].hue;
        const float upper = i + 1 < n ? _instances[std::size_t(next)].hue : _instances[0].hue + 360.0f;
        if (!(lower <= hue && hue < upper))
            continue;
        float up = upper - hue;
        if (up >= 360.0f)
            up -= 360.0f;
        const float down = hue - lower;
        const float gap = up + down;
        // Within a tenth of the gap from either end, the near model is taken without a random
        // draw. Between hues 40 and 120 the gap is 80, so 45 gives the lower model and 115 the
        // upper one.
        int chosen;
        if (up < 0.1f * gap)
            chosen = next;
        else if (down < 0.1f * gap)
            chosen = i;
        else
            chosen = gap * randomRange(0.0f, 1.0f) <= down ? i : next;
        // In the flower pass, ground that falls to the grass stays without a flower, and
        // scatterPass counts the try as a failure.
        return chosen == _grassInstance ? -1 : chosen;
    }
    return -1;
}

void eGrassScatter::dumpScatterInstances() const {
    setConsoleColorGreen();
    std::printf("// ----------------------------------------------------------------------------\n");
    std::printf("// Scatter Instances:\n");
    // Listed in hue order, the order in which chooseInstance searches, not that of the list file.
    for (const Instance& model : _instances)
        std::printf(" - %-20s  rad=%3.f  rgb=%3i,%3i,%3i   hsv=%5.1f,%.2f,%.2f\n", model.name.c_str(),
                    model.radius, int(model.keyColor & 0xff), int((model.keyColor >> 8) & 0xff),
                    int((model.keyColor >> 16) & 0xff), model.hue, model.saturation, model.value);
    std::printf("// ----------------------------------------------------------------------------\n");
    std::fflush(stdout);
    setConsoleColorDefault();
}

void eGrassScatter::setAreaFromOwner(Actor* owner) {
    const eSRP& world = owner->getWorldSRP();
    // The edges follow the owner's rotation but not its scale, and the area is centred on it. For
    // an unrotated owner at 0 with width 100 and length 60, U is (100, 0, 0), V is (0, -60, 0) and
    // the origin is (-50, 30, 0).
    const ePoint3 u = world.rotation.rotate(ePoint3(width, 0.0f, 0.0f));
    const ePoint3 v = world.rotation.rotate(ePoint3(0.0f, -length, 0.0f));
    const ePoint3 origin = world.position - u * 0.5f - v * 0.5f;
    setArea(ePoint4(origin.x, origin.y, origin.z, 1.0f), ePoint4(u.x, u.y, u.z, 0.0f),
            ePoint4(v.x, v.y, v.z, 0.0f));
}

void eGrassScatter::setAreaColorTexture(eTexture* texture) {
    _areaColorTexture = texture;
}

// Gives the model a second texture, the ground colour, and a second mapping channel to go with it.
// Both steps test whether they have been done, so a second call with the same area texture changes
// nothing.
void eGrassScatter::prepareInstanceMesh(eTriMesh* mesh, const eString& name) {
    eMaterial* material = mesh->getMaterial();
    if (!material)
        errorf("%s: Mesh musi mieć materiał.", name.c_str());
    const int layers = material->layers.count();
    if (!(layers == 2 && material->layers[1].get() == _areaColorTexture.get())) {
        if (layers != 1)
            errorf("%s: Mesh musi mieć materiał z jedną teksturą (teraz ma %i).", name.c_str(), layers);
        // Material and geometry are cloned before the change, as other meshes may use the same
        // ones.
        eCloner cloner;
        eRef<eMaterial> copy(static_cast<eMaterial*>(cloner.clone(material)));
        copy->setNumTextures(2);
        copy->layers[1] = _areaColorTexture;
        copy->flags |= eMaterial::LIGHT_MAP;
        mesh->setMaterial(copy.get());
    }
    eGeoSet* set = mesh->getGeoSet();
    if (set && !(set->numTexCoordArrays == 2 && set->texCoords[0].get() == set->texCoords[1].get())) {
        eCloner cloner;
        eRef<eGeoSet> copy(static_cast<eGeoSet*>(cloner.clone(set)));
        // Both channels share one coordinate array, and that identity is what the test above
        // recognises.
        copy->texCoords[1] = copy->texCoords[0];
        copy->numTexCoordArrays = 2;
        mesh->setGeoSet(copy.get());
    }
}

// Works in two passes, so the filled pixels do not enter the average. The top byte is ignored when
// testing for black, and an entirely black bitmap stays as it is. Averages are cut: 100 and 201
// give 150.
void eGrassScatter::fillBlackWithAverage(eBitmap& bitmap) {
    const int width = bitmap.getWidth(), height = bitmap.getHeight();
    double sums[3] = {0.0, 0.0, 0.0};
    long long counted = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = bitmap.getPixel(x, y, false, false);
            if ((c & 0xffffffu) == 0)
                continue;
            for (int k = 0; k < 3; ++k)
                sums[k] += double((c >> (8 * k)) & 0xff);
            ++counted;
        }
    if (counted == 0)
        return;
    std::uint32_t average = 0xff000000u;
    for (int k = 0; k < 3; ++k)
        average |= std::uint32_t(sums[k] / double(counted)) << (8 * k);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((bitmap.getPixel(x, y, false, false) & 0xffffffu) == 0)
                bitmap.setPixel(x, y, average);
}

// Gives the smallest power of two that covers the edge, at most 128: length 1000 at pixel size 30
// needs 33.3 and gives 64, while length 10000 hits the limit. The bound in the loop ends it even
// when a pixel size of 0 makes the wanted size infinite.
int eGrassScatter::areaBitmapSide(const ePoint4& edge, float pixelSize) {
    const float length = std::sqrt(edge.x * edge.x + edge.y * edge.y + edge.z * edge.z + edge.w * edge.w);
    const float wanted = length / pixelSize;
    long long side = 1;
    while (side < wanted && side <= (1LL << 30))
        side *= 2;
    return int(std::min(side, 128LL));
}

std::uint32_t eGrassScatter::averageSampleColor(const float sums[3], int count) {
    // Black tells fillBlackWithAverage that no sample counted here.
    if (count < 1)
        return 0xff000000u;
    float s[3] = {sums[0], sums[1], sums[2]};
    if (randomColorVariation)
        for (int c = 2; c >= 0; --c)
            s[c] *= randomRange(0.9f, 1.0f);
    const float inverse = 1.0f / float(count);
    std::uint32_t color = 0xff000000u;
    for (int c = 0; c < 3; ++c)
        color |= (std::uint32_t(int(s[c] * inverse)) & 0xff) << (8 * c);
    return color;
}

std::uint32_t eGrassScatter::shadeColor(float light, std::uint32_t, const ePoint4& vertexColor) {
    const float channels[3] = {vertexColor.x, vertexColor.y, vertexColor.z};
    std::uint32_t color = 0xff000000u;
    for (int c = 0; c < 3; ++c) {
        const float full = randomColorVariation ? randomRange(229.0f, 255.0f) : 255.0f;
        // A light of 0.8 on a white vertex gives 204. Values are masked to eight bits, not
        // clamped, so light and vertex colour must lie within 0 to 1.
        color |= (std::uint32_t(int(light * full * channels[c])) & 0xff) << (8 * c);
    }
    return color;
}

int eGrassScatter::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("width", propertyOffset(&eGrassScatter::width), 10000.0f);
        e->enumFloatProp("length", propertyOffset(&eGrassScatter::length), 10000.0f);
        e->enumFloatProp("height", propertyOffset(&eGrassScatter::height), 1000.0f);
        e->enumIntProp("numFlowers", propertyOffset(&eGrassScatter::numFlowers), 500);
        e->enumIntProp("numGrasses", propertyOffset(&eGrassScatter::numGrasses), 5000);
        e->enumBoolProp("useOnlyScatter", propertyOffset(&eGrassScatter::useOnlyScatter), false);
    }
    // The enum message is passed on too, so the properties of Gadget are listed after these.
    return Gadget::typeInfo.handler()(object, msg);
}
