// ScriptConfig: tuning values for the gadgets of a script's root states, read from the XML
// file beside the script ("<script path>.xml": root "ScriptConfig", one "GadgetConfig"
// element per gadget, "_name" naming the gadget and one attribute per property). Each gadget
// class marks its tunable bool, float, int and colour properties by enclosing them in
// beginGroup/endGroup of its "enum" answer. Only properties the file sets are applied, after
// the script's own property values and before the gadget's life-cycle call, so the file wins.
// The script owns its configuration; a new one replaces the old. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/property.h"

class Actor;
class Script;
class eXmlReader;

// The configurable properties of one gadget, each with its unset flag on until read.
// Neither object is ever stored nor answers messages, so neither is a registered class.
class GadgetConfig : public eRefCounter {
public:
    GadgetConfig() = default;

    eArray<eRef<Property>>& properties() noexcept { return _properties; }
    const eArray<eRef<Property>>& properties() const noexcept { return _properties; }

private:
    eArray<eRef<Property>> _properties;
};

class ScriptConfig : public eRefCounter {
public:
    ScriptConfig() = default;

    // Collects the configurable properties of every gadget declared in the root state chain,
    // one configuration per gadget slot (null where a gadget has none).
    void build(Script* script);
    // Reads "<fileScript path>.xml": false (with a warning) when it does not exist. A
    // "GadgetConfig" without "_name" is fatal.
    bool load(Script* fileScript);
    // The same over bytes already in memory, reported under fileName.
    bool loadFrom(const char* fileName, const void* data, int size);
    // Applies the set properties of that slot's configuration to the actor's gadget.
    void apply(int slot, Actor* actor) const;
    // Applies every configured root-chain gadget again and tells it (onConfigApplied).
    void reapplyAll(Actor* actor) const;

    int slotCount() const noexcept { return _gadgets.count(); }
    GadgetConfig* gadgetConfig(int slot) const noexcept {
        return slot >= 0 && slot < _gadgets.count() ? _gadgets[slot].get() : nullptr;
    }
    Script* fileScript() const noexcept { return _fileScript; }
    // The file of a script: its path with the extension "xml".
    static eString filePath(const Script* fileScript);

private:
    void read(eXmlReader& reader);
    void readGadget(eXmlReader& reader);

    eArray<eRef<GadgetConfig>> _gadgets;
    // The script of the configuration owns it: no reference back.
    Script* _script = nullptr;
    Script* _fileScript = nullptr;
};
