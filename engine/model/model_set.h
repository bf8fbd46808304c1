// Model sets: a script's "models" text names the models its actors are instances of. Every set
// lives once in theModelSets, keyed by the exact text, so a set and its models are loaded once and
// shared by every script naming the same text; successive instances take the set's models in
// turn. The list holds the references until clearModelSets. Main thread only.
#pragma once

#include "engine/model/model.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <span>

class Actor;
class eMaterialProcessor;
class Script;

class eModelSet : public eRefCounter {
    E_CLASS(eModelSet)

    eModelSet();
    ~eModelSet() override;

    // Loads every model the text names (white space between names; a name repeated is loaded
    // once). Fatal with the script name when the text names none.
    void load(const eString& text, const eString& scriptName, std::span<const eString> nodeRefs);
    eModel* getModel(const eString& modelName, std::span<const eString> nodeRefs);
    eModel* findModel(const eString& modelName) const;
    eModel* getModelByIndex(unsigned index) const;
    // A new actor showing the next model in turn, with its cache and proxy.
    Actor* createInstance();

    int modelCount() const noexcept { return models.count(); }

    eString name;
    std::int32_t instanceCounter = 0;
    std::int32_t maxXformCount = 0;
    eArray<eRef<eModel>> models;
};

extern eArray<eRef<eModelSet>> theModelSets;

// The set of that text (exact comparison), created and loaded on first use; then a new instance.
Actor* instantiateModels(const eString& text, const eString& scriptName, std::span<const eString> nodeRefs);
// The set named by the actor's "models" property, or null.
eModelSet* getActorModelSet(Actor* actor);
eModelSet* findModelSet(const eString& text);
void prepareModelSets();
// eModel::remapMaterials for every model of every set.
void remapModelSetMaterials(eMaterialProcessor& processor);
// The scene's material actions reach the model sets' materials through remapModelSetMaterials.
void linkModelSetMaterials();
void clearModelSets();
// The actor loader's hook: an instance of the set named by text, the script giving its name and
// model node references.
eRef<eNode> buildActorFromModelSet(const char* text, Script* script);
