// eGrassScatter: the level-build gadget that covers an area of terrain with copies of grass and
// flower models, one multi-transform node per model. The models come from a colour key (a model is
// chosen by the hue painted under a point); the ground from vertical traces through the scene's
// terrain meshes (those drawn with the three terrain shaders), read at the hit through the mesh's
// second mapping channel for light, shadow and key colour. Each pass spaces its copies with its own
// clash grid; every copy gets the area colour texture (the ground's light) as its second layer. All
// draws come from the engine's generator reseeded with 77, so a build of the same scene repeats
// exactly. A bad key, terrain or model is fatal, naming it. Nothing is archived. Main thread only.
#pragma once

#include "engine/scene/nodes/multi_transform.h"
#include "lang/math/matrix4.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class eTriMesh;
class eGroup;
class eBitmap;
class eMaterial;
class eNode;
class eTexture;

// A placed copy: its footprint, and the ground point it stands on.
struct eGrassScatterObject {
    float radius = 0.0f;
    ePoint3 position;
};

// 100 x 100 cells over an axis-aligned rectangle; an object is entered into every cell its square
// touches, so a clash test looks only at the cells under the candidate's own square.
class eScatterGrid {
public:
    static constexpr int CELLS = 100;
    eScatterGrid(float minX, float minY, float maxX, float maxY);
    // No object lies closer than the larger of the two radii (strictly closer clashes).
    bool isFree(const ePoint3& position, float radius) const;
    // The grid keeps the pointer; the caller owns the object.
    void insert(const eGrassScatterObject* object);

private:
    int cellOf(float c, float minimum, float extent) const;
    float _minX, _minY, _extentX, _extentY;
    std::vector<std::vector<const eGrassScatterObject*>> _cells;
};

class eGrassScatter : public Gadget {
    E_CLASS(eGrassScatter)

    // One model to scatter and the node that holds its copies.
    struct Instance {
        eString name;
        // The copy's footprint before scaling.
        float radius = 0.0f;
        // Handed to the node as its sway factor.
        float nodeSize = 1.0f;
        bool isGrass = false;
        // The colour that calls for the model: red in the low byte.
        std::uint32_t keyColor = 0;
        float hue = 0.0f, saturation = 0.0f, value = 0.0f;
        // Copies stored so far: the node's next free entry.
        int placedCount = 0;
        eRef<eMultiTransform> node;
    };

    // What sampleSurface answers besides a model's index.
    static constexpr int SAMPLE_NONE = -1;
    static constexpr int SAMPLE_HIT = -2;
    static constexpr int GRID_CELLS = eScatterGrid::CELLS;

    eGrassScatter();
    ~eGrassScatter() override;

    // Runs build, timed.
    Actor* begin(Actor* owner, State* state) override;

    // The whole build, run by begin (timed).
    virtual void build(Actor* owner);
    // The bitmap, its black pixels filled, in a clamped texture that becomes the area colours.
    void makeAreaColorTexture(eBitmap* bitmap);

    // The area origin + s·U + t·V (s, t in 0..1) the copies cover.
    void setArea(const ePoint4& origin, const ePoint4& u, const ePoint4& v);
    void setDegradation(float start, float range) noexcept;
    // Adds a model; answers its index.
    int addInstance(const eString& name, float radius, float nodeSize, bool isGrass);
    const Instance& instance(int index) const { return _instances.at(std::size_t(index)); }
    int instanceCount() const noexcept { return int(_instances.size()); }

    // Makes the model's node, named "mx: " and the model's name, with `mesh` as its only child and
    // room for `room` copies, and attaches it to `parent` when one is given.
    eMultiTransform* createInstanceNode(int index, eTriMesh* mesh, int room, eGroup* parent = nullptr);
    // Stores the model's next copy; more copies than the node has room for is fatal, naming the node.
    void placeCopy(int index, const eMatrix4& transform);
    // Every node keeps only its placed copies and is prepared for drawing.
    void finishNodes();

    // Reads the colour key: "objects\\px_scatter.tga" (a row of 10 x 10 cells) and the list
    // "objects/px_scatter.TXT". Models end sorted by hue; a bad file is fatal, naming it.
    void loadScatterConfig();
    // The model for a hue, or -1: the grass pass always takes the grass model; otherwise the
    // models' hues cut the colour circle and the nearer key wins, by a draw when neither is close.
    int chooseInstance(float hue, bool grassPass);
    int grassInstance() const noexcept { return _grassInstance; }
    int instanceQueries() const noexcept { return _instanceQueries; }
    float minimumShadow() const noexcept { return _minShadow; }
    float degradationStart() const noexcept { return _degradationStart; }
    float degradationRange() const noexcept { return _degradationRange; }
    // Prints the models in hue order.
    void dumpScatterInstances() const;

    // Every mesh below root drawn with "Terrain3+s_RGB", "Grass1+s" or "Lightmap2+s" (any case).
    static void collectScatterMeshes(std::vector<eTriMesh*>& found, eNode* root);
    // Collects the terrain under root and makes each mesh's query material; a terrain material
    // with too few textures or geometry with too few mapping channels is fatal, naming the mesh.
    void prepareTerrain(eNode* root);
    int terrainMeshCount() const noexcept { return int(_terrain.size()); }
    // What lies on the ground under point: SAMPLE_NONE, SAMPLE_HIT (testOnly) or the model to place.
    // On a hit point becomes the ground point and color the light there; scale shrinks with the
    // darkness of the ground and grows with the brightness of the key colour.
    int sampleSurface(ePoint3& point, float& scale, std::uint32_t& color, bool grassPass, bool testOnly);
    // The ground point under point in the sampling window; false when no terrain lies there.
    bool traceGround(const ePoint3& point, ePoint3& ground);
    // The area colour bitmap: up to 128 x 128 pixels of four sub-samples each.
    virtual eRef<eBitmap> makeAreaColorBitmap(float pixelSize);
    // One pass: tries to place `count` copies of the grass model, or of the flowers.
    void scatterPass(bool grassPass, int count);
    // The owner's world height, the centre of the search window when useHeight is set.
    void setOwnerHeight(float z) noexcept { _ownerHeight = z; }

    // The area centred on the owner: U its world rotation of (width, 0, 0), V of (0, -length, 0).
    void setAreaFromOwner(Actor* owner);
    const ePoint4& areaOrigin() const noexcept { return _areaOrigin; }
    const ePoint4& areaU() const noexcept { return _areaU; }
    const ePoint4& areaV() const noexcept { return _areaV; }
    // Every pure black pixel takes the average colour (alpha 255) of the others; an all-black
    // bitmap stays as it is.
    static void fillBlackWithAverage(eBitmap& bitmap);
    // The texture every copy gets as its second layer.
    void setAreaColorTexture(eTexture* texture);
    eTexture* areaColorTexture() const noexcept { return _areaColorTexture.get(); }
    // Unless already done: the mesh gets a copy of its one-texture material with the area colour
    // texture added as a light map, and a copy of its geometry whose second coordinate channel is
    // its first. No material, or other than one texture, is fatal naming the model.
    void prepareInstanceMesh(eTriMesh* mesh, const eString& name);
    // One side of the area colour bitmap: the smallest power of two covering the edge at one
    // pixel per pixelSize, at most 128.
    static int areaBitmapSide(const ePoint4& edge, float pixelSize);
    // One bitmap pixel from the sums of its sub-samples (RGBA, red in the low byte).
    virtual std::uint32_t averageSampleColor(const float sums[3], int count);
    // The colour the ground reports for a light factor and a vertex colour (0..1).
    virtual std::uint32_t shadeColor(float light, std::uint32_t baseColor, const ePoint4& vertexColor);

    static int meta(eObject* object, eMsg* msg);

    float width = 10000.0f;
    float length = 10000.0f;
    float height = 1000.0f;
    std::int32_t numFlowers = 500;
    std::int32_t numGrasses = 5000;
    bool useOnlyScatter = false;
    // 1-based: which "grass:" line of the list is used.
    std::int32_t grassChoice = 1;
    // Non-zero: ground is searched only in a window of the height around the owner's height.
    float useHeight = 0.0f;
    bool randomColorVariation = false;

private:
    struct Terrain {
        eTriMesh* mesh = nullptr;
        int kind = 0;
        // The mesh's textures, looked up again by name for reading.
        eRef<eMaterial> query;
    };
    struct GroundHit;
    bool traceTerrain(const ePoint3& point, GroundHit& hit);
    std::uint32_t readTexture(const Terrain& terrain, int layer, float u, float v) const;

    std::vector<Terrain> _terrain;
    float _ownerHeight = 0.0f;
    std::vector<Instance> _instances;
    float _degradationStart = 0.0f;
    float _degradationRange = 0.0f;
    float _minShadow = 0.6f;
    int _grassInstance = -1;
    int _instanceQueries = 0;
    eRef<eTexture> _areaColorTexture;
    ePoint4 _areaOrigin{0.0f, 0.0f, 0.0f, 1.0f};
    ePoint4 _areaU{0.0f, 0.0f, 0.0f, 0.0f};
    ePoint4 _areaV{0.0f, 0.0f, 0.0f, 0.0f};
};
