/*
 * Writes each draw call as one line in an entry list, while keeping the state that later answers
 * need: the matrix stack, the opacity and the fog last set. A material call is written down first
 * and then handed to the material switch, which calls back into this object as its target. Those
 * callbacks go through recordEffect, so their indented lines land right after the call that caused
 * them. The sphere and box tests take their answer from the base class and add it to the text.
 */
#include "engine/scene/recording_draw.h"

#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/material/shader_data.h"
#include "engine/material/texture.h"
#include "engine/scene/environment.h"
#include "engine/scene/fog_env.h"
#include "engine/scene/geo_set.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace {

constexpr const char* PRIMITIVE_NAMES[] = {"points",    "lines",          "line strip",
                                           "triangles", "triangle strip", "triangle fan"};
// The names are indexed by primitive kind, so the build stops when the number of kinds and the
// number of names differ.
static_assert(std::size(PRIMITIVE_NAMES) == eSceneDraw::PRIMITIVE_KINDS);

// Any code other than the first three falls to the default and reads as the guard band.
const char* cullName(int code) {
    switch (code) {
    case eSceneDraw::OUTSIDE:
        return "outside";
    case eSceneDraw::INSIDE:
        return "inside";
    case eSceneDraw::CROSSING:
        return "crossing";
    default:
        return "crossing the guard band";
    }
}

// Always yields a string that %s can print: a null material gives "none", an empty name
// "(unnamed)". The pointer may belong to the material's own name, so use it at once and do not
// keep it.
const char* nameOf(const eMaterial* material) {
    if (!material)
        return "none";
    return material->name.length() > 0 ? material->name.c_str() : "(unnamed)";
}

} // namespace

// The bottom entry, identity at scale 1, is never popped, so reading the top or the bottom of the
// stack needs no check for empty. depth() does not count it and starts at 0.
eRecordingDraw::eRecordingDraw() {
    _stack.push_back(Entry{eMatrix4::identity(), 1.0f});
}

// Every entry ends in a newline, the last one too; with no entries the text is empty.
std::string eRecordingDraw::text() const {
    std::string out;
    for (const std::string& entry : _entries)
        out += entry + "\n";
    return out;
}

void eRecordingDraw::record(const char* format, ...) const {
    char line[512];
    std::va_list args;
    va_start(args, format);
    // Longer lines are cut to 511 characters and the terminator, so a very long name loses its
    // tail in the text.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    _entries.emplace_back(line);
}

void eRecordingDraw::pushMatrix() {
    _stack.push_back(_stack.back());
    record("push");
}

// A pop too many leaves the bottom entry in place but is still written down, so the imbalance
// shows in the text while depth() stays 0.
void eRecordingDraw::popMatrix() {
    if (_stack.size() > 1)
        _stack.pop_back();
    record("pop");
}

void eRecordingDraw::multMatrix(const eSRP& srp) {
    Entry& top = _stack.back();
    // The new transform goes on the right, so it applies in the space of the current top. The
    // scale is carried beside the matrix as a plain product: 2 followed by 0.5 gives 1. The line
    // shows the transform passed in, not the product.
    top.matrix = top.matrix * srp.getMatrix4();
    top.scale *= srp.scale;
    record("multiply s=%g p=(%g,%g,%g) q=(%g,%g,%g,%g)", srp.scale, srp.position.x, srp.position.y,
           srp.position.z, srp.rotation.x, srp.rotation.y, srp.rotation.z, srp.rotation.w);
}

void eRecordingDraw::loadMatrix(const eMatrix4& matrix, float scale) {
    // Only the top entry is replaced and the depth stays the same, so a later pop brings back what
    // was below. At depth 0 this changes the bottom entry itself, which loadBottomMatrix copies
    // from.
    _stack.back() = Entry{matrix, scale};
    record("load p=(%g,%g,%g) s=%g", matrix.m[12], matrix.m[13], matrix.m[14], scale);
}

void eRecordingDraw::loadBottomMatrix() {
    // Copies the bottom entry over the top without dropping the entries between, so the pushes
    // made so far still need their pops.
    _stack.back() = _stack.front();
    record("load bottom");
}

void eRecordingDraw::syncWorldMatrix() {
    record("sync world");
}

void eRecordingDraw::invalidateWorldMatrix() {
    record("invalidate world");
}

void eRecordingDraw::resetStateCache() {
    record("reset state cache");
}

void eRecordingDraw::setMaterial(eMaterial* material, int pass) {
    // Written before the switch runs, since the switch calls back at once and its effect lines
    // must follow this one.
    record("material %s pass %i", nameOf(material), pass);
    _materials.setMaterial(material, pass, *this);
}

void eRecordingDraw::setMaterialState(eMaterialState* state) {
    record("material state %s", !state ? "none" : state->a3d ? "lit" : "unlit");
    _materials.setMaterialState(state, *this);
}

// Stays silent until material effects are asked for. The switch runs either way, so its own state
// moves on even while nothing is written.
void eRecordingDraw::recordEffect(const char* format, ...) const {
    if (!_materialEffects)
        return;
    char line[512] = "  ";
    std::va_list args;
    va_start(args, format);
    // Formatting starts after the two spaces of indent, and the size is reduced by the same two so
    // that the end of the buffer is kept.
    std::vsnprintf(line + 2, sizeof line - 2, format, args);
    va_end(args);
    _entries.emplace_back(line);
}

void eRecordingDraw::countMaterialCall(bool) {}

void eRecordingDraw::applyLayer(int stage, eTexture& layer) {
    const eBitmap* bitmap = layer.bitmap;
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

// The flag for a changed reference is ignored: the line gives the reference whenever the test is
// on.
void eRecordingDraw::setAlphaTest(bool on, int reference, bool) {
    if (on)
        recordEffect("alpha test > %i", reference);
    else
        recordEffect("alpha test off");
}

void eRecordingDraw::setTexturing(bool on) {
    recordEffect("texturing %s", on ? "on" : "off");
}

// The depth note marks only changes between opaque and blended. Mode 2 after opaque gives "blend
// additive, depth writes off"; mode 2 after another blended mode gives "blend additive" alone. The
// mask keeps the index within the four names. With fog set, a second line tells which fog colour
// goes with the mode.
void eRecordingDraw::setBlendMode(int mode, bool wasOpaque) {
    static const char* const MODES[] = {"opaque", "alpha", "additive", "multiply"};
    const char* depth = mode == 0 ? ", depth writes back" : wasOpaque ? ", depth writes off" : "";
    recordEffect("blend %s%s", MODES[mode & 3], depth);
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
    record("ambient (%g,%g,%g,%g)", color.x, color.y, color.z, color.w);
}

void eRecordingDraw::setFog(eFogEnv* fog) {
    // Kept as a plain pointer without ownership; setBlendMode only checks whether it is null.
    _fog = fog;
    if (fog)
        record("fog %g..%g", fog->start, fog->end);
    else
        record("fog off");
}

void eRecordingDraw::setCullMode(int mode) {
    record("cull mode %i", mode);
}

void eRecordingDraw::setInvertCulling(bool flag) {
    record("invert culling %s", flag ? "on" : "off");
}

// Returns the opacity from before, which the caller passes to setFade to undo the change. From 1,
// a factor of 0.5 gives 0.5 and returns 1; a nested 0.5 gives 0.25 and returns 0.5. Only the outer
// call turns forced blending on, as the nested one finds the opacity already below 1.
float eRecordingDraw::multiplyFade(float f) {
    float old = _fade;
    _fade *= f;
    record("fade x%g = %g", f, _fade);
    // A fade blends what is opaque, as on screen.
    if (old >= 1.0f)
        _materials.setForceBlend(true, *this);
    return old;
}

void eRecordingDraw::setFade(float f) {
    _fade = f;
    record("fade %g", f);
    // Forced blending ends only when the opacity is back at 1. Going from 0.25 back to 0.5 leaves
    // it on for the outer fade.
    if (f >= 1.0f)
        _materials.setForceBlend(false, *this);
}

void eRecordingDraw::drawGeoSet(eGeoSet* geoSet, int instances) {
    record("geoSet %i triangles x%i", geoSet ? geoSet->getNumTriangles() : 0, instances);
}

// The position is the translation of the current top matrix. The material is only named and does
// not pass through the switch, so no effect lines follow.
void eRecordingDraw::addInstance(eGeoSet* geoSet, eMaterial* material) {
    const eMatrix4& top = getTopMatrix();
    record("instance of %i triangles, material %s, at (%g,%g,%g)", geoSet ? geoSet->getNumTriangles() : 0,
           nameOf(material), top.m[12], top.m[13], top.m[14]);
}

void eRecordingDraw::flushInstances(eEnvironment* env) {
    record("flush instances %s", env ? env->getName().c_str() : "(all)");
}

// The vertices are not read, only their count is written. A kind outside the table prints as "?"
// instead of indexing past its end.
void eRecordingDraw::drawPrimitives(ePrimitive kind, const ePoint3*, int count, const ePoint4& color) {
    record("%s of %i vertices (%g,%g,%g,%g)",
           kind >= 0 && kind < PRIMITIVE_KINDS ? PRIMITIVE_NAMES[kind] : "?", count, color.x, color.y,
           color.z, color.w);
}

void eRecordingDraw::drawAxes(float length, float lineWidth) {
    record("axes %g wide %g", length, lineWidth);
}

void eRecordingDraw::drawWireSphere(const eSphere& sphere, const ePoint3& color) {
    record("wire sphere (%g,%g,%g) r=%g (%g,%g,%g)", sphere.centre.x, sphere.centre.y, sphere.centre.z,
           sphere.radius, color.x, color.y, color.z);
}

void eRecordingDraw::drawText(const ePoint3& at, const char* text, const ePoint3&) {
    record("text \"%s\" at (%g,%g,%g)", text, at.x, at.y, at.z);
}

int eRecordingDraw::testSphere(const eSphere& sphere) const {
    // The qualified call runs the base class's test; an unqualified one would call this override
    // again without end. The sphere is written as the caller gave it, before any matrix is
    // applied.
    int code = eSceneDraw::testSphere(sphere);
    record("test sphere (%g,%g,%g) r=%g: %s", sphere.centre.x, sphere.centre.y, sphere.centre.z,
           sphere.radius, cullName(code));
    return code;
}

int eRecordingDraw::testBox(const eBox3& box) const {
    int code = eSceneDraw::testBox(box);
    record("test box (%g,%g,%g)-(%g,%g,%g): %s", box.minimum.x, box.minimum.y, box.minimum.z, box.maximum.x,
           box.maximum.y, box.maximum.z, cullName(code));
    return code;
}
