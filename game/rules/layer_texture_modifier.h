// eLayerTextureModifier: the dirt layer of the grooming and washing games. At begin it makes an
// editable RGBA8 copy of the bitmap named textureName (the layer), a texture on it, and finds the
// meshes of its actor whose names start with meshToMap; the layer texture is added to the first
// mesh's material (and the meshes get a texture-coordinate set for it) the first time the pre-upload
// callback runs, which also paints the refill colours: the source in contrast to the customised
// body bitmap of the node "Dovid / new_body". Scripts brush the layer's alpha away, measure it,
// clear it and let it refill over 30 frames. Edits reach the device through the layer's dynamic
// texture refresh. The layer, the colour bitmap and the texture are the gadget's; the meshes and the
// body node belong to the scene. Main thread only.
//
// eTextCordTracer: casts a ray at the colliders of its actor's collision box and reports where it
// hit the mesh named by meshName: the point, the texture coordinates (to aim the brush) and the
// surface normal (to orient an effect). Main thread only.
#pragma once

#include "game/rules/pre_upload_callback.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eBitmap;
class eNode;
class eTexture;
class eTriMesh;

class eLayerTextureModifier : public Gadget, public IPreUploadTexturesCallback {
    E_CLASS(eLayerTextureModifier)

    // The node whose first texture gives the body colours.
    static constexpr const char* BODY_NODE = "Dovid / new_body";
    // A full refill sweep, in frames.
    static constexpr float REFILL_FRAMES = 30.0f;

    eLayerTextureModifier();
    ~eLayerTextureModifier() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;

    void preUploadTextures() override;

    // Script interface.
    eBitmap* getModifiedBitmap() const noexcept { return _layer.get(); }
    float modifyTexture(ePoint2 uv);
    float getAlphaPercent();
    void clearAlpha();
    void enableMap(bool) {}
    void updateDirt();

    static int meta(eObject* object, eMsg* msg);

    // The colour the refill paints: a in contrast to the body colour b, alpha 0.
    static std::uint32_t contrast(std::uint32_t a, std::uint32_t b);

    eTexture* texture() const noexcept { return _texture.get(); }
    eBitmap* colourBitmap() const noexcept { return _colours.get(); }
    bool isInstalled() const noexcept { return _installed; }
    float dirtLevel() const noexcept { return _dirtLevel; }
    float refillTime() const noexcept { return _refillTime; }
    int refillPosition() const noexcept { return _refillPosition; }
    const eArray<eNode*>& meshes() const noexcept { return _meshes; }

    // Script properties.
    eString textureName;
    eString meshToMap;
    float power = 6.0f;
    float range = 5.0f;

private:
    void install();
    void rebuildColours();

    eRef<eTexture> _texture;
    eRef<eBitmap> _layer;
    eRef<eBitmap> _colours;
    eRef<eBitmap> _source;
    float _dirtLevel = 0.0f;
    float _refillTime = REFILL_FRAMES;
    std::int32_t _refillPosition = 0;
    eNode* _body = nullptr;
    bool _installed = false;
    bool _callbackAdded = false;
    eArray<eNode*> _meshes;
};

class eTextCordTracer : public Gadget {
    E_CLASS(eTextCordTracer)

    eTextCordTracer();
    ~eTextCordTracer() override;

    Actor* begin(Actor* owner, State* state) override;

    // Script interface.
    void perform(ePoint3 from, ePoint3 to);
    ePoint2 getTextCord() const noexcept { return _texCoord; }
    ePoint3 getCollisionPoint() const noexcept { return _point; }
    eQuat calcRotationFromNormal() const { return rotationFromNormal(_normal); }
    bool wasCollision() const noexcept { return _collision; }

    // q1 × q2: a turn about z by -atan2(x, |y|), then about x by a quarter turn less atan2(y, z)
    // (in 16-bit angle units, truncated).
    static eQuat rotationFromNormal(const ePoint3& normal);

    eNode* mesh() const noexcept { return _mesh; }
    const ePoint3& normal() const noexcept { return _normal; }

    static int meta(eObject* object, eMsg* msg);

    eString meshName;

private:
    eNode* _mesh = nullptr;
    bool _collision = false;
    ePoint2 _texCoord{0.0f, 0.0f};
    ePoint3 _point{0.0f, 0.0f, 0.0f};
    ePoint3 _normal{0.0f, 0.0f, 1.0f};
};
