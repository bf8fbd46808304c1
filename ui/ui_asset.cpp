/*
 * Holds the node trees and effects of one interface file and runs the effects over time. Playing
 * moves an effect into the playing list; update() advances that list, drops what has ended, starts
 * a queued effect once the list is empty, and then updates the nodes. restart() empties both lists
 * and rewinds the effects. Nodes and effects are stored as general counted objects, so access goes
 * through root() and effectAt(), which give null for an entry of another type. Loading takes an
 * instance from the resource cache and restarts it before handing it out.
 */
#include "ui/ui_asset.h"

#include "engine/render/draw_context.h"
#include "io/resource_cache.h"
#include "platform/fatal_error.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "xml/asset_type_registry.h"
#include "xml/object_xml.h"

#include <cstdio>

namespace {

constexpr eErrorSite EFFECT_NOT_FOUND{"UIAsset", 157};

} // namespace

// Derives this object's own class record from the static one; getTypeInfo() returns the derived
// record, so two assets can publish different editables.
eUIAsset::eUIAsset() {
    _editables.derive(&typeInfo, editablesOffset());
}

// The cloner copies the nodes, effects and editable values as fields; the set's bindings are
// redirected to the copied objects.
eUIAsset::eUIAsset(const eUIAsset& source, eCloner& cloner)
    : eRefCounter(source, cloner), _fileName(source._fileName),
      _editables(&typeInfo, source.editablesOffset(), source, cloner) {}

eUIAsset::~eUIAsset() = default;

// Measured from the eObject base, since a base need not start at the same address as the whole
// object.
std::int32_t eUIAsset::editablesOffset() const noexcept {
    return std::int32_t(reinterpret_cast<const char*>(&_editables) -
                        reinterpret_cast<const char*>(static_cast<const eObject*>(this)));
}

// Parents are linked and editable values pushed before restart(), so the nodes restart with both
// in place. The single bar combines the results without skipping either side.
bool eUIAsset::postEdit() {
    setOwner(_owner);
    bool changed = _editables.pushAll();
    restart();
    return eRefCounter::postEdit() | changed;
}

eUINode* eUIAsset::root(int index) const {
    eRefCounter* node = _nodes[index].get();
    return node && node->isKindOf(&eUINode::typeInfo) ? static_cast<eUINode*>(node) : nullptr;
}

eUIEffect* eUIAsset::effectAt(int index) const {
    eRefCounter* effect = _effects[index].get();
    return effect && effect->isKindOf(&eUIEffect::typeInfo) ? static_cast<eUIEffect*>(effect) : nullptr;
}

// Compares the asset's own effects only, not those inside composites; of two with the same name
// the first wins.
eUIEffect* eUIAsset::getEffect(const eString& name, bool failIfMissing) const {
    for (int i = 0; i < _effects.count(); ++i)
        if (eUIEffect* effect = effectAt(i); effect && effect->_name == name)
            return effect;
    if (failIfMissing)
        eErrorfAt(EFFECT_NOT_FOUND, "UIEffect %s not found!", name.c_str());
    return nullptr;
}

// "Not found" is the effect count, not -1, so callers must compare the result with the count
// before using it as an index.
int eUIAsset::findEffectIndex(const eString& name) const {
    for (int i = 0; i < _effects.count(); ++i)
        if (eUIEffect* effect = effectAt(i); effect && effect->_name == name)
            return i;
    eWarningf("UIEffect %s not found!", name.c_str());
    return _effects.count();
}

void eUIAsset::playEffect(const eString& name, bool forward, bool restart) {
    int index = findEffectIndex(name);
    if (index < _effects.count())
        playEffect(effectAt(index), forward, restart);
}

// An effect has at most one entry in the playing list. Playing it again changes that entry's
// direction, so update() never advances it twice in one step.
void eUIAsset::playEffect(eUIEffect* effect, bool forward, bool restart) {
    eUIPlayingEffect* entry = nullptr;
    for (eUIPlayingEffect& playing : _playing)
        if (playing.effect.get() == effect)
            entry = &playing;
    // The entry is looked up by the index push() returns, after the push, because growing the
    // array may move its elements.
    if (!entry)
        entry = &_playing[_playing.push(eUIPlayingEffect{eRef<eUIEffect>(effect), false})];
    entry->backwards = !forward;
    if (restart) {
        // Far past any effect's end, so that it stands there.
        if (entry->backwards)
            effect->advance(6112.0f);
        else
            effect->rewind();
    }
    // The result of this zero step is ignored, so an effect that already stands at its end stays
    // listed until the next update().
    effect->advance(0.0f);
}

// The direction is stored inverted, as in the playing list, and update() inverts it back when it
// calls playEffect().
void eUIAsset::queueEffect(const eString& name, bool forward, bool restart) {
    if (eUIEffect* effect = getEffect(name, true))
        _queue.push(eUIQueuedEffect{eRef<eUIEffect>(effect), !forward, restart});
}

// Only the direction flips and the effect's time is kept, so it runs back from where it stands.
// Queued entries are not touched.
void eUIAsset::breakEffect(const eString& name) {
    for (eUIPlayingEffect& entry : _playing)
        if (entry.effect->_name == name) {
            entry.backwards = !entry.backwards;
            std::printf("effect %s broken\n", name.c_str());
            return;
        }
}

eUIEffect* eUIAsset::findEffectByType(const eTypeInfo* type) const {
    for (int i = 0; i < _effects.count(); ++i)
        if (eUIEffect* effect = effectAt(i))
            if (eUIEffect* found = effect->findByType(type))
                return found;
    return nullptr;
}

eUIEffect* eUIAsset::findEffectByName(const eString& name) const {
    for (int i = 0; i < _effects.count(); ++i)
        if (eUIEffect* effect = effectAt(i))
            if (eUIEffect* found = effect->findByName(name))
                return found;
    return nullptr;
}

// The owner is kept as a plain pointer and is not held alive by the asset.
void eUIAsset::setOwner(eUINode* owner) {
    _owner = owner;
    for (int i = 0; i < rootCount(); ++i)
        if (eUINode* node = root(i))
            node->setParent(owner);
}

// Does not link the node to the owner; that happens in the next setOwner() or postEdit().
void eUIAsset::addNode(eUINode* node) {
    _nodes.push(eRef<eRefCounter>(node));
}

void eUIAsset::addEffect(eUIEffect* effect) {
    _effects.push(eRef<eRefCounter>(effect));
}

// The queue counts as well, so an effect that still waits for its turn is not taken for finished.
bool eUIAsset::isPlayingEffect(const eString& name) const {
    for (const eUIPlayingEffect& entry : _playing)
        if (entry.effect->_name == name)
            return true;
    for (const eUIQueuedEffect& entry : _queue)
        if (entry.effect->_name == name)
            return true;
    return false;
}

// Effects move before the nodes update, so the nodes see this frame's effect state.
void eUIAsset::update(float dt) {
    for (int i = 0; i < _playing.count();) {
        eUIPlayingEffect& entry = _playing[i];
        // A nonzero result means the effect has ended. The index then stays, because the following
        // entry slides into the freed place; the reference must not be used after the removal.
        if (entry.effect->advance(entry.backwards ? -dt : dt) != 0.0f)
            _playing.removeAt(i);
        else
            ++i;
    }
    if (_playing.count() == 0 && _queue.count() > 0) {
        // The copy holds the effect while its queue slot is removed. One effect starts per call,
        // and since it fills the playing list, the others wait until it ends. Its first time step
        // comes with the next update().
        eUIQueuedEffect next = _queue[0];
        _queue.removeAt(0);
        playEffect(next.effect.get(), !next.backwards, next.restart);
    }
    for (int i = 0; i < rootCount(); ++i)
        if (eUINode* node = root(i))
            node->update(dt);
}

// Effects are rewound before the nodes restart, so the nodes have the last word on their starting
// state.
void eUIAsset::restart() {
    _playing.clear();
    _queue.clear();
    for (int i = 0; i < _effects.count(); ++i)
        if (eUIEffect* effect = effectAt(i))
            effect->rewind();
    for (int i = 0; i < rootCount(); ++i)
        if (eUINode* node = root(i))
            node->restart();
}

// Turns position and size into edges: left 10 and width 100 give a right edge of 110.
void eUIAsset::draw(eDrawContext* context, float left, float top, float width, float height, float opacity) {
    draw(context, eUIRect{left, top, left + width, top + height}, opacity);
}

// Roots are drawn in list order, so a later one lies over an earlier one where they overlap.
void eUIAsset::draw(eDrawContext* context, const eUIRect& area, float blend) {
    for (int i = 0; i < rootCount(); ++i)
        if (eUINode* node = root(i))
            node->draw(context, area, blend);
}

namespace {

// The resource cache's loader: the file as read by the object reader.
void readUIAsset(eRef<eRefCounter>& result, const char* path) {
    eRef<eRefCounter> object = loadObjectFromXml(path, &eUIAsset::typeInfo);
    if (object && object->isKindOf(&eUIAsset::typeInfo))
        result = object;
}

} // namespace

eRef<eUIAsset> loadUIAsset(const char* path) {
    // The cache lends its copy to one holder at a time and deep-copies it for the others, so
    // screens of one asset read it once but play their effects apart.
    eRef<eRefCounter> object = theFactory.getUnique(path, readUIAsset);
    // Covers a failed read as well as a cached object of another type under the same path; the
    // cast below relies on it.
    if (!object || !object->isKindOf(&eUIAsset::typeInfo))
        return nullptr;
    eRef<eUIAsset> asset(static_cast<eUIAsset*>(object.get()));
    // The reader does not set the name, so it is stored here for the file name callback registered
    // below.
    asset->setFileName(eString(path));
    // A copy lent before comes back with its last holder's effects stopped and rewound.
    asset->restart();
    return asset;
}

void registerUIAssetType() {
    // The callbacks load an asset, name its file and expose its editables. The latter two cast
    // without a check, so they must be given objects of the type registered here.
    theAssetTypeRegistry.registerType(
        &eUIAsset::typeInfo, "Interface Desiger File", "*.exui",
        [](const eString& fileName, const eTypeInfo*) -> eRef<eRefCounter> {
            return loadUIAsset(fileName.c_str()).get();
        },
        [](eRefCounter* asset) { return static_cast<eUIAsset*>(asset)->fileName(); },
        [](eRefCounter* asset) { return &static_cast<eUIAsset*>(asset)->editables(); });
}
