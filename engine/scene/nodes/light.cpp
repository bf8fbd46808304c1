/*
 * Turns each light's colours and placement into one draw-layer slot when apply is called. The
 * directional and omni lights work out a position and the matrix it still has to pass through,
 * fade copies of their colours and hand everything to loadColours; the ambient light calls
 * loadLight itself. When the light draw switch is on, those two also draw debug shapes between
 * pushMatrix and endDebugFrame. Saving and cloning carry the colours plus what each kind adds, the
 * base class part going first.
 */
#include "engine/scene/nodes/light.h"

#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>

// eLight has a pure virtual, so its record is given eCreateNothing. The omni light alone names a
// meta of its own; the other records go straight to eNode::meta.
E_TABLE_CLASS_RECORD(eLight, eNode, eCreateNothing, eNode::meta);
E_TABLE_CLASS_RECORD(eDirectionalLight, eLight, eCreate<eDirectionalLight>, eNode::meta);
E_TABLE_CLASS_RECORD(eOmniLight, eLight, eCreate<eOmniLight>, eOmniLight::meta);
E_TABLE_CLASS_RECORD(eAmbientLight, eLight, eCreate<eAmbientLight>, eNode::meta);

namespace {

// The component order is part of the stored form, so x, y, z, w must stay as they are.
void serializeColor(Archive& archive, ePoint4& color) {
    archive.serialize(color.x);
    archive.serialize(color.y);
    archive.serialize(color.z);
    archive.serialize(color.w);
}

void dumpColor(std::ostream& os, const char* label, const ePoint4& c) {
    os << label << "(" << c.x << ", " << c.y << ", " << c.z << ", " << c.w << ")"
       << "\n";
}

struct Colours {
    ePoint4 diffuse;
    ePoint4 ambient;
    ePoint4 specular;
};

ePoint4 scaled(const ePoint4& c, float f) {
    return ePoint4(c.x * f, c.y * f, c.z * f, c.w * f);
}

// A light under a visibility controller fades with its node, alpha included.
Colours fadedColours(const eLight& light) {
    // Without a controller the factor is 1 and the alpha is not consulted. With one, an alpha of
    // 0.5 turns a diffuse of (1, 1, 1, 1) into (0.5, 0.5, 0.5, 0.5). The light's own fields stay
    // untouched, so fading does not build up from frame to frame.
    float f = light.getVisCtrl() ? light.getAlpha() : 1.0f;
    return Colours{scaled(light.diffuse, f), scaled(light.ambient, f), scaled(light.specular, f)};
}

void loadColours(eSceneDraw& context, int slot, const Colours& c, const ePoint4* position,
                 const eMatrix4& frame) {
    context.loadLight(slot, c.diffuse, c.ambient, c.specular, position, frame);
}

// An exact comparison that ignores w: a colour with zero red, green and blue counts as black
// whatever its alpha.
bool isBlack(const ePoint4& c) {
    return c.x == 0.0f && c.y == 0.0f && c.z == 0.0f;
}

ePoint3 rgb(const ePoint4& c) {
    return ePoint3(c.x, c.y, c.z);
}

// The debug shapes of a light go in the top of the stack the caller loaded; what the light's
// children draw next synchronises the world matrix again.
void endDebugFrame(eSceneDraw& context) {
    context.popMatrix();
    context.invalidateWorldMatrix();
}

// The light's sphere at 100 times its direction and the line to it, in the frame the caller
// loaded.
void drawDirection(eSceneDraw& context, const ePoint3& direction, const ePoint4& diffuse) {
    context.syncWorldMatrix();
    // The direction is not normalised here, so its length shows: (1, 0, 0) puts the sphere at
    // (100, 0, 0), and a direction twice as long puts it at 200. A black light gets the line
    // without the sphere.
    ePoint3 far = direction * 100.0f;
    if (!isBlack(diffuse))
        context.drawDebugSphere(eSphere(far, 4.0f), rgb(diffuse), true);
    context.drawDebugLine(ePoint3(0.0f, 0.0f, 0.0f), far, ePoint3(1.0f, 0.0f, 0.5f), false);
}

} // namespace

eLight::eLight() {
    setFlags(DRAW_PASS_3, true);
}

eLight::eLight(const eString& name, eGroup* parent) : eNode(name, parent) {
    setFlags(DRAW_PASS_3, true);
}

eLight::eLight(const eLight& source, eCloner& cloner)
    : eNode(source, cloner), diffuse(source.diffuse), ambient(source.ambient), specular(source.specular) {}

// The base class yields no copy; each concrete light overrides this with its cloning constructor.
eObject* eLight::clone(eCloner&) {
    return nullptr;
}

void eLight::apply(eSceneDraw& context, int slot) {
    loadColours(context, slot, fadedColours(*this), nullptr, eMatrix4::identity());
}

void eLight::serialize(Archive& archive) {
    eNode::serialize(archive);
    serializeColor(archive, diffuse);
    serializeColor(archive, ambient);
    serializeColor(archive, specular);
}

// Prints ambient before diffuse, unlike the order in which serialize handles them.
void eLight::dump(std::ostream& os, int indent) {
    eNode::dump(os, indent);
    dumpColor(os, "ambient:  ", ambient);
    dumpColor(os, "diffuse:  ", diffuse);
    dumpColor(os, "specular: ", specular);
}

eDirectionalLight::eDirectionalLight(const eDirectionalLight& source, eCloner& cloner)
    : eLight(source, cloner), direction(source.direction) {
    if (source._target)
        _target = static_cast<eTransform*>(cloner.clone(source._target.get()));
}

// Null returns the light to its direction field. That field then still holds what the last apply
// computed from the old target, now read in the parent's frame or in camera space.
void eDirectionalLight::setTarget(eTransform* target) {
    _target = target;
}

void eDirectionalLight::apply(eSceneDraw& context, int slot) {
    eTransform* frame = getParentTransform();
    // A light with no transform above it is treated as standing at the world origin, unrotated.
    eSRP frameWorld = frame ? frame->getWorldSRP() : eSRP::identity();
    eMatrix4 through = context.getViewMatrix();
    if (_target) {
        // Runs from the target to the light: a light at (0, 0, 10) aimed at the origin gives (0,
        // 0, 10). The public field is overwritten on each apply, so a value set by hand does not
        // last while there is a target. The result is already in world space, which is why the
        // view matrix alone remains in through.
        direction = frameWorld.position - _target->getWorldSRP().position;
    } else if (hasFlags(CAMERA_SPACE)) {
        // The direction is already relative to the eye, so neither the parent's frame nor the view
        // may turn it. A target takes precedence over this flag.
        through = eMatrix4::identity();
    } else {
        // The frame places the direction in the world before the view takes it to the eye.
        through = context.getViewMatrix() * frameWorld.getMatrix4();
    }
    // With w at 0 the matrix's translation has no effect, so only its rotation and scale act on
    // the direction.
    ePoint4 position(direction.x, direction.y, direction.z, 0.0f);
    loadColours(context, slot, fadedColours(*this), &position, through);
    if (drawSwitches() & DRAW_SWITCH_LIGHTS)
        debugDrawDirection(context, frameWorld);
}

// Picks its case in the same order as apply: target, camera space, parent's frame. It runs after
// apply has refreshed the direction, and uses the unfaded diffuse colour.
void eDirectionalLight::debugDrawDirection(eSceneDraw& context, const eSRP& frameWorld) {
    context.pushMatrix();
    if (_target) {
        context.loadBottomMatrix();
        context.syncWorldMatrix();
        if (!isBlack(diffuse))
            context.drawDebugSphere(eSphere(frameWorld.position, 4.0f), rgb(diffuse), true);
        context.drawDebugLine(frameWorld.position, _target->getWorldSRP().position, ePoint3(1.0f, 1.0f, 0.0f),
                              true);
    } else if (hasFlags(CAMERA_SPACE)) {
        // The direction is in camera space: drawn from where the light's frame stands in view.
        eMatrix4 at = eMatrix4::identity();
        ePoint3 seen = context.getViewMatrix().transformPoint(frameWorld.position);
        // Elements 12 to 14 are the translation. The rotation stays identity, so the direction is
        // drawn along the eye's axes while starting at the light's place in view.
        at.m[12] = seen.x;
        at.m[13] = seen.y;
        at.m[14] = seen.z;
        context.loadMatrix(at, 1.0f);
        drawDirection(context, direction, diffuse);
    } else {
        context.loadBottomMatrix();
        context.multMatrix(frameWorld);
        drawDirection(context, direction, diffuse);
    }
    endDebugFrame(context);
}

void eDirectionalLight::serialize(Archive& archive) {
    eLight::serialize(archive);
    archive.serializePoint3(direction);
    archive.serializeRef(_target);
}

void eDirectionalLight::dump(std::ostream& os, int indent) {
    eLight::dump(os, indent);
    os << eString(' ', indent);
    if (_target)
        os << "target name: " << _target->getName()
           << ", target address: " << static_cast<const void*>(_target.get());
    else
        os << "target = null";
    os << "\n";
}

eOmniLight::eOmniLight(const eOmniLight& source, eCloner& cloner)
    : eLight(source, cloner), position(source.position), constantAttenuation(source.constantAttenuation),
      linearAttenuation(source.linearAttenuation), quadraticAttenuation(source.quadraticAttenuation) {}

void eOmniLight::serialize(Archive& archive) {
    eLight::serialize(archive);
    archive.serializePoint3(position);
    archive.serialize(constantAttenuation);
    archive.serialize(linearAttenuation);
    archive.serialize(quadraticAttenuation);
}

void eOmniLight::dump(std::ostream& os, int indent) {
    eLight::dump(os, indent);
    eString margin(' ', indent);
    os << margin << "atten: c: " << constantAttenuation << ", l: " << linearAttenuation
       << ", q: " << quadraticAttenuation << "\n";
    // The guard keeps the division and the root away from zero and negative terms. The radius is
    // where the quadratic term reaches 1: 0.0001 gives 1 / 0.01 = 100.
    if (quadraticAttenuation > 0.0f)
        os << margin << "far atten start radius: c: " << 1.0f / std::sqrt(quadraticAttenuation) << "\n";
}

void eOmniLight::apply(eSceneDraw& context, int slot) {
    eTransform* frame = getParentTransform();
    // The parent's frame is applied here, so loadColours gets the view matrix alone; passing the
    // frame along as well would apply it twice. The w of 1 below lets the view's translation move
    // the point.
    ePoint3 world = frame ? frame->getWorldSRP().transformPoint(position) : position;
    ePoint4 at(world.x, world.y, world.z, 1.0f);
    loadColours(context, slot, fadedColours(*this), &at, context.getViewMatrix());
    // Set on each apply, even at the defaults 1, 0, 0, because slots are shared between lights.
    context.setLightAttenuation(slot, constantAttenuation, linearAttenuation, quadraticAttenuation);
    if (!(drawSwitches() & DRAW_SWITCH_LIGHTS))
        return;
    // A sphere where it stands, and one where its light has fallen off (the quadratic term alone).
    context.pushMatrix();
    context.loadBottomMatrix();
    context.syncWorldMatrix();
    context.drawDebugSphere(eSphere(world, 10.0f), rgb(diffuse), true);
    if (quadraticAttenuation > 0.0f)
        context.drawDebugSphere(eSphere(world, 1.0f / std::sqrt(quadraticAttenuation)), rgb(diffuse), false);
    endDebugFrame(context);
}

// Adds the two position methods to an enumeration and then passes the message to eNode::meta in
// either case, so the node's own handling still follows. The type is checked as well as the name
// because the cast below relies on it.
int eOmniLight::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<eOmniLight>(e, "setPosition", &eOmniLight::setPosition, ST_VOID, {ST_PT3F});
        enumNativeMethod<eOmniLight>(e, "getPosition", &eOmniLight::getPosition, ST_PT3F, {});
    }
    return eNode::meta(object, msg);
}

// Clears the white diffuse that eLight starts with. Since apply passes zero for diffuse and
// specular anyway, this affects what is dumped, saved and copied.
eAmbientLight::eAmbientLight() {
    diffuse = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
}

eAmbientLight::eAmbientLight(const eString& name, eGroup* parent) : eLight(name, parent) {
    diffuse = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
}

// Bypasses fadedColours, so a visibility controller has no influence, and passes a null position
// because ambient light has no direction.
void eAmbientLight::apply(eSceneDraw& context, int slot) {
    const ePoint4 none(0.0f, 0.0f, 0.0f, 0.0f);
    context.loadLight(slot, none, ambient, none, nullptr, eMatrix4::identity());
}
