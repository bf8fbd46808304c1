#include "tools/archiver/anim_elements.h"

#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/anim/track.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/nodes/track_slots.h"
#include "tools/archiver/element_values.h"

#include <stdexcept>

namespace {

std::string subjectOf(eTransform* transform, const char* element) {
    return std::string("element '") + element + "' of '" + transform->getName().c_str() + "'";
}

std::int32_t readMode(const eXmlNode* element, const char* attribute, int highest, const std::string& file,
                      const std::string& subject) {
    float mode = 0.0f;
    readNumbers(element, attribute, 1, &mode, file, subject);
    if (mode != float(int(mode)) || mode < 0.0f || mode > float(highest))
        throw std::runtime_error(file + ": " + subject + ": " + attribute +
                                 " must be a whole number from 0 to " + std::to_string(highest));
    return std::int32_t(mode);
}

void readKeys(eTransform* transform, const eXmlNode* element, const std::string& file) {
    const std::string subject = subjectOf(transform, "keys");
    const std::int32_t before = readMode(element, "before", OUT_OF_RANGE_RELATIVE_REPEAT, file, subject);
    const std::int32_t after = readMode(element, "after", OUT_OF_RANGE_RELATIVE_REPEAT, file, subject);
    const eSRP rest = transform->getLocalSRP();
    eRef<eFloatLeafCtrl> scale(new eFloatLeafCtrl(rest.scale));
    eRef<eRotationLeafCtrl> rotation(new eRotationLeafCtrl(rest.rotation));
    eRef<ePoint3LeafCtrl> position(new ePoint3LeafCtrl(rest.position));
    float lastTime = 0.0f;
    bool first = true;
    eQuat previous = rest.rotation;
    for (const eXmlNode* key = element->firstChild; key; key = key->next) {
        if (key->type != eXmlNode::ELEMENT)
            continue;
        if (key->name != "key")
            throw std::runtime_error(file + ": " + subject + ": element '" + key->name.c_str() +
                                     "' is not a key");
        float time = 0.0f;
        if (!readNumbers(key, "time", 1, &time, file, subject + " key"))
            throw std::runtime_error(file + ": " + subject + ": a key has no time");
        if (!first && !(time > lastTime))
            throw std::runtime_error(file + ": " + subject + ": key times must rise (" +
                                     std::to_string(time) + " follows " + std::to_string(lastTime) + ")");
        first = false;
        lastTime = time;
        ePoint3 point;
        if (readPoint(key, "position", point, file))
            position->addKey(ePoint3Key{time, point, {0, 0, 0}, {0, 0, 0}});
        float degrees = 0.0f;
        if (readNumbers(key, "rotate", 1, &degrees, file, subject + " key")) {
            ePoint3 axis(0.0f, 0.0f, 1.0f);
            readPoint(key, "axis", axis, file);
            if (!axis.normalizeChecked())
                throw std::runtime_error(file + ": " + subject + ": a key's axis has no length");
            eQuat q = eQuat::fromAxisAngle(axis, degrees * 3.14159265f / 180.0f);
            // Neighbouring keys on the same side, so that the curve takes the shorter way.
            if (q.x * previous.x + q.y * previous.y + q.z * previous.z + q.w * previous.w < 0.0f)
                q = eQuat(-q.x, -q.y, -q.z, -q.w);
            previous = q;
            const ePackedQuat packed = ePackedQuat::pack(q);
            rotation->addKey(eRotationKey{time, packed, packed, packed});
        }
        float size = 1.0f;
        if (readNumbers(key, "scale", 1, &size, file, subject + " key"))
            scale->addKey(eFloatKey{time, size, 0.0f, 0.0f});
    }
    if (first)
        throw std::runtime_error(file + ": " + subject + ": no key");
    scale->setOutOfRange(before, after);
    rotation->setOutOfRange(before, after);
    position->setOutOfRange(before, after);
    eRef<eSRPCombineCtrl> keyed(new eSRPCombineCtrl(scale, rotation, position));
    eString trackName;
    if (!element->getAttribute("track", trackName)) {
        transform->setSRPCtrl(keyed);
        return;
    }
    // The track's index in the nearest pivot (the transform itself or above) that has tracks.
    for (eNode* node = transform; node; node = node->getParent()) {
        if (!node->isKindOf(&ePivot::typeInfo))
            continue;
        eAnimate* animation = static_cast<ePivot*>(node)->animation();
        if (animation->trackCount() == 0)
            continue;
        for (int k = 0; k < animation->trackCount(); ++k)
            if (animation->track(k)->name() == trackName) {
                installNodeTrack(transform, k, animation->trackCount(), keyed, nullptr);
                return;
            }
        break;
    }
    throw std::runtime_error(file + ": " + subject + ": no track '" + trackName.c_str() +
                             "' in the pivot above");
}

void readTrack(eTransform* transform, const eXmlNode* element, const std::string& file) {
    const std::string subject = subjectOf(transform, "track");
    if (!transform->isKindOf(&ePivot::typeInfo))
        throw std::runtime_error(file + ": " + subject + ": only a pivot has tracks");
    eString name;
    if (!element->getAttribute("name", name) || name.isEmpty())
        throw std::runtime_error(file + ": " + subject + ": no name");
    float range[2] = {0.0f, 0.0f};
    readNumbers(element, "start", 1, &range[0], file, subject);
    readNumbers(element, "end", 1, &range[1], file, subject);
    const std::int32_t loop = readMode(element, "loop", LOOP_QUARTZ, file, subject);
    static_cast<ePivot*>(transform)->animation()->addTrack(new eTrack(name, range[0], range[1], loop));
}

} // namespace

bool isAnimationElement(const eXmlNode* element) {
    return element->type == eXmlNode::ELEMENT && (element->name == "keys" || element->name == "track");
}

void readAnimationElements(eTransform* transform, const eXmlNode* element, const std::string& file) {
    for (const eXmlNode* child = element->firstChild; child; child = child->next)
        if (isAnimationElement(child) && child->name == "track")
            readTrack(transform, child, file);
    // A track's keys go into the controller that the plain keys left, whatever the element order.
    for (bool ofATrack : {false, true})
        for (const eXmlNode* child = element->firstChild; child; child = child->next)
            if (isAnimationElement(child) && child->name == "keys" &&
                child->hasAttribute("track") == ofATrack)
                readKeys(transform, child, file);
}
