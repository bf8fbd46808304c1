/*
 * A draw context that writes down what it is asked to do instead of drawing it. Each call appends
 * a compact record of an operation code, a number, some floats and perhaps an index into a list of
 * names; text is made from the records only when entries() or text() asks for it. Beside the log
 * it keeps a matrix stack, the fade and the current fog, so that culling tests and returned values
 * follow the calls made so far. Material changes are logged first and then handed to _materials
 * together with this object, whose state-setting methods log the details as indented lines when
 * material effects are switched on.
 */
#include "engine/scene/nodes/recording_draw.h"

#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/material/shader_data.h"
#include "engine/material/texture.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/fog_env.h"
#include "lang/math/matrix4.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace {

// Indexed by the primitive kind, so the order must follow that enumeration.
constexpr const char* PRIMITIVE_NAMES[] = {"points",    "lines",          "line strip",
                                           "triangles", "triangle strip", "triangle fan"};
// Stops the build when a kind is added without a name; it checks the count, not the order.
static_assert(std::size(PRIMITIVE_NAMES) == eSceneDraw::PRIMITIVE_KINDS);

const char* cullName(int code) {
    switch (code) {
    case eSceneDraw::OUTSIDE:
        return "outside";
    case eSceneDraw::INSIDE:
        return "inside";
    case eSceneDraw::CROSSING:
        return "crossing";
    // Every code other than the three above ends here.
    default:
        return "crossing the guard band";
    }
}

// The fixed names, made once: a record shares their text instead of allocating its own.
struct FixedNames {
    eString none{"none"};
    eString unnamed{"(unnamed)"};
    eString lit{"lit"};
    eString unlit{"unlit"};
    eString all{"(all)"};
};

const FixedNames& fixed() {
    // Made on first use, so it does not depend on the order in which static objects of other
    // sources are initialised.
    static const FixedNames names;
    return names;
}

// The result refers either to a fixed name or to the material's own, so it must be used while the
// material is alive. Callers pass it straight to name(), which stores its own eString.
const eString& nameOf(const eMaterial* material) {
    if (!material)
        return fixed().none;
    // Both choices are const objects that already exist, so the returned reference never binds to
    // a temporary.
    return material->name.length() > 0 ? material->name : fixed().unnamed;
}

// The attribute lets the compiler check the arguments against the format string.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
    // Longer text is cut to 511 characters by vsnprintf, which keeps room for the terminator.
    char line[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

} // namespace

eRecordingDraw::eRecordingDraw() {
    // This bottom entry is never popped, so back() and front() can be used on the stack without a
    // check.
    _stack.push_back(Entry{eMatrix4::identity(), 1.0f});
}

eRecordingDraw::Record& eRecordingDraw::record(Op op, std::int32_t number) const {
    // Dropping the formatted lines makes entries() build them again with the new record included.
    // The method is const because the culling tests, themselves const, also record.
    _lines.clear();
    Record& r = _records.emplace_back();
    r.op = op;
    r.number = number;
    // Zero is a valid index into _names, so a record without text is marked by -1.
    r.name = -1;
    return r;
}

void eRecordingDraw::name(Record& r, const eString& text) const {
    // The size before the push is the index of the new entry: with two names stored, the third
    // gets index 2.
    r.name = std::int32_t(_names.size());
    _names.push_back(text);
}

std::string eRecordingDraw::format(const Record& r) const {
    // Each case reads the values in the positions where the matching method stored them, so a
    // change of layout has to be made in both places.
    const float* v = r.values;
    const char* name = r.name >= 0 ? _names[std::size_t(r.name)].c_str() : "";
    switch (r.op) {
    case Op::PUSH:
        return "push";
    case Op::POP:
        return "pop";
    case Op::MULTIPLY:
        return printed("multiply s=%g p=(%g,%g,%g) q=(%g,%g,%g,%g)", v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                       v[7]);
    case Op::LOAD:
        return printed("load p=(%g,%g,%g) s=%g", v[0], v[1], v[2], v[3]);
    case Op::LOAD_BOTTOM:
        return "load bottom";
    case Op::SYNC_WORLD:
        return "sync world";
    case Op::INVALIDATE_WORLD:
        return "invalidate world";
    case Op::RESET_STATE_CACHE:
        return "reset state cache";
    case Op::MATERIAL:
        return printed("material %s pass %i", name, r.number);
    case Op::MATERIAL_STATE:
        return printed("material state %s", name);
    case Op::AMBIENT:
        return printed("ambient (%g,%g,%g,%g)", v[0], v[1], v[2], v[3]);
    case Op::FOG:
        return r.number ? printed("fog %g..%g", v[0], v[1]) : "fog off";
    case Op::CULL_MODE:
        return printed("cull mode %i", r.number);
    case Op::INVERT_CULLING:
        return printed("invert culling %s", r.number ? "on" : "off");
    case Op::MULTIPLY_FADE:
        return printed("fade x%g = %g", v[0], v[1]);
    case Op::SET_FADE:
        return printed("fade %g", v[0]);
    case Op::GEO_SET:
        // The triangle count travels as a float, which holds whole numbers exactly up to 16777216.
        return printed("geoSet %.0f triangles x%i", v[0], r.number);
    case Op::INSTANCE:
        return printed("instance of %.0f triangles, material %s, at (%g,%g,%g)", v[0], name, v[1], v[2],
                       v[3]);
    case Op::FLUSH_INSTANCES:
        return printed("flush instances %s", name);
    case Op::PRIMITIVES: {
        // The kind was stored as a float and is turned back here; a value outside the name table
        // prints "?" instead of reading past it. Slot 5 is nonzero for textured primitives.
        int kind = int(v[4]);
        return printed("%s%s of %i vertices (%g,%g,%g,%g)", v[5] != 0.0f ? "textured " : "",
                       kind >= 0 && kind < eSceneDraw::PRIMITIVE_KINDS ? PRIMITIVE_NAMES[kind] : "?",
                       r.number, v[0], v[1], v[2], v[3]);
    }
    case Op::AXES:
        return printed("axes %g wide %g", v[0], v[1]);
    case Op::WIRE_SPHERE:
        return printed("wire sphere (%g,%g,%g) r=%g (%g,%g,%g)", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    case Op::DEBUG_SPHERE:
        return printed("%s sphere (%g,%g,%g) r=%g (%g,%g,%g)", r.number ? "solid" : "wire", v[0], v[1], v[2],
                       v[3], v[4], v[5], v[6]);
    case Op::DEBUG_LINE:
        return printed("%s (%g,%g,%g)-(%g,%g,%g) (%g,%g,%g)", r.number ? "arrow" : "line", v[0], v[1], v[2],
                       v[3], v[4], v[5], v[6], v[7], v[8]);
    case Op::FILL_MODE:
        return r.number ? "fill wireframe" : "fill solid";
    case Op::TEXT:
        return printed("text \"%s\" at (%g,%g,%g)", name, v[0], v[1], v[2]);
    case Op::TEST_SPHERE:
        return printed("test sphere (%g,%g,%g) r=%g: %s", v[0], v[1], v[2], v[3], cullName(r.number));
    case Op::EFFECT:
        // The text was formatted and indented by recordEffect, so it goes out as it is.
        return name;
    case Op::PERSPECTIVE:
        return printed("perspective %g degrees, aspect %g, %g..%g", v[0], v[1], v[2], v[3]);
    case Op::ORTHOGRAPHIC:
        return printed("orthographic x %g..%g, y %g..%g, %g..%g", v[0], v[1], v[2], v[3], v[4], v[5]);
    case Op::LOOK_AT:
        return printed("look from (%g,%g,%g) to (%g,%g,%g)", v[0], v[1], v[2], v[3], v[4], v[5]);
    case Op::LIGHT:
        // Slot 7 tells what slots 4 to 6 hold. Negative means the light came without a position
        // and they hold its ambient colour; otherwise it is the w of the position, above zero for
        // a point and zero for a direction.
        if (v[7] < 0.0f)
            return printed("light %i diffuse (%g,%g,%g,%g) ambient (%g,%g,%g)", r.number, v[0], v[1], v[2],
                           v[3], v[4], v[5], v[6]);
        return printed("light %i diffuse (%g,%g,%g,%g) %s (%g,%g,%g)", r.number, v[0], v[1], v[2], v[3],
                       v[7] > 0.0f ? "at" : "towards", v[4], v[5], v[6]);
    case Op::ATTENUATION:
        return printed("light %i attenuation %g %g %g", r.number, v[0], v[1], v[2]);
    case Op::ENABLE_LIGHT:
        // The slot sits in the low eight bits and the switch in bit 0x100: 0x103 prints "light 3
        // on" and 0x003 "light 3 off".
        return printed("light %i %s", r.number & 0xFF, (r.number & 0x100) ? "on" : "off");
    case Op::LIGHTING:
        return printed("lighting %s", r.number ? "on" : "off");
    case Op::TEST_BOX:
        return printed("test box (%g,%g,%g)-(%g,%g,%g): %s", v[0], v[1], v[2], v[3], v[4], v[5],
                       cullName(r.number));
    }
    return "?";
}

const std::vector<std::string>& eRecordingDraw::entries() const {
    // The sizes differ whenever something was recorded since the last call, because record()
    // empties _lines. Calls with nothing new in between reuse the lines. The returned reference
    // shows the log as it stands now; the next record empties it.
    if (_lines.size() != _records.size()) {
        _lines.clear();
        for (const Record& r : _records)
            _lines.push_back(format(r));
    }
    return _lines;
}

std::string eRecordingDraw::text() const {
    std::string out;
    for (const std::string& entry : entries())
        out += entry + "\n";
    return out;
}

void eRecordingDraw::clear() {
    // Records hold indexes into _names, so the two have to be emptied together. The matrix stack,
    // fade and fog keep their state, which allows the log to be cleared in the middle of a frame.
    _records.clear();
    _names.clear();
    _lines.clear();
}

void eRecordingDraw::pushMatrix() {
    // The copy takes the changes that follow, and the matching pop brings the former entry back.
    _stack.push_back(_stack.back());
    record(Op::PUSH);
}

void eRecordingDraw::popMatrix() {
    // A pop too many leaves the bottom entry in place but is still logged, so unbalanced calls can
    // be seen in the text.
    if (_stack.size() > 1)
        _stack.pop_back();
    record(Op::POP);
}

void eRecordingDraw::multMatrix(const eSRP& srp) {
    Entry& top = _stack.back();
    top.matrix = top.matrix * srp.getMatrix4();
    // The scale is tracked beside the matrix for testSphere: scales of 2 and then 0.5 multiply to
    // 1.
    top.scale *= srp.scale;
    Record& r = record(Op::MULTIPLY);
    const float values[8] = {srp.scale,      srp.position.x, srp.position.y, srp.position.z,
                             srp.rotation.x, srp.rotation.y, srp.rotation.z, srp.rotation.w};
    std::copy(values, values + 8, r.values);
}

void eRecordingDraw::loadMatrix(const eMatrix4& matrix, float scale) {
    _stack.back() = Entry{matrix, scale};
    Record& r = record(Op::LOAD);
    // Elements 12 to 14 are the translation. Only that and the scale go into the log, so two
    // matrices that differ in rotation alone give the same line.
    r.values[0] = matrix.m[12];
    r.values[1] = matrix.m[13];
    r.values[2] = matrix.m[14];
    r.values[3] = scale;
}

void eRecordingDraw::loadBottomMatrix() {
    // Overwrites the top with a copy of the bottom; the depth stays the same, so earlier pushes
    // still need their pops.
    _stack.back() = _stack.front();
    record(Op::LOAD_BOTTOM);
}

void eRecordingDraw::syncWorldMatrix() {
    record(Op::SYNC_WORLD);
}

void eRecordingDraw::invalidateWorldMatrix() {
    record(Op::INVALIDATE_WORLD);
}

void eRecordingDraw::resetStateCache() {
    record(Op::RESET_STATE_CACHE);
}

void eRecordingDraw::setMaterial(eMaterial* material, int pass) {
    // Logged before _materials is called, so that the effect lines the change causes follow the
    // line of their material.
    name(record(Op::MATERIAL, pass), nameOf(material));
    _materials.setMaterial(material, pass, *this);
}

void eRecordingDraw::setMaterialState(eMaterialState* state) {
    // A null state is logged as "none" and still passed on, so _materials learns of it.
    name(record(Op::MATERIAL_STATE), !state ? fixed().none : state->a3d ? fixed().lit : fixed().unlit);
    _materials.setMaterialState(state, *this);
}

void eRecordingDraw::recordEffect(const char* format, ...) const {
    // Checked first, so that nothing is formatted while effects are not wanted.
    if (!_materialEffects)
        return;
    // The first two characters are the indent that sets effects apart from the calls that caused
    // them. Formatting starts behind them with the buffer size reduced by the same two.
    char line[512] = "  ";
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line + 2, sizeof line - 2, format, args);
    va_end(args);
    name(record(Op::EFFECT), eString(line));
}

// Does nothing, so counted calls leave no trace in the log.
void eRecordingDraw::countMaterialCall(bool) {}

void eRecordingDraw::applyLayer(int stage, eTexture& layer) {
    const eBitmap* bitmap = layer.bitmap;
    // The null test has to come first, as the other two choices read the bitmap's name.
    recordEffect("stage %i: %s", stage,
                 !bitmap                      ? "no bitmap"
                 : bitmap->getName().length() ? bitmap->getName().c_str()
                                              : "(unnamed)");
}

void eRecordingDraw::bindWhiteTexture() {
    recordEffect("stage 0: white");
}

void eRecordingDraw::clearStages() {
    recordEffect("stages 1-4: none");
}

void eRecordingDraw::applyShaderData(eShaderData& data) {
    recordEffect("shader data %s", data.description->name.c_str());
}

void eRecordingDraw::setTwoSided(bool twoSided) {
    recordEffect("two-sided %s", twoSided ? "on" : "off");
}

void eRecordingDraw::setAlphaTest(bool on, int reference, bool) {
    // The reference value is logged only while the test is on; the last argument is not logged at
    // all.
    if (on)
        recordEffect("alpha test > %i", reference);
    else
        recordEffect("alpha test off");
}

void eRecordingDraw::setTexturing(bool on) {
    recordEffect("texturing %s", on ? "on" : "off");
}

void eRecordingDraw::setBlendMode(int mode, bool wasOpaque) {
    static const char* const MODES[] = {"opaque", "alpha", "additive", "multiply"};
    // A change to opaque is always logged with depth writes coming back. Depth writes going off is
    // logged only when leaving opaque, so a step from alpha to additive mentions neither.
    const char* depth = mode == 0 ? ", depth writes back" : wasOpaque ? ", depth writes off" : "";
    // The mask keeps the index inside the four names: a mode of 5 would read entry 1, "alpha".
    recordEffect("blend %s%s", MODES[mode & 3], depth);
    // Modes 2 and 3, additive and multiply, log black fog and the lower ones the fog's own colour.
    // Without a current fog there is no such line.
    if (_fog)
        recordEffect("fog colour %s", mode >= 2 ? "black" : "of the fog");
}

void eRecordingDraw::setSpecular(const ePoint4& colour, float shininess) {
    recordEffect("specular (%g,%g,%g,%g) x%g", colour.x, colour.y, colour.z, colour.w, shininess);
}

void eRecordingDraw::setSceneLights(bool on) {
    recordEffect("scene lights %s", on ? "on" : "off");
}

void eRecordingDraw::setAmbientColor(const ePoint4& color) {
    Record& r = record(Op::AMBIENT);
    r.values[0] = color.x;
    r.values[1] = color.y;
    r.values[2] = color.z;
    r.values[3] = color.w;
}

void eRecordingDraw::setFog(eFogEnv* fog) {
    Record& r = record(Op::FOG, fog ? 1 : 0);
    if (fog) {
        // The range is copied now, so the logged line does not change if the fog is altered later.
        r.values[0] = fog->start;
        r.values[1] = fog->end;
    }
    // Remembered for setBlendMode, which logs a fog colour only while this is set.
    _fog = fog;
}

void eRecordingDraw::setCullMode(int mode) {
    record(Op::CULL_MODE, mode);
}

void eRecordingDraw::setInvertCulling(bool flag) {
    record(Op::INVERT_CULLING, flag ? 1 : 0);
}

float eRecordingDraw::multiplyFade(float f) {
    // The old fade is returned so that the caller can put it back with setFade. From 1, two calls
    // with 0.5 return 1 and 0.5 and leave the fade at 0.25; only the first turns forced blending
    // on, since the second starts below 1.
    float old = _fade;
    _fade *= f;
    Record& r = record(Op::MULTIPLY_FADE);
    r.values[0] = f;
    r.values[1] = _fade;
    // A fade blends what is opaque, as on screen.
    if (old >= 1.0f)
        _materials.setForceBlend(true, *this);
    return old;
}

void eRecordingDraw::setFade(float f) {
    _fade = f;
    record(Op::SET_FADE).values[0] = f;
    // Forced blending ends only when the fade is back at 1 or more. Restoring an outer fade of 0.5
    // leaves it on, as that outer content is still faded.
    if (f >= 1.0f)
        _materials.setForceBlend(false, *this);
}

void eRecordingDraw::drawGeoSet(eGeoSet* geoSet, int instances) {
    // A null set is logged as 0 triangles.
    record(Op::GEO_SET, instances).values[0] = float(geoSet ? geoSet->getNumTriangles() : 0);
}

void eRecordingDraw::addInstance(eGeoSet* geoSet, eMaterial* material) {
    const eMatrix4& top = getTopMatrix();
    Record& r = record(Op::INSTANCE);
    r.values[0] = float(geoSet ? geoSet->getNumTriangles() : 0);
    // The place is taken from the top matrix at the time of the call, because the stack may have
    // changed by the time the instances are flushed.
    r.values[1] = top.m[12];
    r.values[2] = top.m[13];
    r.values[3] = top.m[14];
    name(r, nameOf(material));
}

void eRecordingDraw::flushInstances(eEnvironment* env) {
    // Without an environment the line reads "(all)".
    name(record(Op::FLUSH_INSTANCES), env ? env->getName() : fixed().all);
}

void eRecordingDraw::drawPrimitives(ePrimitive kind, const ePoint3*, int count, const ePoint4& color) {
    // The positions are not stored, only their number, so moving vertices around does not change
    // the line.
    Record& r = record(Op::PRIMITIVES, count);
    r.values[0] = color.x;
    r.values[1] = color.y;
    r.values[2] = color.z;
    r.values[3] = color.w;
    r.values[4] = float(kind);
}

void eRecordingDraw::drawTexturedPrimitives(ePrimitive kind, const ePoint3* positions, const float*,
                                            int count, const ePoint4& color) {
    drawPrimitives(kind, positions, count, color);
    // Marks the record that drawPrimitives has just appended. No other record may come between the
    // two steps, or the mark would land on the wrong one.
    _records.back().values[5] = 1.0f;
}

void eRecordingDraw::drawAxes(float length, float lineWidth) {
    Record& r = record(Op::AXES);
    r.values[0] = length;
    r.values[1] = lineWidth;
}

void eRecordingDraw::drawWireSphere(const eSphere& sphere, const ePoint3& color) {
    Record& r = record(Op::WIRE_SPHERE);
    const float values[7] = {sphere.centre.x, sphere.centre.y, sphere.centre.z, sphere.radius,
                             color.x,         color.y,         color.z};
    std::copy(values, values + 7, r.values);
}

void eRecordingDraw::drawDebugSphere(const eSphere& sphere, const ePoint3& color, bool solid) {
    // The flag becomes 1 or 0 in the record's number, which chooses between "solid" and "wire" in
    // the text.
    Record& r = record(Op::DEBUG_SPHERE, solid);
    const float values[7] = {sphere.centre.x, sphere.centre.y, sphere.centre.z, sphere.radius,
                             color.x,         color.y,         color.z};
    std::copy(values, values + 7, r.values);
}

void eRecordingDraw::drawDebugLine(const ePoint3& from, const ePoint3& to, const ePoint3& color, bool arrow) {
    Record& r = record(Op::DEBUG_LINE, arrow);
    const float values[9] = {from.x, from.y, from.z, to.x, to.y, to.z, color.x, color.y, color.z};
    std::copy(values, values + 9, r.values);
}

void eRecordingDraw::setFillMode(bool wireframe) {
    record(Op::FILL_MODE, wireframe);
}

void eRecordingDraw::drawText(const ePoint3& at, const char* text, const ePoint3&) {
    Record& r = record(Op::TEXT);
    r.values[0] = at.x;
    r.values[1] = at.y;
    r.values[2] = at.z;
    // The text is stored by name() and the colour is left out of the log.
    name(r, eString(text));
}

int eRecordingDraw::testSphere(const eSphere& sphere) const {
    // The test uses the current top matrix and scale, while the record keeps the sphere as it was
    // passed in, before any transform. The same sphere can therefore appear twice with different
    // results.
    int code = testSphereUnder(_stack.back().matrix, _stack.back().scale, sphere);
    Record& r = record(Op::TEST_SPHERE, code);
    r.values[0] = sphere.centre.x;
    r.values[1] = sphere.centre.y;
    r.values[2] = sphere.centre.z;
    r.values[3] = sphere.radius;
    return code;
}

int eRecordingDraw::testBox(const eBox3& box) const {
    // The base class does the test. The qualified call is needed, as a plain testBox(box) would
    // call this method again without end.
    int code = eSceneDraw::testBox(box);
    Record& r = record(Op::TEST_BOX, code);
    const float values[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                             box.maximum.x, box.maximum.y, box.maximum.z};
    std::copy(values, values + 6, r.values);
    return code;
}

void eRecordingDraw::setPerspectiveProjection(float fovDegrees, float aspect, float zNear, float zFar) {
    // Only logged: the projection does not touch the matrix stack.
    Record& r = record(Op::PERSPECTIVE);
    const float values[4] = {fovDegrees, aspect, zNear, zFar};
    std::copy(values, values + 4, r.values);
}

void eRecordingDraw::setOrthographicProjection(float left, float right, float bottom, float top, float zNear,
                                               float zFar) {
    Record& r = record(Op::ORTHOGRAPHIC);
    const float values[6] = {left, right, bottom, top, zNear, zFar};
    std::copy(values, values + 6, r.values);
}

// The translation by -eye, then the look-at rotation, before what the stack holds.
void eRecordingDraw::lookAt(const ePoint3& eye, const ePoint3& centre, const ePoint3& up) {
    eMatrix4 translation = eMatrix4::identity();
    translation.m[12] = -eye.x;
    translation.m[13] = -eye.y;
    translation.m[14] = -eye.z;
    Entry& top = _stack.back();
    top.matrix = translation * eMatrix4::lookAtRotation(eye, centre, up) * top.matrix;
    // The up vector goes into the matrix but not into the log, so views that differ only in roll
    // read the same.
    Record& r = record(Op::LOOK_AT);
    const float values[6] = {eye.x, eye.y, eye.z, centre.x, centre.y, centre.z};
    std::copy(values, values + 6, r.values);
}

// Positions and directions are recorded in world space: what the frame makes of them, carried
// back through the view.
void eRecordingDraw::loadLight(int slot, const ePoint4& diffuse, const ePoint4& ambient, const ePoint4&,
                               const ePoint4* position, const eMatrix4& frame) {
    Record& r = record(Op::LIGHT, slot);
    r.values[0] = diffuse.x;
    r.values[1] = diffuse.y;
    r.values[2] = diffuse.z;
    r.values[3] = diffuse.w;
    if (!position) {
        r.values[4] = ambient.x;
        r.values[5] = ambient.y;
        r.values[6] = ambient.z;
        // Marks slots 4 to 6 as ambient colour for format(). A position's w is stored in the same
        // slot, so -1 is kept for this case.
        r.values[7] = -1.0f;
        return;
    }
    eMatrix4 inverseView;
    getViewMatrix().inverse(inverseView);
    // As the draw layer does: the frame takes the position to the eye, the inverse view back to
    // the world.
    eMatrix4 toWorld = inverseView * frame;
    ePoint3 p(position->x, position->y, position->z);
    // A point takes the full transform and a direction only the rotation. Under a pure translation
    // by (10, 0, 0), (1, 2, 3) becomes (11, 2, 3) with a w of 1 and stays (1, 2, 3) with a w of 0.
    ePoint3 world = position->w != 0.0f ? toWorld.transformPoint(p) : toWorld.applyRotation(p);
    r.values[4] = world.x;
    r.values[5] = world.y;
    r.values[6] = world.z;
    // Stored so that format() can choose between "at" for a point and "towards" for a direction.
    r.values[7] = position->w;
}

void eRecordingDraw::setLightAttenuation(int slot, float constant, float linear, float quadratic) {
    Record& r = record(Op::ATTENUATION, slot);
    r.values[0] = constant;
    r.values[1] = linear;
    r.values[2] = quadratic;
}

void eRecordingDraw::enableLight(int slot, bool on) {
    // Slot and switch share one number, so the slot has to stay below 256: slot 3 switched on is
    // stored as 3 + 256 = 259.
    record(Op::ENABLE_LIGHT, slot | (on ? 0x100 : 0));
}

void eRecordingDraw::enableLighting(bool on) {
    record(Op::LIGHTING, on ? 1 : 0);
}
