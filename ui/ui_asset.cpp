#include "ui/ui_asset.h"

#include "engine/render/draw_context.h"
#include "platform/fatal_error.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "xml/asset_type_registry.h"
#include "xml/object_xml.h"

namespace {

constexpr eErrorSite EFFECT_NOT_FOUND{"UIAsset", 157};

} // namespace

eUIAsset::eUIAsset() = default;
eUIAsset::~eUIAsset() = default;

bool eUIAsset::postEdit() {
    restart();
    return eRefCounter::postEdit();
}

eUINode* eUIAsset::root(int index) const {
    eRefCounter* node = _nodes[index].get();
    return node && node->isKindOf(&eUINode::typeInfo) ? static_cast<eUINode*>(node) : nullptr;
}

eUIEffect* eUIAsset::effectAt(int index) const {
    eRefCounter* effect = _effects[index].get();
    return effect && effect->isKindOf(&eUIEffect::typeInfo) ? static_cast<eUIEffect*>(effect) : nullptr;
}

eUIEffect* eUIAsset::getEffect(const eString& name, bool failIfMissing) const {
    for (int i = 0; i < _effects.count(); ++i)
        if (eUIEffect* effect = effectAt(i); effect && effect->_name == name)
            return effect;
    if (failIfMissing)
        eErrorfAt(EFFECT_NOT_FOUND, "UIEffect %s not found!", name.c_str());
    return nullptr;
}

void eUIAsset::playEffect(const eString& name, bool forward, bool restart) {
    eUIEffect* effect = getEffect(name, false);
    if (!effect)
        return;
    bool playing = false;
    for (const eRef<eUIEffect>& entry : _playing)
        playing = playing || entry.get() == effect;
    if (playing && !restart)
        return;
    effect->start(forward);
    if (!playing)
        _playing.push(eRef<eUIEffect>(effect));
}

bool eUIAsset::isPlayingEffect(const eString& name) const {
    for (const eRef<eUIEffect>& entry : _playing)
        if (entry->_name == name)
            return true;
    return false;
}

void eUIAsset::update(float dt) {
    eArray<eRef<eUIEffect>> running;
    for (const eRef<eUIEffect>& entry : _playing) {
        float step = dt;
        if (entry->advance(step))
            running.push(entry);
    }
    _playing = std::move(running);
}

void eUIAsset::restart() {
    _playing = eArray<eRef<eUIEffect>>();
    for (int i = 0; i < _effects.count(); ++i)
        if (eUIEffect* effect = effectAt(i))
            effect->rewind();
    for (int i = 0; i < rootCount(); ++i)
        if (eUINode* node = root(i))
            node->restart();
}

void eUIAsset::draw(eDrawContext* context, float left, float top, float, float, float opacity) {
    for (int i = 0; i < rootCount(); ++i)
        if (eUINode* node = root(i))
            node->draw(context, ePoint2(left, top), opacity);
}

eRef<eUIAsset> loadUIAsset(const char* path) {
    eRef<eRefCounter> object = loadObjectFromXml(path, &eUIAsset::typeInfo);
    if (!object || !object->isKindOf(&eUIAsset::typeInfo))
        return nullptr;
    eRef<eUIAsset> asset(static_cast<eUIAsset*>(object.get()));
    asset->setFileName(eString(path));
    return asset;
}

void registerUIAssetType() {
    theAssetTypeRegistry.registerType(
        &eUIAsset::typeInfo, "UI Files", "*.exui",
        [](const eString& fileName, const eTypeInfo*) -> eRef<eRefCounter> {
            return loadUIAsset(fileName.c_str()).get();
        },
        [](eRefCounter* asset) { return static_cast<eUIAsset*>(asset)->fileName(); });
}
