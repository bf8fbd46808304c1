// eSceneDraw: the half of the draw context that nodes see, so that the scene graph draws without
// knowing the renderer. It keeps the words a draw pass reads and writes as it walks the tree (the
// required node flags that select the pass, the view-clipping word of the subtree being drawn,
// the node and environment being drawn, the time), the camera's view planes with the sphere and
// box tests made against them, and the operations a node calls: the matrix stack, materials and
// their states, geometry sets, instance batches and primitives. The renderer's eDrawContext is the
// implementation that draws; eRecordingDraw (recording_draw.h) writes the calls down. Main thread
// only.
#pragma once

#include "lang/math/box.h"
#include "lang/math/matrix4.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"
#include "lang/math/srp.h"
#include "lang/object.h"

#include <cstdint>

class eEnvironment;
class eFogEnv;
class eGeoSet;
class eScene;
class eMaterial;
class eMaterialState;
class eObserver;
class eTransform;

// The draw-switch word: process-wide switches of what draws, initially 0x40001FFF. Bit 0x1 lets
// groups draw actors, 0x4 proxies, 0x800 lets fog draw, 0x1000 adds the bloom to the
// post-processed picture, 0x100 lets world-space groups draw, 0x100000 lets nodes draw their collision boxes
// (while the debug key 'J' is toggled).
constexpr std::uint32_t DRAW_SWITCH_ACTORS = 0x1;
constexpr std::uint32_t DRAW_SWITCH_MULTI_TRANSFORMS = 0x2;
constexpr std::uint32_t DRAW_SWITCH_PROXIES = 0x4;
constexpr std::uint32_t DRAW_SWITCH_BILLBOARDS = 0x20;
constexpr std::uint32_t DRAW_SWITCH_WS_GROUPS = 0x100;
constexpr std::uint32_t DRAW_SWITCH_FOG = 0x800;
constexpr std::uint32_t DRAW_SWITCH_BLOOM = 0x1000;
// Box zones draw their boxes, axes and names.
constexpr std::uint32_t DRAW_SWITCH_BOX_ZONES = 0x2000;
// Lights draw where they stand: omni lights a sphere and their reach, directional ones their
// direction.
constexpr std::uint32_t DRAW_SWITCH_LIGHTS = 0x10000;
constexpr std::uint32_t DRAW_SWITCH_COLLISION_BOXES = 0x100000;
std::uint32_t drawSwitches() noexcept;
void setDrawSwitches(std::uint32_t switches) noexcept;
// Sets or clears the bits.
void setDrawSwitch(std::uint32_t bit, bool on);
// Nodes whose layer mask shares no bit with it are neither updated nor drawn; all ones when a
// level is launched.
std::uint32_t globalLayerMask() noexcept;
void setGlobalLayerMask(std::uint32_t mask) noexcept;
// Whether a layer mask shares a bit with the global one.
bool isInDrawnLayers(std::int32_t layerMask) noexcept;

// The draw layer's light slots (eSceneDraw::nextDirectionalLightSlot).
constexpr int E_MAX_LIGHT_SLOTS = 4;

class eSceneDraw : public eRefCounter {
public:
    // Cull codes of the view tests and values of the view-clipping word.
    static constexpr int OUTSIDE = 0;
    static constexpr int INSIDE = 64;
    static constexpr int CROSSING = 128;
    static constexpr int CROSSING_GUARD = 192;

    enum ePrimitive { POINTS, LINES, LINE_STRIP, TRIANGLES, TRIANGLE_STRIP, TRIANGLE_FAN, PRIMITIVE_KINDS };

    // The matrix stack: its bottom entry holds the camera's view, each entry a row-vector matrix
    // and the uniform scale accumulated with it. multMatrix makes the transform apply before
    // those already on the stack.
    virtual void pushMatrix() = 0;
    virtual void popMatrix() = 0;
    virtual void multMatrix(const eSRP& srp) = 0;
    virtual void loadMatrix(const eMatrix4& matrix, float scale) = 0;
    // The bottom entry (the view) copied into the top.
    virtual void loadBottomMatrix() = 0;
    virtual const eMatrix4& getTopMatrix() const = 0;
    virtual float getTopScale() const = 0;
    // The top of the stack becomes the world transform of the next draw when the current node
    // changed since the last upload; invalidateWorldMatrix forces the next upload.
    virtual void syncWorldMatrix() = 0;
    virtual void invalidateWorldMatrix() = 0;
    // Forgets the cached render states, so that the next calls set them again.
    virtual void resetStateCache() = 0;

    // Materials and states. A null material clears the current one.
    virtual void setMaterial(eMaterial* material, int pass) = 0;
    virtual void setMaterialState(eMaterialState* state) = 0;
    virtual void setAmbientColor(const ePoint4& color) = 0;
    // Null switches fog off.
    virtual void setFog(eFogEnv* fog) = 0;
    virtual eFogEnv* getFog() const = 0;
    virtual void setCullMode(int mode) = 0;
    virtual void setInvertCulling(bool flag) = 0;
    // The current opacity times f; returns the opacity before. setFade sets it back.
    virtual float multiplyFade(float f) = 0;
    virtual void setFade(float f) = 0;

    // A geometry set drawn once (or for that many instances) through its buffers with the
    // current material and effect, the buffers made on first use.
    virtual void drawGeoSet(eGeoSet* geoSet, int instances) = 0;
    // The top of the stack recorded as one instance of the batch of that set and material under
    // the current environment; flushInstances draws the batches of one environment (null: all).
    virtual void addInstance(eGeoSet* geoSet, eMaterial* material) = 0;
    virtual void flushInstances(eEnvironment* environment) = 0;
    // Primitives in the space of the world matrix last synchronised, in one colour.
    virtual void drawPrimitives(ePrimitive kind, const ePoint3* positions, int count,
                                const ePoint4& color) = 0;
    // The same with one texture coordinate pair per vertex, drawn with the current material.
    virtual void drawTexturedPrimitives(ePrimitive kind, const ePoint3* positions, const float* texCoords,
                                        int count, const ePoint4& color) = 0;
    // Debug drawing: the coordinate axes (x red, y green, z blue), a wire sphere of 12 x 12
    // segments, a text whose first character sits at a point.
    virtual void drawAxes(float length, float lineWidth) = 0;
    virtual void drawWireSphere(const eSphere& sphere, const ePoint3& color) = 0;
    virtual void drawText(const ePoint3& at, const char* text, const ePoint3& color) = 0;
    // A sphere of 12 x 12 segments, solid or wire, and a line (with an arrow head when asked) in
    // the space of the world matrix last synchronised, in one colour.
    virtual void drawDebugSphere(const eSphere& sphere, const ePoint3& color, bool solid) = 0;
    virtual void drawDebugLine(const ePoint3& from, const ePoint3& to, const ePoint3& color, bool arrow) = 0;
    // The draws that follow (until null) lie inside this box of the local space of the current
    // world matrix, which vouches for where they leave depth. Contexts that do not track the depth
    // buffer ignore it.
    virtual void setDrawBounds(const eBox3* localBox) { (void)localBox; }
    // The world box around everything the depth buffer holds; false when some draw that wrote it
    // came without a box, or the context does not know.
    virtual bool depthContentBounds(eBox3& worldBox) const {
        (void)worldBox;
        return false;
    }
    // The fill mode of the triangles drawn next; those who draw under the wireframe switch ask for
    // it and put the solid fill back.
    virtual void setFillMode(bool wireframe) = 0;

    // The view of an observer (its setupView calls these): the projection (degrees for the field
    // of view), the look-at loaded into the bottom of the stack, and the viewport in pixels
    // without the letterbox bars. The view aspect scale shapes split-screen views.
    virtual void setPerspectiveProjection(float fovDegrees, float aspect, float zNear, float zFar) = 0;
    virtual void setOrthographicProjection(float left, float right, float bottom, float top, float zNear,
                                           float zFar) = 0;
    virtual void lookAt(const ePoint3& eye, const ePoint3& centre, const ePoint3& up) = 0;
    virtual int viewportWidth() const = 0;
    virtual int viewportHeight() const = 0;
    virtual float viewportAspect() const { return float(viewportWidth()) / float(viewportHeight()); }
    virtual float viewAspectScale() const { return 1.0f; }
    // The view (the bottom of the stack).
    virtual const eMatrix4& getViewMatrix() const = 0;
    // Views begun so far: what has been drawn once in this view can tell a later pass of it.
    virtual int viewCounter() const { return 0; }
    // Makes a record of the context's statistics the one draws count into; returns the record
    // counted into before (nothing is counted on contexts without statistics).
    virtual int selectStatistics(int record) { return record; }

    // The four light slots of the draw layer. loadLight sets a slot's colours and, when given, its
    // position (w 1) or direction (w 0) seen through the model-view matrix frame; a null position
    // leaves the slot's place as it was. Lighting switches the whole light model.
    virtual void loadLight(int slot, const ePoint4& diffuse, const ePoint4& ambient, const ePoint4& specular,
                           const ePoint4* position, const eMatrix4& frame) = 0;
    virtual void setLightAttenuation(int slot, float constant, float linear, float quadratic) = 0;
    virtual void enableLight(int slot, bool on) = 0;
    virtual void enableLighting(bool on) = 0;
    // True when the current material is lit.
    virtual bool isMaterialLit() const = 0;

    // The planes of the camera drawn now: six of the view, four of the guard band; a point p is
    // inside a plane when n . p + d >= 0. The camera's view set-up fills them.
    void setViewPlanes(const ePlane* frustum, const ePlane* outer);
    // In the space of the top of the stack: OUTSIDE for an empty sphere or one outside a view
    // plane, INSIDE when wholly inside all six, otherwise CROSSING_GUARD when it crosses a
    // guard-band plane and CROSSING when not.
    virtual int testSphere(const eSphere& sphere) const;
    // OUTSIDE for an empty box or one whose corners all lie behind one view plane, INSIDE when
    // none does, CROSSING_GUARD when one lies behind the near or far plane, else the view-clipping
    // word.
    virtual int testBox(const eBox3& box) const;

    eEnvironment* getEnvironment() const noexcept { return environment; }
    void setEnvironment(eEnvironment* env) { environment = env; }

    // A node is drawn only when it carries every bit of this word; its pass bits select the pass
    // (0x10000000 opaque, 0x20000000 blended).
    std::int32_t drawPassMask = 0x30000000;
    // The cull code under which the current subtree is drawn; INSIDE means no further test.
    std::int32_t cullState = CROSSING_GUARD;
    // The transform being drawn (its world scale decides the culling direction).
    eTransform* currentTransform = nullptr;
    eEnvironment* environment = nullptr;
    // The observer of the view being drawn.
    eObserver* observer = nullptr;
    // Statistics of a view: environments, lights and fogs drawn.
    std::int32_t environmentsDrawn = 0;
    std::int32_t lightsDrawn = 0;
    std::int32_t fogsDrawn = 0;
    // Groups with a projection of their own being drawn: the depth they write is not comparable
    // with the view's, so no draw inside them vouches for its place (setDrawBounds).
    std::int32_t alternativeProjections = 0;
    // The wireframe view: world-space groups draw their meshes as wireframes.
    bool wireframe = false;
    // The current time in frames.
    float time = 0.0f;
    // Counts presented frames; per-view caches key on it.
    std::int32_t frameNumber = 0;
    ePlane frustumPlanes[6] = {};
    ePlane outerPlanes[4] = {};
    // The draw layer's four light slots, shared by every environment being drawn: directional (and
    // ambient) lights take slots from 0 upward, omni lights from 3 downward, so nested environments
    // add their lights while slots are free. A lit material switches on the directional slots in
    // force.
    std::int32_t nextDirectionalLightSlot = 0;
    std::int32_t nextOmniLightSlot = E_MAX_LIGHT_SLOTS - 1;
    // Each warning about surplus lights is printed once (the program draws through one context);
    // these are cleared once it has been.
    bool directionalLightWarning = true;
    bool omniLightWarning = true;

protected:
    // testSphere with the top of the stack given.
    int testSphereUnder(const eMatrix4& top, float scale, const eSphere& sphere) const;
};
