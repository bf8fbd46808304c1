/*
 * Loads a model group by the gadget's name and makes it ready to draw over the screen. begin moves
 * the group's content under an orthographic node, gives the first mesh's texture a blank picture
 * and runs the scene preparation. The script messages handled in meta then set or clear the
 * current effect, which end and restart also clear. drawMesh advances and draws the group. Both
 * begin and drawMesh change the current scene for a while and must put the remembered one back.
 */
#include "ui/fs_mesh_fx.h"

#include "data/global_settings.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/full_screen_buffer.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/scene_actions.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/resource_cache.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "ui/ortho_2d.h"

E_TABLE_CLASS_RECORD(eFSMeshFX, Gadget, eCreate<eFSMeshFX>, eFSMeshFX::meta);

namespace {

// The first texture's bitmap becomes an 8 x 8 RGBX8 picture of its own.
constexpr int PICTURE_SIDE = 8;
constexpr int PICTURE_BYTES = PICTURE_SIDE * PICTURE_SIDE * 4;

// Gives null for a null group and for a plain eGroup, in which case the current scene is left as
// it is.
eScene* asScene(eGroup* group) {
    return group && group->isKindOf(&eScene::typeInfo) ? static_cast<eScene*>(group) : nullptr;
}

} // namespace

Actor* eFSMeshFX::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eScene* remembered = eScene::current();

    eString archive = theGlobalSettings.getBuildOutputName(name);
    eRef<eRefCounter> loaded = theFactory.getUnique(archive.c_str(), loadGroupFromFile);
    if (!loaded || !loaded->isKindOf(&eGroup::typeInfo))
        errorf("no eGroup in '%s'.", archive.c_str());
    _group = static_cast<eGroup*>(loaded.get());
    // The preparation steps below run with the loaded scene as the current one, until the
    // remembered scene is restored.
    if (eScene* scene = asScene(_group))
        eScene::setCurrent(scene);

    auto* ortho = new eOrtho2D();
    ortho->setAutoSize(false);
    ortho->setHorizontal(0.0f, SCREEN_WIDTH);
    ortho->setVertical(SCREEN_HEIGHT, 0.0f);
    // Attaching a child to ortho has to take it out of _group, or this loop would not end. ortho
    // itself joins _group only afterwards, so it is not among the children moved.
    while (_group->childCount() > 0)
        ortho->attachChild(_group->child(0), -1);
    _group->attachChild(ortho, -1);

    auto* mesh = static_cast<eTriMesh*>(findNode(_group, &eTriMesh::typeInfo));
    if (!mesh)
        errorf("no eTriMesh found.");
    // A raw pointer borrowed from the mesh; the gadget's own reference is to _group alone.
    _material = mesh->getMaterial();
    if (!_material)
        errorf("eTriMesh found, but has no material.");
    if (_material->layers.count() == 0 || !_material->layers[0] || !_material->layers[0]->bitmap)
        errorf("no textures in material.");

    // Zeroed, so the picture never shows what the memory held before; no mip levels beyond it.
    eBitmap* bitmap = _material->layers[0]->bitmap;
    bitmap->releaseTexture();
    bitmap->setSize(PICTURE_SIDE, PICTURE_SIDE);
    bitmap->setFormat(eBitmap::RGBX8);
    bitmap->setMipLevels(0, 0);
    bitmap->setPixels(new std::uint8_t[PICTURE_BYTES]());
    _material->prepare();

    turnCollisionOff(_group, false, true);
    beginScene(_group);
    prepareSceneForDrawing(_group);
    eScene::setCurrent(remembered);
    makeMaterialsTwoSided(_group);

    eString ownerName = owner ? static_cast<eNode*>(owner)->getName() : eString();
    _group->setName(eString("eFSMeshFX: ") + ownerName + "." + name);
    return result;
}

void eFSMeshFX::end(Actor* owner, State* state) {
    gleSetCurrentFSMeshFX(nullptr);
    Gadget::end(owner, state);
}

void eFSMeshFX::restart() {
    gleSetCurrentFSMeshFX(nullptr);
    if (_group)
        _group->restoreInitialState(nullptr);
}

void eFSMeshFX::drawMesh(eSceneDraw& context) {
    if (!_group)
        return;
    eScene* remembered = eScene::current();
    // Taken from the outer scene before the switch below, so the effect keeps that scene's pace.
    // Without a current scene the step is 0 and the mesh is drawn without advancing.
    float step = remembered ? remembered->animation()->frameStep() : 0.0f;
    if (eScene* scene = asScene(_group)) {
        eScene::setCurrent(scene);
        scene->update(step, step + scene->animation()->outerTime());
    }
    // The context belongs to the caller, so its mask is replaced only for this draw and then
    // restored.
    std::int32_t mask = context.drawPassMask;
    context.drawPassMask = 0x800000;
    _group->drawNode(context);
    context.drawPassMask = mask;
    eScene::setCurrent(remembered);
}

// Showing and hiding need an object and answer 1. Any other message goes on to Gadget's handler,
// including "enum" after the properties and messages are listed.
int eFSMeshFX::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumStringProp("name", propertyOffset(&eFSMeshFX::name), "");
        visitor->enumBoolProp("isClearAllowed", propertyOffset(&eFSMeshFX::isClearAllowed), false);
        visitor->enumMessage("showEffect", nullptr);
        visitor->enumMessage("hideEffect", nullptr);
    } else if (object && msg->name() == "showEffect") {
        gleSetCurrentFSMeshFX(static_cast<eFSMeshFX*>(object));
        return 1;
    } else if (object && msg->name() == "hideEffect") {
        gleSetCurrentFSMeshFX(nullptr);
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
