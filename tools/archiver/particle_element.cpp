/*
 * Builds particle effect nodes from two kinds of element: "particles", an emitter with its sets,
 * curves and an optional sound, and "flakes", weather or drifting specks around the camera. For an
 * emitter, the shape is made first and supplies defaults for the angles; flat curves are laid down
 * next, and the child elements then replace them or add sets and a sound. Both kinds draw with a
 * small round spot that is painted here from the element's colour. Values are checked as they are
 * read, and a bad one throws a std::runtime_error that names the file and the element, so a
 * half-configured node is never returned.
 */
#include "tools/archiver/particle_element.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/material/texture.h"
#include "particle/effect_ctrl.h"
#include "particle/particle_emiter.h"
#include "particle/particle_set.h"
#include "particle/rain.h"
#include "particle/snow.h"
#include "sound/snd_emiter.h"
#include "tools/archiver/element_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// Side of the square spot bitmap in texels. Keep it even: spotMaterial divides it by 2 as an
// integer to find the centre.
constexpr int SPOT_SIZE = 16;

// Being noreturn, it lets callers go on as if the tested condition held, and lets makeShape end
// without a return.
[[noreturn]] void fail(const std::string& file, const std::string& subject, const std::string& what) {
    throw std::runtime_error(file + ": " + subject + ": " + what);
}

// Prefers the element's own name, as in "element 'particles smoke'", and falls back to
// elementSubject when there is none.
std::string subjectOf(const eXmlNode* element) {
    eString name;
    if (element->getAttribute("name", name) && !name.isEmpty())
        return std::string("element '") + element->name.c_str() + " " + name.c_str() + "'";
    return elementSubject(element);
}

// The value starts as the fallback, so this relies on readNumbers leaving it alone when the
// attribute is absent. NaN and infinity are refused here, which leaves callers with range checks
// alone.
float readOne(const eXmlNode* element, const char* attribute, float fallback, const std::string& file,
              const std::string& subject) {
    float value = fallback;
    readNumbers(element, attribute, 1, &value, file, subject);
    if (!std::isfinite(value))
        fail(file, subject, std::string(attribute) + " must be a finite number");
    return value;
}

// "x,y x,y ..." (or four numbers a key for colours): keys with rising parameters, two or more.
std::vector<std::vector<float>> readKeys(const eXmlNode* element, int width, const std::string& file,
                                         const std::string& subject) {
    // Each key comes back as width floats, the curve parameter first and its values after it.
    eString text;
    if (!element->getAttribute("keys", text))
        fail(file, subject, "no keys");
    std::vector<std::vector<float>> keys;
    const char* p = text.c_str();
    while (*p) {
        // Keys are parted by spaces alone; a tab or line break straight after a key fails the
        // check at the end of the loop body.
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        std::vector<float> key;
        for (int i = 0; i < width; ++i) {
            char* end = nullptr;
            // A number too large for a float comes back as infinity, so the finite test refuses
            // overflow too.
            const float value = std::strtof(p, &end);
            if (end == p || !std::isfinite(value))
                fail(file, subject, std::string("bad keys '") + text.c_str() + "'");
            key.push_back(value);
            p = end;
            // May step past the terminator when the text ends early; the message uses the whole
            // text and fail throws, so p is not read again.
            if (i + 1 < width && *p++ != ',')
                fail(file, subject, std::string("bad keys '") + text.c_str() + "'");
        }
        // A key with too many numbers ends up here: "0,1,2" with width 2 stops at its second
        // comma.
        if (*p && *p != ' ')
            fail(file, subject, std::string("bad keys '") + text.c_str() + "'");
        // Equal parameters fail as well: "0,1 0,2" is refused, "0,1 0.5,2" is taken.
        if (!keys.empty() && key[0] <= keys.back()[0])
            fail(file, subject, "key parameters must rise");
        keys.push_back(key);
    }
    // Also catches an attribute that is empty or holds just spaces, for which the loop adds no
    // key.
    if (keys.size() < 2)
        fail(file, subject, "a curve needs two keys or more");
    return keys;
}

// Writes a constant as two keys, the same minimum that readKeys asks of a curve in the file. x1
// should be above 0 so that the parameters rise.
void setFlat(eLinearCtrl& curve, float x1, float value) {
    curve.clear();
    curve.addKey(0.0f, value);
    curve.addKey(x1, value);
}

// Replaces the flat default instead of adding to it. If readKeys throws, the curve is left empty,
// but the node it belongs to is given up as well.
void readCurve(eLinearCtrl& curve, const eXmlNode* element, const std::string& file,
               const std::string& subject) {
    curve.clear();
    for (const std::vector<float>& key : readKeys(element, 2, file, subject))
        curve.addKey(key[0], key[1]);
}

// A round spot of the colour, its alpha falling off to the rim.
eRef<eMaterial> spotMaterial(const eXmlNode* element, const std::string& file, const std::string& subject) {
    // Opaque white unless the element gives a colour.
    ePoint4 color(1.0f, 1.0f, 1.0f, 1.0f);
    readColor(element, "color", color, file);
    eRef<eBitmap> bitmap(new eBitmap(SPOT_SIZE, SPOT_SIZE, eBitmap::RGBA8));
    std::uint8_t* pixels = bitmap->getPixels();
    const float channels[3] = {color.x, color.y, color.z};
    for (int y = 0; y < SPOT_SIZE; ++y) {
        for (int x = 0; x < SPOT_SIZE; ++x) {
            // Measures from texel centres, which keeps the spot symmetric: x = 0 gives 0.5 / 8 - 1
            // = -0.9375 and x = 15 gives +0.9375.
            const float dx = (float(x) + 0.5f) / (SPOT_SIZE / 2) - 1.0f;
            const float dy = (float(y) + 0.5f) / (SPOT_SIZE / 2) - 1.0f;
            // 1 at the centre and 0 at the rim. The corners lie farther out than 1 (about 1.33 for
            // the outermost texel), so without the clamp the square root below would get a
            // negative number.
            const float fall = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            std::uint8_t* pixel = pixels + (y * SPOT_SIZE + x) * 4;
            // The colour fills the whole square, transparent corners included; the alpha alone
            // gives the spot its shape.
            for (int c = 0; c < 3; ++c)
                pixel[c] = std::uint8_t(std::clamp(channels[c], 0.0f, 1.0f) * 255.0f + 0.5f);
            // The square root keeps the spot dense and drops it steeply near the rim: a fall of
            // 0.25 still gives half the alpha, stored as 128 for an opaque colour. Adding 0.5
            // rounds to the nearest byte.
            pixel[3] = std::uint8_t(std::clamp(color.w * std::sqrt(fall), 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    eRef<eMaterial> material(new eMaterial());
    material->layers.push(eRef<eTexture>(new eTexture(bitmap)));
    eRef<eMaterialState> state(new eMaterialState());
    state->setA3D(false);
    // White, as the element's colour is already in the texels.
    state->emissive = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    material->materialState = state;
    // A plain assignment, so it has to come before the blend mode is merged in below.
    material->flags = eMaterial::TWO_SIDED;
    const eString blend = element->getAttribute("blend", eString("alpha"));
    if (blend == "alpha")
        material->flags |= eMaterial::TM_BLEND << 1;
    else if (blend == "add")
        material->flags |= eMaterial::TM_ADDITIVE << 1;
    else
        fail(file, subject, std::string("unknown blend '") + blend.c_str() + "' (alpha or add)");
    return material;
}

// Gives the set's scalar curves a flat default over 0 to 1, then lets the children replace them by
// name. The defaults mean no travel, no spin and no wobble amplitude, a size of 4 and full
// opacity. The colour curve has no default here and keeps what its controller was made with.
void readSetCurves(eParticleSet& set, const eXmlNode* element, const std::string& file,
                   const std::string& subject) {
    setFlat(set.posCtrl->travel, 1.0f, 0.0f);
    setFlat(set.posCtrl->vertical, 1.0f, 0.0f);
    setFlat(set.posCtrl->size, 1.0f, 4.0f);
    setFlat(set.colorCtrl->opacity, 1.0f, 1.0f);
    setFlat(set.spinCtrl->spin, 1.0f, 0.0f);
    setFlat(set.wobbleCtrl->xAmplitude, 1.0f, 0.0f);
    setFlat(set.wobbleCtrl->yAmplitude, 1.0f, 0.0f);
    setFlat(set.wobbleCtrl->xFrequency, 1.0f, 1.0f);
    setFlat(set.wobbleCtrl->yFrequency, 1.0f, 1.0f);
    // Ties the names used in the file to the curves. The pointers reach into the set's
    // controllers, so those must not be replaced while the table is in use.
    struct Named {
        const char* name;
        eLinearCtrl* curve;
        bool wobble;
    } const named[] = {
        {"travel", &set.posCtrl->travel, false},
        {"vertical", &set.posCtrl->vertical, false},
        {"size", &set.posCtrl->size, false},
        {"opacity", &set.colorCtrl->opacity, false},
        {"spin", &set.spinCtrl->spin, false},
        {"wobblex", &set.wobbleCtrl->xAmplitude, true},
        {"wobbley", &set.wobbleCtrl->yAmplitude, true},
        {"wobblefx", &set.wobbleCtrl->xFrequency, true},
        {"wobblefy", &set.wobbleCtrl->yFrequency, true},
    };
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        // Passes over nodes that are not elements.
        if (child->type != eXmlNode::ELEMENT)
            continue;
        const std::string childSubject = subject + " " + elementSubject(child);
        if (child->name == "color") {
            std::vector<std::vector<float>> keys = readKeys(child, 4, file, childSubject);
            // Starts from an empty controller, so a second "color" element replaces the first
            // instead of adding keys to it.
            set.colorCtrl->color = e3fCtrl();
            for (const std::vector<float>& key : keys)
                set.colorCtrl->color.addKey(key[0], key[1], key[2], key[3]);
            continue;
        }
        if (child->name != "curve")
            fail(file, subject,
                 std::string("element '") + child->name.c_str() + "' is not a curve or a color");
        const eString of = child->getAttribute("of", eString());
        const Named* found =
            std::find_if(std::begin(named), std::end(named), [&](const Named& n) { return of == n.name; });
        if (found == std::end(named))
            fail(file, childSubject, std::string("no curve '") + of.c_str() + "' in a set");
        readCurve(*found->curve, child, file, childSubject);
        // One wobble curve of the four is enough to switch the set's wobble on; the others keep
        // their flat defaults, so the amplitudes stay 0 until their own curves are given.
        if (found->wobble)
            set.wobble = 1;
    }
}

// Fills in a set completely before attaching it: numbers and flags, material, curves, then
// capacity and baking. An error on the way therefore leaves no half-made set among the emitter's
// children.
void addSet(eParticleEmiter& emitter, const eXmlNode* element, const std::string& file) {
    const std::string subject = subjectOf(element);
    eRef<eParticleSet> set(new eParticleSet);
    eString name;
    if (element->getAttribute("name", name) && !name.isEmpty())
        set->setName(name);
    set->rate = readOne(element, "rate", 1.0f, file, subject);
    const float max = readOne(element, "max", 32.0f, file, subject);
    set->lifetime = readOne(element, "lifetime", 30.0f, file, subject);
    if (set->rate < 0.0f)
        fail(file, subject, "rate must not be below 0");
    // Checked while still a float, so 10.5 is refused and not cut to 10, and the cast below stays
    // in range. The message spells the limit out, so it has to follow any change to
    // E_MAX_PARTICLES_PER_SET.
    if (!(max >= 1.0f && max <= float(E_MAX_PARTICLES_PER_SET) && max == std::floor(max)))
        fail(file, subject, "max must be a whole number from 1 to 2048");
    if (!(set->lifetime > 0.0f))
        fail(file, subject, "lifetime must be above 0");
    set->maxParticles = std::int32_t(max);
    // Only the exact text "1" switches a flag on; "true" or "yes" counts as off. The other on/off
    // attributes here work the same way.
    set->continuous = element->getAttribute("continuous", eString("1")) == "1" ? 1 : 0;
    set->spin = element->getAttribute("spin", eString("0")) == "1" ? 1 : 0;
    // In order: life, size, speed and spin.
    float variance[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    readNumbers(element, "variance", 4, variance, file, subject);
    for (float v : variance)
        if (!(v >= 0.0f && v <= 1.0f))
            fail(file, subject, "every variance must be from 0 to 1");
    set->lifeVariance = variance[0];
    set->sizeVariance = variance[1];
    set->speedVariance = variance[2];
    set->spinVariance = variance[3];
    // The name variable is reused for the image list, which is fine since the set's own name was
    // stored above. "fps" is read only together with an image list.
    if (element->getAttribute("imagelist", name)) {
        set->imageListName = name;
        set->imageListFps = readOne(element, "fps", 5.0f, file, subject);
    }
    set->setMaterial(spotMaterial(element, file, subject).get());
    set->additive = set->colorCtrl->additive;
    readSetCurves(*set, element, file, subject);
    // Needs maxParticles, set above.
    set->setCapacity(set->maxParticles);
    // Baking waits until readSetCurves has put the final curves in place.
    set->bakeControllers();
    emitter.attachChild(set.get());
}

// Makes the emitter for the "shape" attribute, with a point as the default. Sizes that the element
// leaves out stay as the new emitter has them. Some values are stored before they are checked,
// which does no harm because a failure throws and the emitter is dropped.
eRef<eParticleEmiter> makeShape(const eXmlNode* element, const std::string& file,
                                const std::string& subject) {
    const eString shape = element->getAttribute("shape", eString("point"));
    if (shape == "point")
        return eRef<eParticleEmiter>(new ePointEmiter);
    if (shape == "line") {
        eRef<eLineEmiter> line(new eLineEmiter);
        line->setLength(readOne(element, "length", line->getLength(), file, subject));
        if (!(line->getLength() > 0.0f))
            fail(file, subject, "length must be above 0");
        // The new reference takes hold before the local one lets go, so the emitter survives the
        // change to the base type.
        return eRef<eParticleEmiter>(line.get());
    }
    if (shape == "plane") {
        eRef<ePlaneEmiter> plane(new ePlaneEmiter);
        float size[2] = {plane->getWidth(), plane->getHeight()};
        readNumbers(element, "size", 2, size, file, subject);
        // Written as a negated condition so that NaN, which fails every comparison, is refused
        // too. Infinity passes the comparisons and needs the isfinite calls.
        if (!(size[0] > 0.0f && size[1] > 0.0f && std::isfinite(size[0]) && std::isfinite(size[1])))
            fail(file, subject, "size must be two lengths above 0");
        plane->setWidth(size[0]);
        plane->setHeight(size[1]);
        return eRef<eParticleEmiter>(plane.get());
    }
    if (shape == "sphere") {
        eRef<eSphereEmiter> sphere(new eSphereEmiter);
        sphere->setRadius(readOne(element, "radius", sphere->getRadius(), file, subject));
        if (!(sphere->getRadius() > 0.0f))
            fail(file, subject, "radius must be above 0");
        sphere->setInward(element->getAttribute("inward", eString("1")) == "1");
        return eRef<eParticleEmiter>(sphere.get());
    }
    fail(file, subject, std::string("unknown shape '") + shape.c_str() + "' (point, line, plane or sphere)");
}

void addSound(eParticleEmiter& emitter, const eXmlNode* element, const std::string& file,
              const std::string& subject) {
    eString sample;
    if (!element->getAttribute("sample", sample) || sample.isEmpty())
        fail(file, subject, "the sound names no sample");
    // The emitter has room for one sound; a second would silently take the place of the first.
    if (emitter.soundEmitter)
        fail(file, subject, "more than one sound");
    float range[2] = {100.0f, 1000.0f};
    readNumbers(element, "range", 2, range, file, subject + " sound");
    // The inner range needs no finite test of its own, as it must lie below a finite outer one.
    // Equal ranges such as "100,100" are refused.
    if (!(range[0] >= 0.0f && range[1] > range[0] && std::isfinite(range[1])))
        fail(file, subject, "the sound's outer range must be above its inner one");
    eRef<eSndEmiterOmni> sound(new eSndEmiterOmni);
    sound->setRanges(range[0], range[1]);
    emitter.setSoundEmitter(sound.get());
    // The sample is kept by name; whether the file exists is not checked here.
    emitter.soundName = sample;
}

// All kinds are held through one eSnow reference, so a new kind has to derive from eSnow. Apart
// from its kind, a flakes node takes just the spot's colour and blend from the element.
eRef<eNode> makeFlakesElement(const eXmlNode* element, const std::string& file) {
    const std::string subject = subjectOf(element);
    const eString kind = element->getAttribute("kind", eString("snow"));
    eRef<eSnow> flakes;
    if (kind == "snow")
        flakes = new eSnow;
    else if (kind == "forest")
        flakes = new eForrestFlakes;
    else if (kind == "lava")
        flakes = new eLavaFlakes;
    else if (kind == "plankton")
        flakes = new ePlanktonFlakes;
    else if (kind == "bubble")
        flakes = new eBubbleFlakes;
    else if (kind == "rain")
        flakes = new eRain;
    else
        fail(file, subject,
             std::string("unknown kind '") + kind.c_str() +
                 "' (snow, forest, lava, plankton, bubble or rain)");
    // Tests for a child node of whatever type, not just for elements as the loops over children
    // do.
    if (element->firstChild)
        fail(file, subject, "flakes cannot have children");
    flakes->setMaterial(spotMaterial(element, file, subject).get());
    // Flakes fall around the camera, without bounds to collide with; a box of the scene's
    // collision would replace the rain's own, which finds the ground for its splashes.
    flakes->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
    return eRef<eNode>(flakes.get());
}

} // namespace

// Answers null for an element that is neither "particles" nor "flakes", and throws for one that is
// but has bad values. The shape must exist before the rest is read, since it gives the default
// cone and azimuth.
eRef<eNode> makeParticleElement(const eXmlNode* element, const std::string& file) {
    if (element->name == "flakes")
        return makeFlakesElement(element, file);
    if (element->name != "particles")
        return eRef<eNode>();
    const std::string subject = subjectOf(element);
    eRef<eParticleEmiter> emitter = makeShape(element, file, subject);
    eString name;
    if (element->getAttribute("name", name))
        emitter->setName(name);
    const float cone = readOne(element, "cone", emitter->getConeAngle(), file, subject);
    const float azimuth = readOne(element, "azimuth", emitter->getAzimuthRange(), file, subject);
    // The shapes index a table of angles from 0 to 360 degrees.
    if (!(cone >= 0.0f && cone <= 360.0f && azimuth >= 0.0f && azimuth <= 360.0f))
        fail(file, subject, "cone and azimuth must be from 0 to 360 degrees");
    emitter->setConeAngle(cone);
    emitter->setAzimuthRange(azimuth);
    // The first number turns about Y and the second about X: "10,20" sets tilt Y to 10 and tilt X
    // to 20.
    float tilt[2] = {0.0f, 0.0f};
    readNumbers(element, "tilt", 2, tilt, file, subject);
    if (!std::isfinite(tilt[0]) || !std::isfinite(tilt[1]))
        fail(file, subject, "tilt must be two finite angles");
    emitter->setTiltY(tilt[0]);
    emitter->setTiltX(tilt[1]);
    const float duration = readOne(element, "duration", 1000.0f, file, subject);
    // Must be positive because it becomes the parameter of the last key in the flat curves below,
    // whose first key is at 0.
    if (!(duration > 0.0f))
        fail(file, subject, "duration must be above 0");
    emitter->curves.looping = element->getAttribute("loop", eString("1")) == "1" ? 1 : 0;
    emitter->localSpace = element->getAttribute("local", eString("0")) == "1" ? 1 : 0;
    emitter->setStartStopped(element->getAttribute("stopped", eString("0")) == "1");
    // Keeps the running state in step with the starting state; the one-shot case at the end sets
    // both again.
    emitter->stopped = emitter->startStopped;
    eEmitterCurves& curves = emitter->curves;
    // A factor of 1 over the whole cycle, so a curve that the element does not mention keeps a
    // constant value.
    for (eLinearCtrl* curve :
         {&curves.firstCurve, &curves.alphaCurve, &curves.scaleCurve, &curves.speedCurve})
        setFlat(*curve, duration, 1.0f);
    struct Named {
        const char* name;
        eLinearCtrl* curve;
    } const named[] = {{"first", &curves.firstCurve},
                       {"alpha", &curves.alphaCurve},
                       {"scale", &curves.scaleCurve},
                       {"speed", &curves.speedCurve}};
    int sets = 0;
    // Children may come in any order. A repeated curve replaces the earlier one, sets add up, and
    // a second sound is an error.
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT)
            continue;
        if (child->name == "set") {
            addSet(*emitter, child, file);
            ++sets;
        } else if (child->name == "sound") {
            addSound(*emitter, child, file, subject);
        } else if (child->name == "curve") {
            const std::string curveSubject = subject + " " + elementSubject(child);
            const eString of = child->getAttribute("of", eString());
            const Named* found = std::find_if(std::begin(named), std::end(named),
                                              [&](const Named& n) { return of == n.name; });
            if (found == std::end(named))
                fail(file, curveSubject, std::string("no curve '") + of.c_str() + "' in an emitter");
            readCurve(*found->curve, child, file, curveSubject);
        } else {
            // Unknown elements are errors, so a misspelt child is reported and not dropped.
            fail(file, subject,
                 std::string("element '") + child->name.c_str() + "' is not a set, curve or sound");
        }
    }
    if (sets == 0)
        fail(file, subject, "no set");
    // The curves' last keys move to the end of the cycle.
    curves.setDuration(duration);
    // One-shot effects load stopped, as the archive does it.
    if (!curves.looping) {
        // Overrides the "stopped" attribute: with loop="0" the emitter starts stopped even if the
        // element says stopped="0".
        emitter->setStartStopped(true);
        emitter->stopped = 1;
    }
    return eRef<eNode>(emitter.get());
}
