/*
 * Builds and queries the tables of a compiled actor script. States, gadgets, fields, functions,
 * texts, model nodes and signals are appended, and an entry's index or slot is its handle from
 * then on. A script that extends another starts from the copy constructor, so inherited entries
 * keep their indexes and new ones follow them. Queries about the chain walk _baseScript, starting
 * at the script itself, and the getters at the end turn state-level properties into resource
 * names.
 */
#include "script/runtime/actor/script.h"

#include "io/path.h"
#include "lang/cloner.h"
#include "lang/crc32.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/code/string_pool.h"

#include <cstring>

E_TABLE_CLASS_RECORD(Script, State, eCreate<Script>, noMsgHandler);

namespace {

float playerModel = 0.0f;

} // namespace

void setScriptPlayerModel(float model) noexcept {
    playerModel = model;
}

const char* FieldRecord::name() const {
    return StringPool::at(nameIndex).c_str();
}

int FieldRecord::width() const noexcept {
    int width = typeWidth(type);
    return width > 0 ? width : 1;
}

Script::Script() {
    addState(this);
}

Script::Script(const eString& name) : State(name) {
    addState(this);
}

// Tables are copied whole, so an index into the source's tables means the same entry here. Gadget
// declarations, node names, the configuration and the string index are not taken over; the gadget
// count is, so new slots follow the inherited ones.
Script::Script(const Script& source, eCloner& cloner)
    : State(source, cloner), _gadgetCount(source._gadgetCount), _fields(source._fields),
      _fieldDefaults(source._fieldDefaults), _fieldWords(source._fieldWords), _modelNodes(source._modelNodes),
      _signals(source._signals), _strings(source._strings), _path(source._path),
      _baseScript(const_cast<Script*>(&source)), _functions(source._functions) {
    // The source's order must be kept: the copied states carry over _stateIndex and
    // _enclosingIndex, which have to name the same places in this table. The source's own entry
    // becomes this script.
    for (State* state : source._states)
        _states.push(state == &source ? this : static_cast<State*>(cloner.clone(state)));
}

Script::~Script() = default;

eObject* Script::clone(eCloner& cloner) {
    return new Script(*this, cloner);
}

int Script::addState(State* state) {
    state->_stateIndex = std::int16_t(_states.count());
    return _states.push(state);
}

State* Script::addNewState(const eString& name, State* parent, std::uint16_t flags) {
    if (!parent)
        parent = this;
    if (parent->level() + 1 >= MAX_STATE_LEVELS)
        eErrorf("actor too deep: max %i levels.", MAX_STATE_LEVELS);
    // The local reference keeps the state alive until addSubState stores one; afterwards the
    // returned pointer depends on the parent, as the state table holds plain pointers.
    eRef<State> state(new State(name));
    state->setFlags(flags);
    addState(state);
    parent->addSubState(state);
    return state;
}

int Script::declareGadget(State* state, const eString& name, const eTypeInfo* gadgetClass) {
    // A copy starts with the source's count: over a base with 3 gadgets the first new one gets
    // slot 3.
    int slot = _gadgetCount++;
    state->addGadgetDecl(name, gadgetClass, slot);
    return slot;
}

int Script::addField(const eString& name, const RuntimeType* type, std::uint16_t modifiers, int stateIndex) {
    FieldRecord record;
    record.nameIndex = std::uint16_t(StringPool::add(name));
    // Offsets are running sums of widths: fields of 1, 3 and 1 words land at 0, 1 and 4 and leave
    // _fieldWords at 5.
    record.offset = std::uint16_t(_fieldWords);
    record.modifiers = modifiers;
    record.stateIndex = std::uint16_t(stateIndex);
    record.type = type;
    int width = record.width();
    for (int i = 0; i < width; ++i)
        _fieldDefaults.push(0);
    _fieldWords += width;
    return _fields.push(record);
}

int Script::findField(const char* text, int length) const {
    // Lengths are compared first, so text need not end in a NUL. Inherited fields come first and
    // win over a later one of the same name.
    for (int i = 0; i < _fields.count(); ++i) {
        const FieldRecord& field = _fields[i];
        const eString& name = StringPool::at(field.nameIndex);
        if (field.stateIndex == 0 && name.length() == length &&
            std::memcmp(name.c_str(), text, std::size_t(length)) == 0)
            return i;
    }
    return -1;
}

int Script::findField(const char* text) const {
    return findField(text, int(std::strlen(text)));
}

bool Script::hasPersistentFields() const {
    for (const FieldRecord& field : _fields)
        if (field.modifiers & MOD_PERSISTENT)
            return true;
    return false;
}

bool Script::addPersistentLayoutCrc(std::uint32_t& crc) const {
    bool any = false;
    // Declaration order counts: swapping two different persistent fields changes the CRC. A field
    // without a type is folded in as ST_VOID.
    for (const FieldRecord& field : _fields) {
        if (!(field.modifiers & MOD_PERSISTENT))
            continue;
        any = true;
        crc32AddWord(crc, std::uint32_t(field.type ? field.type->code : int(ST_VOID)));
        crc32AddString(crc, StringPool::at(field.nameIndex));
    }
    return any;
}

int Script::addFunction(Fnct* fnct) {
    // The flag stays on the Fnct, so adding the same function again, or to another script, does
    // not count it twice.
    if (fnct->isFunction() && !fnct->countsSlotKinds) {
        fnct->countsSlotKinds = true;
        noteFunctionSlotKinds(fnct, 1);
    }
    return _functions.push(eRef<Fnct>(fnct));
}

Fnct* Script::functionForSlot(int slot) const {
    int index = functionSlot(slot);
    return index == NO_FUNCTION ? nullptr : function(index);
}

// Stops at the first NUL, as StringEqual does, so equal texts get equal hashes: "ab\0c" and
// "ab\0d" are equal and both hash as "ab". The view's text must therefore be NUL-terminated.
std::size_t Script::StringHash::operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>()(std::string_view(text.data(), std::strlen(text.data())));
}

bool Script::StringEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    return a.size() == b.size() && std::strcmp(a.data(), b.data()) == 0;
}

int Script::addString(const eString& text) {
    // Below this many strings a scan is quicker than hashing.
    constexpr int SCAN_LIMIT = 8;
    if (_strings.count() < SCAN_LIMIT) {
        for (int i = 0; i < _strings.count(); ++i)
            if (_strings[i] == text)
                return i;
        return _strings.push(text);
    }
    // Catches up with the texts pushed since the last lookup: with 8 in the table, the next call
    // indexes entries 0 to 7 before it searches.
    for (; _stringsIndexed < _strings.count(); ++_stringsIndexed) {
        const eString& entry = _strings[_stringsIndexed];
        _stringIndex.emplace(std::string_view(entry.c_str(), std::size_t(entry.length())), _stringsIndexed);
    }
    auto found = _stringIndex.find(std::string_view(text.c_str(), std::size_t(text.length())));
    if (found != _stringIndex.end())
        return found->second;
    // Not indexed here, because the index has to view the table's own entry and not the caller's
    // string; the next call adds it.
    return _strings.push(text);
}

int Script::addModelNode(const eString& name, const eString& path) {
    if (findModelNode(name) >= 0)
        eErrorf("model_node '%s' already declared.", name.c_str());
    return _modelNodes.push(ModelNode{name, path});
}

int Script::findModelNode(const eString& name) const {
    for (int i = 0; i < _modelNodes.count(); ++i)
        if (_modelNodes[i].name == name)
            return i;
    return -1;
}

int Script::addSignal(const eString& sourceMask, const eString& signalName, int stateIndex, Fnct* code) {
    SignalDecl decl;
    decl.sourceMask = sourceMask;
    decl.signalName = signalName;
    decl.stateIndex = stateIndex;
    decl.code = code;
    return _signals.push(decl);
}

int Script::addNodeName(const eString& path) {
    return _nodeNames.push(path);
}

bool Script::inheritsName(const char* name) const {
    for (const Script* script = this; script; script = script->_baseScript)
        if (script->name() == name)
            return true;
    return false;
}

bool Script::derivesFrom(const Script* script) const {
    for (const Script* chain = this; chain; chain = chain->_baseScript)
        if (chain == script)
            return true;
    return false;
}

eString Script::extendsText(const Script* script) {
    if (!script)
        return eString("<none>");
    eString text = script->name();
    for (const Script* base = script->_baseScript; base; base = base->_baseScript)
        text += " extends " + base->name();
    return text;
}

// The State copy constructor drops "xml" when it copies a script, so merely extending a script
// that sets it does not make the new one a match.
Script* Script::findXmlScript() {
    for (Script* script = this; script; script = script->_baseScript)
        if (script->getBoolProperty("xml", false))
            return script;
    return nullptr;
}

bool Script::loadConfig(Script* fileScript) {
    // build must come first, since reading only fills properties it has collected. If the file is
    // missing, the new configuration still replaces the old one, with nothing set.
    _config = new ScriptConfig;
    _config->build(this);
    return _config->load(fileScript);
}

eString Script::getMeshPath() const {
    eString value = getProperty("mesh", eString());
    // A value with a separator or '@' is kept as it is. A bare name gets the script's first
    // folder: "body" for a script at "props\door\door" gives "props\body".
    if (value.isEmpty() || value.find('\\') >= 0 || value.find('/') >= 0 || value.find('@') >= 0)
        return value;
    eString folder = normalizePath(_path, PATH_KEEP);
    int separator = folder.find('\\');
    return separator < 0 ? value : folder.left(separator + 1) + value;
}

eString Script::getModelName() const {
    eString value = getProperty("model", eString());
    if (value == "$(PlayerModel)")
        return eString(playerModel != 0.0f ? "Girl" : "Boy");
    return value;
}

namespace {

// The base folder, "\#pva\" and the motion name of a value for a script path.
eString motionPathFor(const eString& scriptPath, const eString& value) {
    eString normalised, fileName;
    splitPath(scriptPath.c_str(), normalised, fileName, PATH_KEEP);
    int separator = normalised.find('\\');
    eString base = separator < 0 ? eString("characters") : normalised.left(separator);
    eString name = normalizePath(value, PATH_KEEP);
    if (name == "auto") {
        name = fileName;
    } else if (int split = name.find('\\'); split >= 0) {
        base = name.left(split);
        name = name.mid(split + 1, name.length());
    }
    return base + "\\#pva\\" + name;
}

} // namespace

eString Script::getMotionPath() const {
    eString value = getProperty("pva", eString());
    if (value.isEmpty())
        return value;
    const char* asset = "$(Asset)";
    // Expands the first occurrence only: for a script at "characters\hero\hero", "$(Asset)\run"
    // becomes "characters\hero\run" and ends as "characters\#pva\hero\run.pva". A path with fewer
    // than two separators gives an empty folder.
    if (int at = value.find(eString(asset)); at >= 0) {
        // The script's first two path components.
        eString normalised = normalizePath(_path, PATH_KEEP);
        int first = normalised.find('\\');
        int second = first < 0 ? -1 : normalised.find('\\', first + 1);
        eString folder = second < 0 ? eString() : normalised.left(second);
        value = value.left(at) + folder + value.mid(at + int(std::strlen(asset)), value.length());
    }
    // Tested after the expansion, so such a value has $(Asset) resolved but gets neither folder
    // nor extension.
    if (value.startsWith("?"))
        return value;
    return replaceExtension(motionPathFor(_path, value).c_str(), "pva");
}
