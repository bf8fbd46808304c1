// eUIRadar: the heads-up mini-map. A round window onto the top-down picture of the level ("map.tga"
// of the level folder, corners "mapMin"/"mapMax" of its misc.ini; "hub_map.tga" with "hubMapMin"/
// "hubMapMax" beside it), centred on the avatar (or the owner actor), turned by its heading, with one
// dot per target actor cloned from the named base dots under "dots". Dots on the rim fade; removed
// targets play "appear" backwards and leave one per frame, first pending first. "plus" and "minus"
// zoom. Map corners that coincide in x or y warn, show the picture whole and hide the dots. The maps
// are cached for all radars, per level folder. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "ui/ui_root.h"

class eBitmap;
class eTransform;
class eUIArrayArea;
class eUIAsset;
class eUIImage;
class eUINode;

class eUIRadar : public eUIRoot {
    E_CLASS(eUIRadar)

    eUIRadar();
    ~eUIRadar() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void processAction(const eString& action) override;

    // One frame of dt frames of 1/30 s: the root's update, then the map, the zoom and the dots.
    void advance(float dt);

    void addTarget(eTransform* target, const eString& dotName, bool isAlwaysVisible);
    void removeTarget(eTransform* target);
    void setAvatar(eTransform* avatar) noexcept { _avatar = avatar; }
    void playTargetEffect(eTransform* target, const eString& effectName, bool forward, bool restart);
    void setMaxRadarRange(float range) noexcept { _requestedRange = range; }
    void loadHubMap(bool hub);
    // The target at index and the name of its dot; null and "" past the end.
    eTransform* getTargetAt(int index, eString* dotName) const;
    void clearTargets();

    int targetCount() const noexcept { return _targets.count(); }
    eUINode* dotAt(int index) const { return _dots[index].get(); }
    const eArray<eTransform*>& pendingRemovals() const noexcept { return _pendingRemovals; }
    float targetRange() const noexcept { return _targetRange; }
    bool isPlaceholderMap() const noexcept { return _placeholderMap; }
    // The shown map's corners coincide in x or y: whole picture, no dots.
    bool isMapDegenerate() const noexcept { return _mapDegenerate; }
    const ePoint2& mapMin() const noexcept { return _mapMin; }
    const ePoint2& mapMax() const noexcept { return _mapMax; }

    // Empties the map cache shared by all radars.
    static void clearMapCache();

    static int meta(eObject* object, eMsg* msg);

    int _maxNumTargets = 128;
    float _maxRadarRange = 2048.0f;
    float _radarSize = 130.0f;
    float _targetSize = 16.0f;
    bool _rotateBg = true;
    bool _justMap = false;

private:
    void bindNodes();
    void loadMaps();
    void putMaterial(eBitmap* bitmap, bool withMask);
    void recomputeRanges();
    float step() const;
    void placeDots(const ePoint2& centre, float heading);
    void removeFinished(const eArray<eTransform*>& finished);
    int indexOf(eTransform* target) const;
    int pendingIndexOf(eTransform* target) const;

    eArray<eTransform*> _targets;
    eTransform* _avatar = nullptr;
    eRef<eUINode> _pointNode;
    eRef<eUINode> _backgroundNode;
    eRef<eUIImage> _mapNode;
    eRef<eUIArrayArea> _dotsNode;
    eArray<eRef<eUINode>> _dots;
    eArray<eRef<eUINode>> _baseDots;
    eArray<bool> _alwaysVisible;
    eArray<eTransform*> _pendingRemovals;
    eUINode* _lastEffectDot = nullptr;
    float _targetRange = 0.0f;
    float _requestedRange = 0.0f;
    ePoint2 _mapMin{0.0f, 0.0f};
    ePoint2 _mapMax{0.0f, 0.0f};
    bool _placeholderMap = false;
    bool _mapDegenerate = false;
};
