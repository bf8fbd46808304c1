/*
 * Loads the models named by a script's text into a shared set and builds actors from it.
 * instantiateModels finds the set by its text or loads it once, then createInstance picks the next
 * model and joins a new actor, cache and proxy. theModelSets keeps the sets alive, and the
 * functions that prepare models or remap materials walk that list.
 */
#include "engine/model/model_set.h"

#include "engine/model/model_cache.h"
#include "engine/model/model_proxy.h"
#include "engine/scene/nodes/shared_materials.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"

#include <cctype>
#include <iostream>
#include <string>
#include <vector>

E_TABLE_CLASS_RECORD(eModelSet, eRefCounter, eCreate<eModelSet>, noMsgHandler);

eArray<eRef<eModelSet>> theModelSets;

eModelSet::eModelSet() = default;
eModelSet::~eModelSet() = default;

// Reads runs of letters, digits and underscores as names: "elf, orc elf" loads elf and orc, steps
// over the comma and finds elf again. maxXformCount ends as the largest xform count met, which
// createInstance uses as cache capacity so that an instance can switch to another model of the
// set.
void eModelSet::load(const eString& text, const eString& scriptName, std::span<const eString> nodeRefs) {
    std::cout << "misc.models: '" << colorWhite << text.c_str() << colorDefault << "'" << std::endl;
    name = text;
    maxXformCount = 0;
    const char* p = text.c_str();
    auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        const char* start = p;
        while (isNameChar(*p))
            ++p;
        if (p == start) {
            // A character that is neither a name nor white space ends no name; step over it.
            if (*p)
                ++p;
            continue;
        }
        eModel* model = getModel(eString(std::string(start, p).c_str()), nodeRefs);
        maxXformCount = std::max(maxXformCount, model->xformCount());
    }
    if (models.isEmpty())
        eErrorf("%s: Invalid <misc.models = \"%s\">.", scriptName.c_str(), text.c_str());
}

eModel* eModelSet::getModel(const eString& modelName, std::span<const eString> nodeRefs) {
    if (eModel* found = findModel(modelName))
        return found;
    eRef<eModel> model(new eModel);
    model->load(modelName, nodeRefs);
    // Each model after the first is passed to sortAnimsInModel together with models[0], so the
    // order of names in the text matters.
    if (!models.isEmpty())
        sortAnimsInModel(model, models[0]);
    models.push(model);
    return model;
}

eModel* eModelSet::findModel(const eString& modelName) const {
    for (const eRef<eModel>& model : models)
        if (model->name == modelName)
            return model;
    return nullptr;
}

// The index wraps: 5 in a set of three gives model 2. The set must not be empty, or the modulo
// would divide by zero.
eModel* eModelSet::getModelByIndex(unsigned index) const {
    return models[int(index % unsigned(models.count()))];
}

Actor* eModelSet::createInstance() {
    eModel* model = models[int(unsigned(instanceCounter) % unsigned(models.count()))];
    ++instanceCounter;
    Actor* actor = new Actor;
    // The root controller comes from the first model whichever model is shown, while the animation
    // tracks below come from the chosen one.
    actor->setSRPCtrl(models[0]->xforms[0].srpCtrl);
    // This reference keeps the cache alive until the proxy takes its own; the actor holds a plain
    // pointer.
    eRef<eModelCache> cache(new eModelCache);
    cache->init(model, actor, maxXformCount);
    actor->setModelCache(cache);
    actor->attachChild(new eModelProxy(cache));
    for (const eRef<eTrack>& track : model->anims)
        actor->animation()->addTrack(track);
    return actor;
}

Actor* instantiateModels(const eString& text, const eString& scriptName, std::span<const eString> nodeRefs) {
    eModelSet* set = findModelSet(text);
    if (!set) {
        eRef<eModelSet> created(new eModelSet);
        // The node references count just for this first load; a later script with the same text
        // gets the set as it stands.
        created->load(text, scriptName, nodeRefs);
        theModelSets.push(created);
        set = created;
    }
    return set->createInstance();
}

eModelSet* findModelSet(const eString& text) {
    for (const eRef<eModelSet>& set : theModelSets)
        if (set->name == text)
            return set;
    return nullptr;
}

// Looks the set up without loading it, so the result is null until an instance has been made from
// that exact text.
eModelSet* getActorModelSet(Actor* actor) {
    if (!actor || !actor->script())
        return nullptr;
    const char* text = Script::getPropertyText(actor->script(), "models", nullptr);
    return text ? findModelSet(eString(text)) : nullptr;
}

void prepareModelSets() {
    for (const eRef<eModelSet>& set : theModelSets)
        for (const eRef<eModel>& model : set->models)
            model->prepareForDrawing();
}

void remapModelSetMaterials(eMaterialProcessor& processor) {
    for (const eRef<eModelSet>& set : theModelSets)
        for (const eRef<eModel>& model : set->models)
            model->remapMaterials(processor);
}

namespace {

// The scene's material actions reach the models' materials.
class ModelSetMaterials final : public eSharedMaterialsLink {
public:
    void processMaterials(eMaterialProcessor& processor) override { remapModelSetMaterials(processor); }
};

ModelSetMaterials theModelSetMaterials;

} // namespace

void linkModelSetMaterials() {
    setSharedMaterialsLink(&theModelSetMaterials);
}

// Caches hold their model by plain pointer, so instances must not be used afterwards unless
// something else keeps the models alive.
void clearModelSets() {
    theModelSets.clear();
}

// Without a script there are no node references, and the text itself stands in as the name in
// error messages.
eRef<eNode> buildActorFromModelSet(const char* text, Script* script) {
    std::vector<eString> nodeRefs;
    for (int i = 0; script && i < script->modelNodeCount(); ++i)
        nodeRefs.push_back(script->modelNode(i).path);
    eString scriptName = script ? script->name() : eString(text);
    return eRef<eNode>(instantiateModels(eString(text), scriptName, nodeRefs));
}
