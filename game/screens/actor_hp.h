// eActorHP: an energy bar hung over an actor in the 3-D scene: a camera-facing billboard carrying
// a frame and a bar, each a flat mesh drawn by a textured-bar modifier. Scripts set the bar in
// percent and show or hide it; it fades out with the observer's distance. Either picture may be
// left empty: that mesh is then not made, and without a bar the billboard never enters the scene.
// The meshes belong to the gadget. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eBillboard;
class eNode;
class eTexturedBarModifier;
class eTransform;
class eTriMesh;

class eActorHP : public Gadget {
    E_CLASS(eActorHP)

    eActorHP();
    ~eActorHP() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    // Puts the billboard under the attach node.
    void restart() override;

    // Clamped to 0..100.
    void setValue(float value);
    void show();
    void hide();

    // The opacity at distance d from the observer.
    float alphaAt(float d) const;

    eTriMesh* barNode() const noexcept { return _barNode.get(); }
    eTriMesh* frameNode() const noexcept { return _frameNode.get(); }
    eTexturedBarModifier* barModifier() const noexcept { return _barModifier.get(); }
    eTexturedBarModifier* frameModifier() const noexcept { return _frameModifier.get(); }
    eBillboard* billboard() const noexcept { return _billboard.get(); }
    // The meshes' parent under the billboard.
    eTransform* facing() const noexcept { return _facing.get(); }
    eNode* attachNode() const noexcept { return _attachNode; }

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    eString filenameBar{"AuraEnergy\\pasek-aura.tga"};
    eString filenameFrame{"AuraEnergy\\powerbarramka.tga"};
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float offsetZ = 180.0f;
    float sizeBarX = 128.0f;
    float sizeBarY = 16.0f;
    // Declared for scripts; both meshes take "offset".
    float offsetFrameX = 0.0f;
    float offsetFrameY = 0.0f;
    float offsetFrameZ = 0.0f;
    float fovNear = 1000.0f;
    float fovFar = 3000.0f;

private:
    eRef<eTriMesh> makeMesh(const eString& picture, const char* name, eRef<eTexturedBarModifier>& modifier,
                            bool frame);

    eRef<eTriMesh> _barNode;
    eRef<eTriMesh> _frameNode;
    eRef<eTexturedBarModifier> _barModifier;
    eRef<eTexturedBarModifier> _frameModifier;
    eRef<eBillboard> _billboard;
    // Between the billboard and the meshes: stands the meshes' quads up in its screen plane.
    eRef<eTransform> _facing;
    eNode* _attachNode = nullptr;
};
