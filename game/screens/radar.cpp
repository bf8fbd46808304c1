/*
 * Draws a mini-map by cropping a level picture around a centre actor and placing one cloned dot
 * per target over it. begin makes a private copy of the asset, takes the template dots out of it
 * and loads the pictures, and its order matters because each step uses what the one before has
 * bound. After that advance does the work of a frame: it reads the centre, adjusts the range,
 * turns and crops the map, then places the dots and drops those that have finished leaving.
 * _targets, _dots and _alwaysVisible are parallel arrays, so every change must touch all three at
 * the same index.
 */
#include "game/screens/radar.h"

#include "data/global_settings.h"
#include "data/misc_ini.h"

#include "engine/anim/animate.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/shader_data.h"
#include "engine/material/shader_factory.h"
#include "engine/material/texture.h"
#include "engine/scene/core/transform.h"
#include "io/file_system.h"
#include "lang/cloner.h"
#include "lang/math/quat.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/memory_tracker.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"

#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(eUIRadar, eUIRoot, eCreate<eUIRadar>, eUIRadar::meta);

namespace {

constexpr const char* PLACEHOLDER = "ui\\radar\\placeholder.tga";
constexpr const char* RADAR_ALPHA = "ui\\radar\\radar_alpha.tga";
// Serves as the default for both the minimum and the maximum corner. A misc.ini that gives neither
// therefore yields two equal corners, which counts as a degenerate map.
constexpr const char* NO_CORNER = "[-1000,1000]";
// World units by which the shown range moves per unit of dt.
constexpr float ZOOM_SPEED = 500.0f;
constexpr float DEGREES_PER_RADIAN = 57.29577951f;

// The maps of one level folder, shared by every radar; a begin in another folder reloads them.
struct MapCache {
    eString folder;
    eRef<eBitmap> level;
    ePoint2 levelMin{0.0f, 0.0f};
    ePoint2 levelMax{0.0f, 0.0f};
    eRef<eBitmap> hub;
    ePoint2 hubMin{0.0f, 0.0f};
    ePoint2 hubMax{0.0f, 0.0f};
};

MapCache& mapCache() {
    // Kept to the end of the run: bitmaps must not outlive the renderer in a static destructor.
    static MapCache* cache = new MapCache;
    return *cache;
}

bool degenerate(const ePoint2& min, const ePoint2& max) {
    return min.x == max.x || min.y == max.y;
}

// The last entry takes the freed place, as the scripts' removal order expects.
template <class T>
void swapRemove(eArray<T>& array, int index) {
    const int last = array.count() - 1;
    if (index != last)
        array[index] = array[last];
    array.removeAt(last);
}

// Null for a missing dot and for a dot that is not a cross-reference. Such plain dots are allowed:
// they just play no effects.
eUIAsset* dotAsset(eUINode* dot) {
    return dot && dot->isKindOf(&eUIXrefNode::typeInfo) ? static_cast<eUIXrefNode*>(dot)->asset() : nullptr;
}

void playDotEffect(eUINode* dot, const char* name, bool forward, bool restart) {
    if (eUIAsset* asset = dotAsset(dot))
        asset->playEffect(eString(name), forward, restart);
}

// Closes the begin's tracking scope also when a fatal report unwinds.
struct TrackerScope {
    explicit TrackerScope(const char* name) {
        static MemoryTrackerTag* tag = nullptr;
        eMemoryTracker::push(name, &tag);
    }
    ~TrackerScope() { eMemoryTracker::pop(); }
    TrackerScope(const TrackerScope&) = delete;
    TrackerScope& operator=(const TrackerScope&) = delete;
};

} // namespace

eUIRadar::eUIRadar() = default;
eUIRadar::~eUIRadar() = default;

// Assigning a fresh MapCache drops the bitmaps and the folder name together. Until some radar's
// begin fills the cache again, loadHubMap finds no bitmap and returns without a change.
void eUIRadar::clearMapCache() {
    MapCache& cache = mapCache();
    cache = MapCache();
}

Actor* eUIRadar::begin(Actor* owner, State* state) {
    TrackerScope scope("eUIRadar::begin ");
    // Reset here because loadMaps only ever sets it to true.
    _placeholderMap = false;
    Actor* result = eUIRoot::begin(owner, state);
    // The radar changes the children of "dots": it works on a copy of its own, so that the asset
    // the cache lends keeps its base dots for the next radar.
    if (eUIAsset* lent = rootAsset()) {
        eCloner cloner;
        eRef<eUIAsset> own(static_cast<eUIAsset*>(cloner.clone(lent)));
        setRootAsset(own.get());
        collectNodes();
    }
    // A property stored as zero means "use the fallback". The fallback size of 110 differs from
    // the 130 that a radar has when the property is not set at all.
    if (_radarSize == 0.0f)
        _radarSize = 110.0f;
    if (_targetSize == 0.0f)
        _targetSize = 16.0f;
    if (_maxRadarRange == 0.0f)
        _maxRadarRange = 2048.0f;
    if (_maxNumTargets == 0)
        _maxNumTargets = 128;
    // Must follow the cloning above: it binds nodes and empties "dots", and both have to happen on
    // the radar's own copy. loadMaps in turn writes to the nodes bound here.
    bindNodes();
    // Holds only when the map corners coincide in both x and y. Otherwise recomputeRanges, called
    // at the end of loadMaps, replaces both ranges with values derived from the map's size.
    _targetRange = _maxRadarRange;
    _targets.clear();
    _dots.clear();
    _alwaysVisible.clear();
    _pendingRemovals.clear();
    _lastEffectDot = nullptr;
    loadMaps();
    return result;
}

void eUIRadar::bindNodes() {
    eUINode* dots = getNode("dots");
    if (!dots->isKindOf(&eUIArrayArea::typeInfo))
        errorf("eUIRadar: node 'dots' is not an eUIArrayArea");
    _dotsNode = static_cast<eUIArrayArea*>(dots);
    // The references in _baseDots keep the templates alive once they are removed from the node's
    // children below.
    _baseDots.clear();
    for (int i = 0; i < _dotsNode->childCount(); ++i)
        if (eUINode* base = _dotsNode->child(i))
            _baseDots.push(eRef<eUINode>(base));
    // The base dots are templates: only their clones are drawn.
    _dotsNode->_nodes.clear();
    _pointNode = getNode("point");
    _backgroundNode = getNode("background");
    eUINode* map = getNode("map");
    if (!map->isKindOf(&eUIImage::typeInfo))
        errorf("eUIRadar: node 'map' is not an eUIImage");
    _mapNode = static_cast<eUIImage*>(map);
}

// Fills the shared cache on the first begin in a folder and reads from it on later ones, so the
// corners of a cached picture come from the cache and not from misc.ini. The cache holds a level
// and a hub picture after this call, with the placeholder standing in for a file that does not
// exist. That lets loadHubMap switch between them without loading.
void eUIRadar::loadMaps() {
    const eString& folder = theGlobalSettings.levelPathB;
    const char* extension = theGlobalSettings.wii ? ".ebt" : ".tga";
    eString levelPath = folder + "\\map" + extension;
    eString hubPath = folder + "\\hub_map" + extension;
    if (!fileExists(levelPath.c_str())) {
        levelPath = PLACEHOLDER;
        _placeholderMap = true;
    }
    const bool hasHub = fileExists(hubPath.c_str());
    if (!hasHub)
        hubPath = PLACEHOLDER;
    MapCache& cache = mapCache();
    // Level and hub pictures must belong to the same folder, so a new folder empties the whole
    // entry before anything is loaded into it.
    if (!(cache.folder == folder)) {
        cache = MapCache();
        cache.folder = folder;
    }
    _mapMin = theMiscINI.getPoint2("mapMin", NO_CORNER);
    _mapMax = theMiscINI.getPoint2("mapMax", NO_CORNER);
    // Pictures come through the shared cache: a level's stream holds each file once, and the asset
    // may have read the placeholder already.
    if (cache.level) {
        _mapMin = cache.levelMin;
        _mapMax = cache.levelMax;
    } else {
        cache.level = loadSharedBitmap(levelPath.c_str());
        cache.levelMin = _mapMin;
        cache.levelMax = _mapMax;
    }
    if (!cache.hub) {
        cache.hub = loadSharedBitmap(hubPath.c_str());
        cache.hubMin = theMiscINI.getPoint2("hubMapMin", NO_CORNER);
        cache.hubMax = theMiscINI.getPoint2("hubMapMax", NO_CORNER);
    }
    eBitmap* shown = cache.level.get();
    const char* keys = "mapMin/mapMax";
    // The hub picture wins whenever its file exists, except in _justMap mode, which shows the
    // level picture and lays out its dots by the level's corners.
    if (hasHub && !_justMap) {
        shown = cache.hub.get();
        _mapMin = cache.hubMin;
        _mapMax = cache.hubMax;
        keys = "hubMapMin/hubMapMax";
    }
    _mapDegenerate = degenerate(_mapMin, _mapMax);
    if (_mapDegenerate)
        warningf("eUIRadar: the map corners %s of level '%s' coincide in x or y ([%g,%g], [%g,%g]): the map "
                 "is shown whole and the dots are hidden",
                 keys, folder.c_str(), double(_mapMin.x), double(_mapMin.y), double(_mapMax.x),
                 double(_mapMax.y));
    putMaterial(shown, !_justMap);
    if (_justMap) {
        _pointNode->_blend = 0.0f;
        _backgroundNode->_blend = 0.0f;
    }
    recomputeRanges();
}

// The mask goes in as an additional texture layer. The shader data is set only if the factory
// exists and knows "SeparateOpacity1"; without it the material keeps the layer but gets no special
// shader.
void eUIRadar::putMaterial(eBitmap* bitmap, bool withMask) {
    eRef<eMaterial> material = createMaterialFromBitmap(bitmap, eMaterial::TM_BLEND, false, true);
    if (withMask) {
        eRef<eBitmap> mask = loadSharedBitmap(RADAR_ALPHA);
        material->layers.push(eRef<eTexture>(new eTexture(mask.get())));
        if (eShaderFactory* shaders = eShaderFactory::instance.get())
            if (eShaderDesc* description = shaders->find("SeparateOpacity1"))
                material->setShaderData(new eShaderData(description));
    }
    _mapNode->setMaterial(material.get());
}

// One zoom step is a 25th of the map's diagonal. Corners (0,0) and (1500,2000) have a diagonal of
// 2500 and give a step of 100.
float eUIRadar::step() const {
    const float dx = _mapMax.x - _mapMin.x;
    const float dy = _mapMax.y - _mapMin.y;
    return std::sqrt(dx * dx + dy * dy) / 25.0f;
}

void eUIRadar::recomputeRanges() {
    // Coinciding corners give no step: the ranges stay, so nothing divides by zero.
    const float s = step();
    // With a step of 100 the radar starts at a range of 400. Setting both values at once makes the
    // new range apply immediately, without a zoom.
    if (s > 0.0f)
        _targetRange = _maxRadarRange = 4.0f * s;
}

void eUIRadar::update(eAnimate* animation) {
    advance(animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND) : 1.0f);
}

void eUIRadar::advance(float dt) {
    eUIAsset* asset = rootAsset();
    // A fully transparent radar skips the whole frame, the root's frame update included. Targets
    // that were removed while it is hidden therefore stay in the arrays until it is visible again.
    if (asset && asset->rootCount() > 0 && asset->root(0) && asset->root(0)->getGlobalBlend() == 0.0f)
        return;
    updateFrames(dt);
    if (!_mapNode)
        return;
    // The avatar takes precedence over the owner. With neither, the map is centred on the world
    // origin with heading 0.
    eTransform* centre = _avatar ? _avatar : owner();
    ePoint2 c(0.0f, 0.0f);
    float heading = 0.0f;
    if (centre) {
        const ePoint3& p = centre->getWorldSRP().position;
        c = ePoint2(p.x, p.y);
        heading = quatYaw(centre->getLocalSRP().rotation) * DEGREES_PER_RADIAN;
    }
    if (_maxRadarRange < _targetRange)
        _maxRadarRange += ZOOM_SPEED * dt;
    if (_maxRadarRange > _targetRange)
        _maxRadarRange -= ZOOM_SPEED * dt;
    // Either the world turns under a fixed pointer, or the pointer turns over a fixed map. The
    // background, the map and the dots must get the same angle, or the dots would drift away from
    // the places they mark.
    if (_rotateBg) {
        _backgroundNode->_rotationDegrees = heading - 180.0f;
        _mapNode->_rotationDegrees = heading - 180.0f;
        _dotsNode->_rotationDegrees = heading - 180.0f;
    } else {
        _pointNode->_rotationDegrees = -heading - 180.0f;
    }
    if (!_placeholderMap) {
        const float R = _maxRadarRange;
        if (_justMap || _mapDegenerate) {
            _mapNode->_crop = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
        } else {
            const float w = _mapMax.x - _mapMin.x;
            const float h = _mapMax.y - _mapMin.y;
            // The four values are the fractions of the picture cut off at its low-x, high-x,
            // high-y and low-y edges. For a map from (0,0) to (1000,1000), centre (300,500) and R
            // = 100 they are 0.2, 0.6, 0.4 and 0.4. Near the border they turn negative, as the
            // window then reaches past the picture. The degenerate case is handled above because w
            // or h would be zero here.
            _mapNode->_crop = ePoint4(((c.x - R) - _mapMin.x) / w, (_mapMax.x - (c.x + R)) / w,
                                      (_mapMax.y - (c.y + R)) / h, ((c.y - R) - _mapMin.y) / h);
        }
    }
    placeDots(c, heading);
}

// Turns each target's world offset into a place on the radar. With R = 400 and _radarSize = 130, a
// target 200 along x and 100 along y lands at (32.5, -16.25): y changes sign because world y grows
// upwards on the map and downwards in the layout.
void eUIRadar::placeDots(const ePoint2& centre, float heading) {
    const float R = _maxRadarRange;
    const float half = _radarSize * 0.5f;
    const MapCache& cache = mapCache();
    const float levelWidth = std::fabs(cache.levelMax.x - cache.levelMin.x);
    eArray<eTransform*> finished;
    for (int i = 0; i < _targets.count(); ++i) {
        eTransform* target = _targets[i];
        eUINode* dot = _dots[i].get();
        const ePoint3& p = target->getWorldSRP().position;
        float rx = p.x - centre.x;
        float ry = p.y - centre.y;
        const float length = std::sqrt(rx * rx + ry * ry);
        // A target out of range is pulled back along its own direction onto the rim, so its dot
        // still shows where it lies.
        if (R > 0.0f && length > R) {
            rx *= R / length;
            ry *= R / length;
        }
        const ePoint2 position = R > 0.0f ? ePoint2(rx * half / R, -(ry * half / R)) : ePoint2(0.0f, 0.0f);
        if (!_alwaysVisible[i]) {
            // e is the distance from the rim. At a half size of 65, a dot 60 from the centre gets
            // a blend of 0.5, and one less than 1 from the rim vanishes. Targets beyond the range
            // sit on the rim and so disappear, unless they were added as always visible.
            const float e = std::fabs(half - std::sqrt(position.x * position.x + position.y * position.y));
            dot->_blend = e < 1.0f ? 0.0f : e / 10.0f;
        }
        dot->_leftTop = position;
        // Opposite to the angle given to the dots' parent in advance, so the icons stay upright
        // while the map turns.
        if (_rotateBg)
            dot->_rotationDegrees = 180.0f - heading;
        // Only the head of the queue can finish, so at most one dot leaves per call and the others
        // wait even if their effect has ended. The target is collected, not removed, because
        // removal would reorder the arrays this loop walks.
        if (_pendingRemovals.count() > 0 && _pendingRemovals[0] == target) {
            eUIAsset* asset = dotAsset(dot);
            if (!asset || !asset->isPlayingEffect(eString("appear")))
                finished.push(target);
        }
        // The whole-map view overrides the position and blend set above: dots are laid out around
        // the middle of the level, not around the centre actor. With a level 1000 wide on a map
        // node 400 wide the scale is 0.4, so a target 250 from the middle lands 100 from it.
        if (_justMap && levelWidth > 0.0f) {
            const ePoint2 mid((cache.levelMin.x + cache.levelMax.x) * 0.5f,
                              (cache.levelMin.y + cache.levelMax.y) * 0.5f);
            const float scale = _mapNode->getMaxSpace().x / levelWidth;
            dot->_leftTop = ePoint2((p.x - mid.x) * scale, -((p.y - mid.y) * scale));
            dot->_blend = 1.0f;
        }
        // Comes last so that it also overrides the blend of always visible dots and of the
        // whole-map view.
        if (_mapDegenerate || (_justMap && degenerate(cache.levelMin, cache.levelMax)))
            dot->_blend = 0.0f;
    }
    removeFinished(finished);
}

// Takes the target out of the three parallel arrays at one index, then rebuilds the node's
// children so that their order follows _dots again. _lastEffectDot is a plain pointer and is
// cleared before the reference to its dot is dropped.
void eUIRadar::removeFinished(const eArray<eTransform*>& finished) {
    for (eTransform* target : finished) {
        const int i = indexOf(target);
        if (i < 0)
            continue;
        if (_lastEffectDot == _dots[i].get())
            _lastEffectDot = nullptr;
        swapRemove(_targets, i);
        swapRemove(_dots, i);
        swapRemove(_alwaysVisible, i);
        _dotsNode->_nodes.clear();
        for (const eRef<eUINode>& dot : _dots)
            _dotsNode->addChild(dot.get());
        // The last pending target moves into the freed place: after A leaves a queue of A, B, C,
        // the next one is C and then B.
        const int pending = pendingIndexOf(target);
        if (pending >= 0)
            swapRemove(_pendingRemovals, pending);
    }
}

int eUIRadar::indexOf(eTransform* target) const {
    for (int i = 0; i < _targets.count(); ++i)
        if (_targets[i] == target)
            return i;
    return -1;
}

int eUIRadar::pendingIndexOf(eTransform* target) const {
    for (int i = 0; i < _pendingRemovals.count(); ++i)
        if (_pendingRemovals[i] == target)
            return i;
    return -1;
}

// Adding a target that is already shown does nothing, and its dot name and visibility stay as
// first given.
void eUIRadar::addTarget(eTransform* target, const eString& dotName, bool isAlwaysVisible) {
    if (!target)
        return;
    // A target that is still leaving is taken back: its effect turns forward from where it stands,
    // without a restart, and the old dot is kept whatever dotName says.
    if (const int pending = pendingIndexOf(target); pending >= 0) {
        swapRemove(_pendingRemovals, pending);
        const int i = indexOf(target);
        if (i >= 0)
            playDotEffect(_dots[i].get(), "appear", true, false);
        return;
    }
    if (indexOf(target) >= 0)
        return;
    if (theGlobalSettings.debugUI)
        std::cout << colorGreen << "addTarget: " << target->getName().c_str()
                  << ", dotName=" << dotName.c_str()
                  << ", isAlwaysVisible=" << (isAlwaysVisible ? "true" : "false") << colorEndl;
    // Dots that are still leaving count towards the limit. A target refused here is not queued and
    // has to be added again later.
    if (_targets.count() >= _maxNumTargets || !_dotsNode)
        return;
    eUINode* base = nullptr;
    // There is no early exit, so of several base dots with the same name the last one is used.
    for (const eRef<eUINode>& candidate : _baseDots)
        if (candidate->_name == dotName)
            base = candidate.get();
    if (!base)
        errorf("Brak bazowej kropki o nazwie %s", dotName.c_str());
    eCloner cloner;
    eRef<eUINode> dot(static_cast<eUINode*>(cloner.clone(base)));
    _targets.push(target);
    _dots.push(dot);
    _dotsNode->addChild(dot.get());
    _alwaysVisible.push(isAlwaysVisible);
    playDotEffect(dot.get(), "appear", true, true);
}

// Only starts the departure. The target stays in the arrays, and placeDots goes on reading its
// position until the reversed effect ends and its turn comes, so the transform must stay alive
// until then. clearTargets drops it at once instead.
void eUIRadar::removeTarget(eTransform* target) {
    const int i = indexOf(target);
    if (i < 0 || pendingIndexOf(target) >= 0)
        return;
    playDotEffect(_dots[i].get(), "appear", false, false);
    _pendingRemovals.push(target);
}

void eUIRadar::playTargetEffect(eTransform* target, const eString& effectName, bool forward, bool restart) {
    if (theGlobalSettings.debugUI)
        std::cout << colorGreen << "playTargetEffect: " << effectName.c_str() << colorEndl;
    const int i = indexOf(target);
    if (i < 0) {
        eString path = target ? target->getScenePath() : eString("null");
        warningf("Can't perform effect '%s' on '%s'. '%s' was not added to targets list or has already been "
                 "removed.",
                 effectName.c_str(), path.c_str(), path.c_str());
        return;
    }
    eUINode* dot = _dots[i].get();
    _lastEffectDot = dot;
    eUIAsset* asset = dotAsset(dot);
    if (asset && asset->getEffect(effectName, false))
        asset->playEffect(effectName, forward, restart);
    else
        continuableErrorf("Potrzebny efekt '%s' dla 'eUIXrefNode' %s", effectName.c_str(),
                          dot->_name.c_str());
}

// Switches to the other cached picture and its corners. The range goes back to the starting zoom
// of the new map, because a step differs with the map's size.
void eUIRadar::loadHubMap(bool hub) {
    MapCache& cache = mapCache();
    eBitmap* bitmap = hub ? cache.hub.get() : cache.level.get();
    if (!bitmap || !_mapNode)
        return;
    _mapMin = hub ? cache.hubMin : cache.levelMin;
    _mapMax = hub ? cache.hubMax : cache.levelMax;
    _mapDegenerate = degenerate(_mapMin, _mapMax);
    if (_mapDegenerate)
        warningf("eUIRadar: the map corners %s of level '%s' coincide in x or y: the map is shown whole and "
                 "the dots are hidden",
                 hub ? "hubMapMin/hubMapMax" : "mapMin/mapMax", cache.folder.c_str());
    _targetRange = 0.0f;
    recomputeRanges();
    putMaterial(bitmap, true);
}

eTransform* eUIRadar::getTargetAt(int index, eString* dotName) const {
    if (index < 0 || index >= _targets.count()) {
        if (dotName)
            *dotName = eString();
        return nullptr;
    }
    if (dotName)
        *dotName = _dots[index]->_name;
    return _targets[index];
}

// Drops everything at once, with no closing effects. The base dots stay, so new targets can be
// added straight away.
void eUIRadar::clearTargets() {
    _dots.clear();
    if (_dotsNode)
        _dotsNode->_nodes.clear();
    _targets.clear();
    _alwaysVisible.clear();
    _pendingRemovals.clear();
    _lastEffectDot = nullptr;
}

void eUIRadar::processAction(const eString& action) {
    // The target range stays between 3 and 7 steps. With a step of 100 it starts at 400: one
    // "plus" gives 300 and further ones change nothing, while three "minus" reach the upper limit
    // of 700.
    const float s = step();
    if (action == "plus") {
        _targetRange = std::max(_targetRange - s, 3.0f * s);
        return;
    }
    if (action == "minus") {
        _targetRange = std::min(_targetRange + s, 7.0f * s);
        return;
    }
    eUIRoot::processAction(action);
}

void eUIRadar::restart() {
    eUIRoot::restart();
    clearTargets();
    // The radar centres on its owner until setAvatar is called again.
    _avatar = nullptr;
}

int eUIRadar::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using R = eUIRadar;
        auto* v = static_cast<eEnumMsg*>(msg);
        // The type lists must follow the parameters of the methods in number and order.
        enumNativeMethod<R>(v, "addTarget", &R::addTarget, ST_VOID, {ST_NODE, ST_STR, ST_BOOL});
        enumNativeMethod<R>(v, "removeTarget", &R::removeTarget, ST_VOID, {ST_NODE});
        enumNativeMethod<R>(v, "setAvatar", &R::setAvatar, ST_VOID, {ST_NODE});
        enumNativeMethod<R>(v, "playTargetEffect", &R::playTargetEffect, ST_VOID,
                            {ST_NODE, ST_STR, ST_BOOL, ST_BOOL});
        enumNativeMethod<R>(v, "setMaxRadarRange", &R::setMaxRadarRange, ST_VOID, {ST_FLOAT});
        enumNativeMethod<R>(v, "loadHubMap", &R::loadHubMap, ST_VOID, {ST_BOOL});
        // The defaults from here on repeat the member initialisers in the header; change both
        // together.
        v->enumFloatProp("radarSize", propertyOffset(&R::_radarSize), 130.0f);
        v->enumFloatProp("targetSize", propertyOffset(&R::_targetSize), 16.0f);
        v->enumFloatProp("maxRadarRange", propertyOffset(&R::_maxRadarRange), 2048.0f);
        v->enumIntProp("maxNumTargets", propertyOffset(&R::_maxNumTargets), 128);
        v->enumBoolProp("rotateBg", propertyOffset(&R::_rotateBg), true);
        v->enumBoolProp("justMap", propertyOffset(&R::_justMap), false);
    }
    return eUIRoot::meta(object, msg);
}
