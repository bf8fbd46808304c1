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
    eUIPlayingEffect* entry = nullptr;
    for (eUIPlayingEffect& playing : _playing)
        if (playing.effect.get() == effect)
            entry = &playing;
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
    effect->advance(0.0f);
}

bool eUIAsset::isPlayingEffect(const eString& name) const {
    for (const eUIPlayingEffect& entry : _playing)
        if (entry.effect->_name == name)
            return true;
    return false;
}

void eUIAsset::update(float dt) {
    for (int i = 0; i < _playing.count();) {
        eUIPlayingEffect& entry = _playing[i];
        if (entry.effect->advance(entry.backwards ? -dt : dt) != 0.0f)
            _playing.removeAt(i);
        else
            ++i;
    }
}

void eUIAsset::restart() {
    _playing.clear();
    for (int i = 0; i < _effects.count(); ++i)
        if (eUIEffect* effect = effectAt(i))
            effect->rewind();
    for (int i = 0; i < rootCount(); ++i)
        if (eUINode* node = root(i))
            node->restart();
}

void eUIAsset::draw(eDrawContext* context, float left, float top, float width, float height, float opacity) {
    eUIRect area{left, top, left + width, top + height};
    for (int i = 0; i < rootCount(); ++i)
        if (eUINode* node = root(i))
            node->draw(context, area, opacity);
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
