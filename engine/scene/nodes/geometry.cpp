/*
 * Gives a scene node a material and a lazily computed local box, and derives its draw pass and
 * collision bounds from them. Box changes come in through invalidateBox or setLocalBox, and
 * readers go through getLocalBox, which calls the virtual computeLocalBox only while the dirty
 * flag is set. A move of the parent is remembered in a flag during updateFrame and turned into new
 * collision bounds once the node is collidable. Scripts reach the material through meta, which
 * passes what it does not answer to eNode.
 */
#include "engine/scene/nodes/geometry.h"

#include "engine/material/material.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/world/al_box.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/math/matrix4.h"
#include "lang/math/print.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/native_adapter.h"

#include <ostream>
#include <sstream>

E_TABLE_CLASS_RECORD(eGeometry, eNode, eCreateNothing, eGeometry::meta);

namespace {

constexpr int BOX_VERSION = 130;
// A material with either bit in its flags goes to draw pass 2 in setMaterial.
constexpr std::uint32_t BLEND_BITS = 0x2 | 0x4;

const eBox3 EMPTY_BOX(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(0.0f, 0.0f, 0.0f));

// Works on a copy so that writing an empty box in its fixed form leaves the live box as it is;
// only reading stores the copy back.
void serializeBox(Archive& archive, eBox3& box) {
    eBox3 stored = box.isEmpty() ? EMPTY_BOX : box;
    archive.serializePoint3(stored.minimum);
    archive.serializePoint3(stored.maximum);
    if (archive.isReading())
        box = stored;
}

// The twelve edges of a box as 24 line ends.
void boxLines(const eBox3& box, ePoint3 out[24]) {
    int n = 0;
    // Each edge is taken once, from the corner whose bit is clear to the one whose bit is set:
    // corner 0 gives three edges, corner 7 none, 12 in all and so 24 points.
    for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(a & bit)) {
                out[n++] = box.corner(a);
                out[n++] = box.corner(a | bit);
            }
}

} // namespace

eGeometry::eGeometry() = default;

eGeometry::eGeometry(const eString& name, eGroup* parent, eMaterial* newMaterial) : eNode(name, parent) {
    setMaterial(newMaterial);
}

eGeometry::eGeometry(const eGeometry& source, eCloner& cloner)
    : eNode(source, cloner), localBox(source.localBox) {
    // The material is assigned directly, so setMaterial's lock test and choice of draw pass do not
    // run here.
    if (source.material && source.material->hasTexTransform())
        material = static_cast<eMaterial*>(cloner.clone(source.material.get()));
    else
        material = source.material;
}

eGeometry::~eGeometry() {
    material = nullptr;
}

void eGeometry::serialize(Archive& archive) {
    eNode::serialize(archive);
    archive.serializeRef(material);
    // The old reference must still be read to keep the archive position right; such an archive
    // leaves localBox as it was.
    if (archive.version() >= BOX_VERSION)
        serializeBox(archive, localBox);
    else
        archive.serializeRef(_obsolete);
}

eString eGeometry::describe() const {
    eString text = eNode::describe();
    text += hasFlags(LOCAL_BOX_DIRTY) ? "BD/" : "__/";
    text += hasFlags(LOCAL_BOX_LOCKED) ? "BS" : "__";
    return text;
}

void eGeometry::dump(std::ostream& os, int indent) {
    if (isDebugKeyToggled('"')) {
        os << eString(' ', indent) << "& Geometry" << describe() << "\n";
        os << "         - boxBound: " << (hasFlags(LOCAL_BOX_DIRTY) ? "D" : "_")
           << (hasFlags(LOCAL_BOX_LOCKED) ? "S" : "_") << "   ";
        printPoint3(os, localBox.minimum) << " ";
        printPoint3(os, localBox.maximum) << "\n";
    }
    eNode::dump(os, indent);
}

void eGeometry::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                            bool parentMoved) {
    eNode::updateFrame(animation, step, time, parentWorld, parentMoved);
    // The flag outlasts this call while the node is not collidable, so a move made in that time
    // still reaches the collision box later.
    if (parentMoved)
        setFlags(WORLD_MOVED, true);
    if (isCollidable() && hasFlags(WORLD_MOVED)) {
        setFlags(WORLD_MOVED, false);
        if (getALBox())
            refreshCollisionBox();
    }
}

// Callers check getALBox() first, as it is used here without a test. All eight corners are
// transformed because a rotation can make any of them the extreme one: a square of side 2 turned
// by 45 degrees needs a box about 2.83 wide.
void eGeometry::refreshCollisionBox() {
    const eBox3& box = getLocalBox();
    eTransform* transform = getParentTransform();
    eMatrix4 matrix = transform ? transform->getWorldSRP().toMatrix4() : eMatrix4::identity();
    eBox3 world(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(0.0f, 0.0f, 0.0f));
    if (!box.isEmpty())
        for (int i = 0; i < 8; ++i)
            world.extend(matrix.transformPoint(box.corner(i)));
    getALBox()->setBounds(world.minimum, world.maximum);
}

void eGeometry::restoreInitialState(eAnimate* animation) {
    eNode::restoreInitialState(animation);
    if (getALBox())
        refreshCollisionBox();
    if (material)
        for (const eRef<eTexture>& layer : material->layers)
            if (layer && layer->bitmap)
                layer->bitmap->startAnimation();
}

void eGeometry::debugDraw(eSceneDraw& context) {
    eNode::debugDraw(context);
    // The count cycles through four states: 1 shows the box, 2 nothing, 3 the box with the node's
    // full name, 4 nothing again.
    int presses = getDebugKeyCount(';');
    if (!(presses & 1))
        return;
    const eBox3& box = getLocalBox();
    if (box.isEmpty())
        return;
    const ePoint4 white(1.0f, 1.0f, 1.0f, 1.0f);
    context.syncWorldMatrix();
    context.setMaterial(nullptr, 0);
    ePoint3 lines[24];
    boxLines(box, lines);
    context.drawPrimitives(eSceneDraw::LINES, lines, 24, white);
    if (presses & 2)
        context.drawText(box.maximum, getFullName().c_str(), ePoint3(1.0f, 1.0f, 1.0f));
}

eString eGeometry::reportDetail() const {
    return material ? material->describe() : eString();
}

int eGeometry::accept(eIsectAction& visitor) {
    return visitor.visitGeometry(this);
}

bool eGeometry::setMaterial(eMaterial* newMaterial) {
    if (hasFlags(MATERIAL_LOCKED))
        return true;
    material = newMaterial;
    // No material counts as not blending and gives pass 1.
    bool blends = newMaterial && (newMaterial->flags & BLEND_BITS);
    setDrawPassFlags(blends ? DRAW_PASS_2 : DRAW_PASS_1);
    return true;
}

void eGeometry::emptyHook(void*) {}

void eGeometry::prepareForDrawing() {}

void eGeometry::releaseDrawingResources() {}

void eGeometry::addLocalBoxTo(eBox3& box) {
    box.merge(getLocalBox());
}

void eGeometry::computeLocalBox() {
    localBox = EMPTY_BOX;
}

void eGeometry::setLocalBox(const eBox3& box) {
    localBox = box;
    // Clearing the flag keeps getLocalBox from replacing the given box through computeLocalBox.
    setFlags(LOCAL_BOX_DIRTY, false);
}

void eGeometry::invalidateBox() {
    if (hasFlags(LOCAL_BOX_LOCKED) || hasFlags(LOCAL_BOX_DIRTY))
        return;
    setFlags(LOCAL_BOX_DIRTY, true);
    markBoundDirty();
}

const eBox3& eGeometry::getLocalBox() {
    if (hasFlags(LOCAL_BOX_DIRTY)) {
        // The flag is still set during this call, so an override must write localBox directly;
        // calling getLocalBox from it would recurse without end.
        computeLocalBox();
        setFlags(LOCAL_BOX_DIRTY, false);
    }
    return localBox;
}

void eGeometry::showMaterialInfo() {
    std::uint8_t saved = getDebugKeyCount('T');
    // The count of key 'T' is 1 only while the material is dumped and gets its earlier value back
    // below, so the key state outlives the call unchanged.
    setDebugKeyCount('T', 1);
    std::ostringstream text;
    if (material)
        material->dump(0, text);
    else
        text << " NULL material \n";
    // The text goes through "%s" so that a percent sign in it is not taken for a format.
    eInformationf("%s", text.str().c_str());
    setDebugKeyCount('T', saved);
}

int eGeometry::meta(eObject* object, eMsg* msg) {
    // After adding its own entries this branch falls through to eNode::meta, which gets the same
    // message. The kind test comes before the cast because a message is otherwise known only by
    // its name.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<eGeometry>(e, "setMaterial", &eGeometry::scriptSetMaterial, ST_VOID,
                                    {scriptTypeWord(&eMaterial::typeInfo)});
        enumNativeMethod<eGeometry>(e, "getMaterial", &eGeometry::scriptGetMaterial,
                                    scriptTypeWord(&eMaterial::typeInfo), {});
        e->enumMessage("showMaterialInfo", nullptr);
    } else if (object && msg->name() == "showMaterialInfo") {
        static_cast<eGeometry*>(object)->showMaterialInfo();
        return 1;
    }
    return eNode::meta(object, msg);
}
