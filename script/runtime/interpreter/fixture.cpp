/*
 * Reads a small line-based text and builds live objects from it: native method entries, runtime
 * types, scripts with their states and code, and a scene with actors. FixtureParser walks the
 * lines once with a single cursor, and nested blocks are read by recursion that shares this
 * cursor. A name has to be declared before a declaration uses it, but code bodies are set aside as
 * text and assembled at the end of their script, when its declarations are complete. The Fixture
 * holds the results, and its destructor ends the scene, cuts the shared tables back and frees the
 * types, in that order.
 */
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "lang/cloner.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/native_methods.h"
#include "script/runtime/code/runtime_type.h"
#include "script/runtime/code/string_pool.h"
#include "script/runtime/interpreter/assembler.h"
#include "script/runtime/interpreter/internal/assembly_text.h"
#include "script/vocabulary/native_adapter.h"

#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using assembly_text::trim;

// The words of a line: bare words, and double-quoted texts (kept with their quotes).
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        std::size_t start = i;
        if (line[i] == '"') {
            // Quotes count only at the start of a word: "a b" in quotes is one word, while x"a b"
            // splits at the blank into x"a and b".
            ++i;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // word. On a line that ends inside the quotes the index can pass the end; substr then
            // cuts the length and the outer loop stops.
            while (i < line.size() && line[i] != '"')
                i += line[i] == '\\' ? 2 : 1;
            ++i;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                ++i;
        }
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Gives the text of a quoted word with its escapes resolved: \n becomes a line feed, and a
// backslash before another character gives that character. A word that does not start with a quote
// comes back unchanged, so callers may pass either form.
std::string unquote(const std::string& word) {
    if (word.size() < 2 || word.front() != '"')
        return word;
    std::string out;
    for (std::size_t i = 1; i + 1 < word.size(); ++i) {
        // The bound keeps the escaped character in front of the closing quote; a backslash with
        // only that quote after it is copied as it stands.
        if (word[i] == '\\' && i + 2 < word.size()) {
            char c = word[++i];
            out += c == 'n' ? '\n' : c;
        } else {
            out += word[i];
        }
    }
    return out;
}

// Gives 0 for a word that is no modifier, so callers can or the result in without a test, and an
// unknown word changes nothing.
std::uint16_t modifierBit(const std::string& word) {
    static const std::map<std::string, std::uint16_t> bits = {
        {"default", MOD_DEFAULT},     {"terminal", MOD_TERMINAL}, {"persistent", MOD_PERSISTENT},
        {"simulated", MOD_SIMULATED}, {"editable", MOD_EDITABLE}, {"final", MOD_FINAL},
        {"latent", MOD_LATENT},       {"session", MOD_SESSION}};
    auto found = bits.find(word);
    return found == bits.end() ? 0 : found->second;
}

// Collects the declared properties of a gadget class: kind and byte offset by name.
class PropertyFinder : public eEnumMsg {
public:
    // The defaults describe a property not yet found; an offset below 2 makes parseProperty choose
    // delivery by message.
    struct Found {
        PropertyKind kind = PK_NONE;
        int offset = -1;
    };
    std::map<std::string, Found> props;

    void enumBoolProp(const char* name, int offset, bool) override { add(name, PK_BOOL, offset); }
    void enumFloatProp(const char* name, int offset, float) override { add(name, PK_FLOAT, offset); }
    void enumIntProp(const char* name, int offset, int) override { add(name, PK_INT, offset); }
    void enumColorProp(const char* name, int offset, std::uint32_t) override { add(name, PK_COLOR, offset); }
    void enumStringProp(const char* name, int offset, const char*) override { add(name, PK_STRING, offset); }

private:
    // The first report of a name wins; a later one with the same name leaves kind and offset
    // alone.
    void add(const char* name, PropertyKind kind, int offset) {
        if (!props.count(name))
            props[name] = Found{kind, offset};
    }
};

// Adds the natives a class declares to the native method table.
class NativeImporter : public eEnumMsg {
public:
    // Called back by the class's handler for each function it reports; the values go straight to
    // the native table, which importNatives has measured beforehand so that the additions can be
    // undone.
    void enumFunction(const char* name, NativeMethod method, const eTypeInfo*, NativeAdapter adapter,
                      int argumentCount, ScriptTypeWord resultType,
                      const ScriptTypeWord* argumentTypes) override {
        addNativeMethod(name, method, adapter, resultType, argumentCount, argumentTypes);
    }
};

// A code body waiting for assembly. The pointers own nothing, so the script being read has to keep
// the state and the function alive until parseScript has worked through the list.
struct PendingCode {
    State* state;
    Fnct* fnct;
    std::string text;
    int firstLine;
};

} // namespace

class FixtureParser {
public:
    // Keeps the source pointer without copying the text, so it must stay valid as long as the
    // parser does.
    FixtureParser(Fixture& fixture, const char* text, const char* source)
        : _fixture(fixture), _source(source) {
        std::stringstream input(text);
        std::string line;
        while (std::getline(input, line))
            _lines.push_back(line);
    }

    void parse() {
        while (_at < int(_lines.size())) {
            // Blank lines and comments come back as no words, which is why each reading loop tests
            // for empty before it looks at words[0].
            std::vector<std::string> words = next();
            if (words.empty())
                continue;
            if (words[0] == "native" && words.size() == 2)
                importNatives(classNamed(words[1]));
            else if (words[0] == "type")
                addTableType(words);
            else if (words[0] == "script")
                parseScript(words);
            else if (words[0] == "scene" && words.back() == "{")
                parseScene();
            else
                fail("unknown statement '" + words[0] + "'");
        }
    }

private:
    // Must not return: callers use their pointers and values right after a check without a further
    // test. The number reported is that of the line read last, counted from 1.
    [[noreturn]] void fail(const std::string& what) { eErrorf("%s(%i): %s", _source, _at, what.c_str()); }

    // The next line's words; a line whose first character is '#' is a comment.
    std::vector<std::string> next() {
        // Callers check that a line is left before they call; there is no bounds test here. The
        // cursor moves on even for a comment, which keeps the reported line numbers right.
        std::string line = trim(_lines[std::size_t(_at++)]);
        if (!line.empty() && line[0] == '#')
            return {};
        return wordsOf(line);
    }

    // The lines of a code block up to its closing "}".
    std::string block(int& firstLine) {
        firstLine = _at + 1;
        std::string text;
        while (_at < int(_lines.size())) {
            std::string line = trim(_lines[std::size_t(_at++)]);
            // Only a line holding nothing but the brace ends the block. Blank and '#' lines stay
            // in the text, so the lines of the body still match those of the source when counted
            // from firstLine.
            if (line == "}")
                return text;
            text += line + "\n";
        }
        fail("'}' missing");
    }

    // Never gives null: an unregistered name ends in fail().
    const eTypeInfo* classNamed(const std::string& name) {
        const eTypeInfo* type = TypeInfo::getTypeInfoByName(name.c_str());
        if (!type)
            fail("class '" + name + "' is not registered");
        return type;
    }

    void importNatives(const eTypeInfo* type) {
        // Remembers the table size before the first import only; a later import must not move the
        // mark, or the destructor would leave the earlier entries behind.
        if (_fixture._firstNative < 0)
            _fixture._firstNative = nativeMethods().count();
        NativeImporter importer;
        // The importer lives on the stack. This reference keeps its count above zero if the
        // handler takes and drops one of its own, which would otherwise delete a stack object.
        importer.addRef();
        // With no object given, the handler is asked about the class itself, and it reports its
        // functions through enumFunction.
        type->handler()(nullptr, &importer);
    }

    // Turns a spelled type into a RuntimeType, one object for each spelling within this parser.
    // The array suffix is tested first, so "actor:door[]" is an array whose element is
    // "actor:door", and further "[]" pairs nest by recursion. After that come script actors, the
    // built-in type names, and at last registered classes.
    const RuntimeType* typeNamed(std::string name) {
        auto cached = _types.find(name);
        if (cached != _types.end())
            return cached->second;
        const RuntimeType* type;
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
            const RuntimeType* element = typeNamed(name.substr(0, name.size() - 2));
            type = _fixture.makeType(ST_ARRAY, nullptr, nullptr, element);
        } else if (name.rfind("actor:", 0) == 0) {
            Script* script = scriptNamed(name.substr(6));
            type = _fixture.makeType(ST_REF, &Actor::typeInfo, script, nullptr);
        } else {
            int code = -1;
            for (int i = 0; i < SCRIPT_TYPE_COUNT; ++i)
                if (name == scriptTypeNames[i])
                    code = i;
            // The bare names of the reference and array kinds are not accepted as types here,
            // since they would lack a class or an element; such a word is looked up as a class
            // name instead.
            if (code >= 0 && code != ST_REF && code != ST_ARRAY)
                type = _fixture.makeType(code, nullptr, nullptr, nullptr);
            else
                type = _fixture.makeType(ST_REF, classNamed(name), nullptr, nullptr);
        }
        // Without the cache a second array type over the same element would be made, and makeType
        // would turn the element's arrayType link to the newer one.
        _types[name] = type;
        return type;
    }

    // Finds scripts already in the fixture, so a base script or an actor's script has to come
    // earlier in the text. A script can name itself in its body, because parseScript stores it
    // before reading the body.
    Script* scriptNamed(const std::string& name) {
        Script* script = _fixture.script(name.c_str());
        if (!script)
            fail("no script '" + name + "'");
        return script;
    }

    void addTableType(const std::vector<std::string>& words) {
        if (words.size() < 2)
            fail("type: a type expected");
        // The three-word form "type actor door" is turned into the spelling "actor:door" that
        // typeNamed understands.
        std::string name = words.size() == 3 && words[1] == "actor" ? "actor:" + words[2] : words[1];
        // Taken before the first addition, as the size to which the destructor cuts the table
        // back.
        if (_fixture._firstTableEntry < 0)
            _fixture._firstTableEntry = runtimeTypes().count();
        addRuntimeType(typeNamed(name));
    }

    // field TYPE NAME [= VALUE] [modifiers]
    void parseField(Script* script, State* state, const std::vector<std::string>& words) {
        if (words.size() < 3)
            fail("field: type and name expected");
        const RuntimeType* type = typeNamed(words[1]);
        std::uint16_t modifiers = 0;
        std::string value;
        for (std::size_t i = 3; i < words.size(); ++i) {
            // The word after "=" is taken together with it, so a value that is spelled like a
            // modifier is not counted as one.
            if (words[i] == "=" && i + 1 < words.size())
                value = words[++i];
            else
                modifiers |= modifierBit(words[i]);
        }
        int index = script->addField(eString(words[2].c_str()), type, modifiers, state->stateIndex());
        int offset = script->field(index).offset;
        // The field exists by now; without a value its default is left as addField made it.
        if (value.empty())
            return;
        // A default is stored as one 32-bit word whose meaning depends on the type: a string pool
        // index, the bits of a float (1.0 is stored as 0x3F800000), 0 or 1 for a bool, otherwise a
        // decimal integer.
        switch (type->code) {
        case ST_STR:
        case ST_WSTR:
            script->setFieldDefault(offset, std::uint32_t(StringPool::add(eString(unquote(value).c_str()))));
            break;
        case ST_FLOAT:
            script->setFieldDefault(offset,
                                    std::bit_cast<std::uint32_t>(std::strtof(value.c_str(), nullptr)));
            break;
        case ST_BOOL:
            script->setFieldDefault(offset, value == "true" || value == "1" ? 1u : 0u);
            break;
        default:
            script->setFieldDefault(offset, std::uint32_t(std::strtol(value.c_str(), nullptr, 10)));
            break;
        }
    }

    // The slot of a gadget visible in the state (the state, its enclosing states, their base chains).
    int gadgetSlot(Script* script, State* state, const std::string& name, const eTypeInfo** type = nullptr) {
        // Each state's whole base chain is searched before stepping outwards, so a gadget from a
        // base state hides one of the same name in an enclosing state. The class is written only
        // when a gadget is found; a miss ends in fail().
        for (State* outer = state; outer; outer = outer->getEnclosingState(script))
            for (State* chain = outer; chain; chain = chain->baseState())
                for (int i = 0; i < chain->gadgetDeclCount(); ++i)
                    if (chain->gadgetDecl(i).name == name.c_str()) {
                        if (type)
                            *type = chain->gadgetDecl(i).gadgetClass;
                        return chain->gadgetDecl(i).slot;
                    }
        fail("no gadget '" + name + "'");
    }

    // Reads the text by the given kind, not by its spelling: "1" gives true, 1.0 or the number 1.
    // Kinds without a case of their own are stored as pooled strings.
    static void setValue(Property* property, PropertyKind kind, const std::string& value) {
        switch (kind) {
        case PK_BOOL:
            property->setBool(value == "true" || value == "1");
            break;
        case PK_FLOAT:
            property->setFloat(std::strtof(value.c_str(), nullptr));
            break;
        case PK_INT:
            // Base 0 takes the base from the spelling: 16, 0x10 and 020 all give sixteen. Colours
            // are read the same way, but unsigned, so that values above 0x7FFFFFFF fit.
            property->setInt(std::int32_t(std::strtol(value.c_str(), nullptr, 0)));
            break;
        case PK_COLOR:
            property->setColor(std::uint32_t(std::strtoul(value.c_str(), nullptr, 0)));
            break;
        default:
            property->setString(StringPool::add(eString(unquote(value).c_str())));
            break;
        }
    }

    // property GADGET.NAME = VALUE
    void parseProperty(Script* script, State* state, const std::vector<std::string>& words) {
        // The length test comes first so that short lines reach the error message without an index
        // past the end. The split is at the first dot: "a.b.c" means property "b.c" of gadget "a".
        std::size_t dot = words.size() >= 4 ? words[1].find('.') : std::string::npos;
        if (dot == std::string::npos || words[2] != "=")
            fail("property: 'gadget.name = value' expected");
        const eTypeInfo* gadgetClass = nullptr;
        int slot = gadgetSlot(script, state, words[1].substr(0, dot), &gadgetClass);
        std::string name = words[1].substr(dot + 1);
        PropertyFinder finder;
        finder.addRef();
        // Asks the gadget's class for its properties without an instance. The declared kind then
        // decides how the value is read, and an undeclared name is an error.
        gadgetClass->handler()(nullptr, &finder);
        auto declared = finder.props.find(name);
        if (declared == finder.props.end())
            fail("class " + std::string(gadgetClass->name()) + " declares no property '" + name + "'");
        eRef<Property> property(new Property(StringPool::add(eString(name.c_str()))));
        setValue(property, declared->second.kind, words[3]);
        property->setGadgetIndex(slot);
        // An offset of 2 or more is itself the delivery value; a smaller one, such as -1, cannot
        // serve as such and selects delivery by message.
        property->setDelivery(declared->second.offset >= 2 ? declared->second.offset
                                                           : Property::DELIVER_BY_MESSAGE);
        state->setProperty(property);
    }

    // key NAME = VALUE: kind from the value's spelling.
    void parseKey(State* state, const std::vector<std::string>& words) {
        if (words.size() != 4 || words[2] != "=")
            fail("key: 'name = value' expected");
        const std::string& value = words[3];
        // The quote is tested first, so "1.5" in quotes stays a string, while a bare 1.5 is a
        // float and a bare 5 an int. The value has at least one character, because wordsOf makes
        // no empty words.
        PropertyKind kind = value[0] == '"'                        ? PK_STRING
                            : value == "true" || value == "false"  ? PK_BOOL
                            : value.find('.') != std::string::npos ? PK_FLOAT
                                                                   : PK_INT;
        eRef<Property> property(new Property(StringPool::add(eString(words[1].c_str()))));
        setValue(property, kind, value);
        state->setProperty(property);
    }

    // Makes a function with its kind and locals; the words are searched from index from onwards.
    // The caller takes ownership by putting the result in an eRef.
    Fnct* newFnct(std::uint16_t kind, const std::vector<std::string>& words, std::size_t from) {
        auto* fnct = new Fnct;
        fnct->kind = kind;
        std::string joined;
        // Joining the words again lets the list hold blanks: "locals(int, float)" arrives as two
        // words but is read as one list.
        for (std::size_t i = from; i < words.size(); ++i)
            joined += words[i] + " ";
        std::size_t open = joined.find("locals(");
        if (open != std::string::npos) {
            std::size_t close = joined.find(')', open);
            if (close == std::string::npos)
                fail("locals: ')' missing");
            std::stringstream items(joined.substr(open + 7, close - open - 7));
            std::string item;
            while (std::getline(items, item, ','))
                if (!trim(item).empty())
                    fnct->locals.push(typeNamed(trim(item)));
        }
        // Computed after the last push, since the word count depends on all the locals.
        fnct->localWords = std::int16_t(fnct->localWordCount());
        return fnct;
    }

    // Reads the statements of one state, and calls itself for a nested one. The slots map is
    // shared by reference across the script, so a function name has the same slot number in each
    // of its states.
    void parseBody(Script* script, State* state, std::map<std::string, int>& slots) {
        while (_at < int(_lines.size())) {
            std::vector<std::string> words = next();
            if (words.empty())
                continue;
            const std::string& head = words[0];
            if (head == "}")
                return;
            if (head == "field") {
                parseField(script, state, words);
            } else if (head == "node") {
                // node NAME CLASS "path" [array] [script NAME]
                if (words.size() < 4)
                    fail("node: name, class and path expected");
                bool array = false;
                Script* required = nullptr;
                for (std::size_t i = 4; i < words.size(); ++i) {
                    if (words[i] == "array")
                        array = true;
                    else if (words[i] == "script" && i + 1 < words.size())
                        required = scriptNamed(words[++i]);
                }
                // A script's name stands for an actor of that script.
                const eTypeInfo* nodeClass = &Actor::typeInfo;
                // Script names are tried before class names. With one, the class stays Actor and
                // the script becomes the required one, unless the line names another after
                // "script".
                if (Script* ofScript = _fixture.script(words[2].c_str()))
                    required = required ? required : ofScript;
                else
                    nodeClass = classNamed(words[2]);
                int slot = script->addNodeName(eString(unquote(words[3]).c_str()));
                const RuntimeType* element = _fixture.makeType(ST_REF, nodeClass, required, nullptr);
                // Made for its side effect: makeType links the new array type into
                // element->arrayType, so the array type can be reached from the element that the
                // NodeDesc holds.
                _fixture.makeType(ST_ARRAY, nullptr, nullptr, element);
                state->addNodeRef(eRef<NodeDesc>(
                    new NodeDesc(eString(words[1].c_str()), nodeClass, required, array, slot, element)));
            } else if (head == "output" && words.size() == 2) {
                script->addString(eString(words[1].c_str()));
            } else if (head == "gadget" && words.size() == 3) {
                // Has to come before a "property" or "when" line that names the gadget, as
                // gadgetSlot searches only what is declared so far.
                script->declareGadget(state, eString(words[2].c_str()), classNamed(words[1]));
            } else if (head == "property") {
                parseProperty(script, state, words);
            } else if (head == "key") {
                parseKey(state, words);
            } else if (head == "anim" && words.size() >= 2) {
                // Both numbers are optional and default to 0. They are cut to 8 and 16 bits, so
                // the first should stay within 0 to 255.
                state->setAnimClause(eString(unquote(words[1]).c_str()),
                                     std::uint8_t(words.size() > 2 ? std::atoi(words[2].c_str()) : 0),
                                     std::int16_t(words.size() > 3 ? std::atoi(words[3].c_str()) : 0));
            } else if (head == "model_node" && words.size() == 3) {
                script->addModelNode(eString(words[1].c_str()), eString(unquote(words[2]).c_str()));
            } else if (head == "state" && words.size() >= 3 && words.back() == "{") {
                std::uint16_t flags = MOD_NEW;
                for (std::size_t i = 2; i + 1 < words.size(); ++i)
                    flags |= modifierBit(words[i]);
                // A sub-state that is already there, for example from an extended script, is added
                // to instead of made twice. Its flags are or-ed, so the text can give it modifiers
                // but not take any away.
                State* sub = state->findSubState(eString(words[1].c_str()));
                if (sub)
                    sub->setFlags(std::uint16_t(sub->flags() | flags));
                else
                    sub = script->addNewState(eString(words[1].c_str()), state, flags);
                parseBody(script, sub, slots);
            } else if (head == "function") {
                parseFunction(script, state, slots, words);
            } else if (head == "when" && words.size() == 3 && words[2] == "{") {
                parseWhen(script, state, words[1]);
            } else if (head == "signal" && words.size() == 5 && words[2] == "from") {
                eRef<Fnct> code(newFnct(Fnct::KIND_OTHER, words, 4));
                int first = 0;
                // The elements of a braced list are evaluated from left to right, so block() has
                // set first before it is copied. Reading the body here also moves the cursor past
                // it, though it is assembled much later.
                _pending.push_back({state, code, block(first), first});
                script->addSignal(eString(unquote(words[3]).c_str()), eString(words[1].c_str()),
                                  state->stateIndex(), code);
            } else if (words.back() == "{" && blockKind(head) >= 0) {
                eRef<Fnct> code(newFnct(std::uint16_t(blockKind(head)), words, 1));
                int first = 0;
                _pending.push_back({state, code, block(first), first});
                state->setCodeBlock(blockKind(head), code);
                script->addFunction(code);
            } else {
                fail("unknown statement '" + head + "'");
            }
        }
    }

    // The position in the list serves both as the function's kind and as the index of the code
    // block, so the order must agree with the block kinds. A larger BLOCK_KIND_COUNT needs a name
    // for each new kind, or the comparison would meet a null pointer.
    static int blockKind(const std::string& word) {
        static const char* const NAMES[BLOCK_KIND_COUNT] = {
            "enter", "update", "leave", "beginSession", "endSession", "restartSession", "statecode"};
        for (int kind = 0; kind < BLOCK_KIND_COUNT; ++kind)
            if (word == NAMES[kind])
                return kind;
        return -1;
    }

    // function RESULT NAME(PARAMS) [locals(...)] {
    void parseFunction(Script* script, State* state, std::map<std::string, int>& slots,
                       const std::vector<std::string>& words) {
        // Joined again because a parameter list with blanks is spread over several words. The
        // first "(" and the ")" after it enclose the parameters; what follows goes to newFnct,
        // which looks for locals there.
        std::string joined;
        for (std::size_t i = 2; i < words.size(); ++i)
            joined += words[i] + " ";
        std::size_t open = joined.find('(');
        std::size_t close = joined.find(')', open);
        if (words.size() < 3 || open == std::string::npos || close == std::string::npos ||
            words.back() != "{")
            fail("function: 'function result name(params) {' expected");
        std::string name = trim(joined.substr(0, open));
        int slot;
        // A known name, also one taken over from the base script, reuses its slot and so replaces
        // that function in this state. With a in slot 0 and b in slot 1, declaring b again gives 1
        // and a new c gives 2.
        auto known = slots.find(name);
        if (known != slots.end()) {
            slot = known->second;
        } else {
            slot = int(slots.size());
            slots[name] = slot;
        }
        eRef<Fnct> fnct(
            newFnct(std::uint16_t(Fnct::FIRST_SLOT_KIND + slot), wordsOf(joined.substr(close + 1)), 0));
        fnct->name = name.c_str();
        fnct->resultType = typeNamed(words[1]);
        std::stringstream params(joined.substr(open + 1, close - open - 1));
        std::string item;
        while (std::getline(params, item, ','))
            if (!trim(item).empty())
                fnct->params.push(typeNamed(trim(item)));
        int first = 0;
        _pending.push_back({state, fnct, block(first), first});
        state->setFunctionSlot(slot, script->addFunction(fnct));
        // Recorded so that the pass at the end of parseScript does not replace this function with
        // that of an enclosing state.
        _declaredSlots.insert({state, slot});
    }

    void parseWhen(Script* script, State* state, const std::string& clause) {
        std::size_t dot = clause.find('.');
        if (dot == std::string::npos)
            fail("when: 'source.message' expected");
        std::string source = clause.substr(0, dot);
        int name = StringPool::add(eString(clause.substr(dot + 1).c_str()));
        eRef<Fnct> code(new Fnct);
        code->kind = Fnct::KIND_OTHER;
        int first = 0;
        _pending.push_back({state, code, block(first), first});
        // The spelling picks the kind of source: "me" and "world" first, then a capital first
        // letter for an actor class, and the rest are gadgets. A gadget that is to be a source
        // therefore needs a lower-case first letter and neither of the two reserved names.
        eRef<When> when;
        if (source == "me")
            when = new WhenMe(code, name);
        else if (source == "world")
            when = new WhenWorld(code, name);
        else if (std::isupper(static_cast<unsigned char>(source[0])))
            when = new WhenActorClass(code, name, StringPool::add(eString(source.c_str())));
        else
            when = new WhenGadget(code, name, gadgetSlot(script, state, source));
        // An equal clause is replaced at its own index, so a handler in an extending script takes
        // the place of the inherited one instead of running beside it.
        for (int i = 0; i < state->whenCount(); ++i)
            if (state->when(i)->equals(when)) {
                state->setWhen(i, when);
                return;
            }
        state->addWhen(when);
    }

    // Reads one script from its header to its assembled code. The loop over the header words
    // leaves out the closing "{", and modifiers may stand before or after "extends" and "path".
    void parseScript(const std::vector<std::string>& words) {
        if (words.size() < 3 || words.back() != "{")
            fail("script: 'script name [...] {' expected");
        std::string name = words[1];
        eRef<Script> script;
        std::map<std::string, int> slots;
        std::string path = name + ".def";
        std::uint16_t flags = 0;
        for (std::size_t i = 2; i + 1 < words.size(); ++i) {
            if (words[i] == "extends" && i + 1 < words.size()) {
                Script* base = scriptNamed(words[++i]);
                // The script starts as a clone of its base, along with a copy of the base's slot
                // numbers, so that further declarations change the copies and not the base.
                eCloner cloner;
                script = static_cast<Script*>(cloner.clone(base));
                slots = _slots[base];
                // Keeps the base's order, because the slots stored in node descriptions come from
                // addNodeName calls made in that order.
                for (int n = 0; n < base->nodeNameCount(); ++n)
                    script->addNodeName(base->nodeName(n));
            } else if (words[i] == "path" && i + 1 < words.size()) {
                path = unquote(words[++i]);
            } else {
                flags |= modifierBit(words[i]);
            }
        }
        if (!script)
            script = new Script(eString(name.c_str()));
        // Needed for a clone, which would otherwise go by the base's name; the path is replaced
        // for the same reason, by "name.def" unless the header gives one.
        script->setName(eString(name.c_str()));
        script->setPath(eString(path.c_str()));
        script->setFlags(std::uint16_t(script->flags() | flags));
        _fixture._scripts.push(script);
        _pending.clear();
        // The script is passed twice because it is also the outermost state of its own body.
        parseBody(script, script, slots);
        // Stored once the body is read, so that a script extending this one continues with the
        // complete numbering.
        _slots[script] = slots;
        // Sub-states use the functions of their enclosing states that they do not declare.
        for (int i = 1; i < script->stateCount(); ++i) {
            State* state = script->state(i);
            State* enclosing = state->getEnclosingState(script);
            // With f in slot 0 and g in slot 1 of the script, a sub-state that declares just g
            // keeps it and receives f. One pass is enough as long as an enclosing state has a
            // lower index than the states inside it.
            for (int slot = 0; enclosing && slot < enclosing->functionSlotCount(); ++slot)
                if (!_declaredSlots.count({state, slot}) &&
                    enclosing->functionSlot(slot) != State::NO_FUNCTION)
                    state->setFunctionSlot(slot, enclosing->functionSlot(slot));
        }
        // The entries hold state pointers of this script alone and mean nothing for the next.
        _declaredSlots.clear();
        // Assembly waits until fields, states and function slots are complete, including those
        // just taken over, so code can use what is declared further down. The first line number
        // lets the assembler place its messages in the source text.
        for (const PendingCode& pending : _pending) {
            AssemblyContext context{script, pending.state, _source, pending.firstLine};
            pending.fnct->code = assembleCode(pending.text.c_str(), context);
        }
        _pending.clear();
    }

    void parseScene() {
        eRef<eScene> scene(new eScene);
        scene->setName(eString("scene"));
        _fixture._scene = scene;
        parseGroup(scene);
    }

    void parseGroup(eGroup* group) {
        while (_at < int(_lines.size())) {
            std::vector<std::string> words = next();
            if (words.empty())
                continue;
            if (words[0] == "}")
                return;
            if (words[0] == "group" && words.size() == 3 && words[2] == "{") {
                eRef<eGroup> child(new eGroup(eString(words[1].c_str())));
                // Attached before its content is read; the local eRef and the parent then both
                // hold the child during the recursion.
                group->attachChild(child);
                parseGroup(child);
            } else if (words[0] == "node" && words.size() == 2) {
                group->attachChild(eRef<eNode>(new eNode(eString(words[1].c_str()))));
            } else if (words[0] == "actor" && words.size() >= 3) {
                Script* script = scriptNamed(words[2]);
                eRef<Actor> actor(new Actor);
                actor->setName(eString(words[1].c_str()));
                // The definition name is the script's path plus an optional quoted suffix:
                // "door.def" and ":red" give "door.def:red". The temporary from unquote lives to
                // the end of the full expression, so its characters are still there for the
                // concatenation.
                actor->setDefName(script->path() + (words.size() > 3 ? unquote(words[3]).c_str() : ""));
                actor->setScript(script);
                group->attachChild(actor);
            } else {
                fail("unknown scene statement '" + words[0] + "'");
            }
        }
        // Running out of lines is an error at each depth, since the loop's regular way out is the
        // closing brace.
        fail("'}' missing");
    }

    Fixture& _fixture;
    const char* _source;
    std::vector<std::string> _lines;
    // Index of the next unread line, and therefore also the number, counted from 1, of the line
    // read last.
    int _at = 0;
    // Borrowed pointers by spelling; the types belong to the fixture and outlive the parser.
    std::map<std::string, const RuntimeType*> _types;
    // Function slot numbers by name, for each script this parser has finished.
    std::map<Script*, std::map<std::string, int>> _slots;
    std::vector<PendingCode> _pending;
    std::set<std::pair<State*, int>> _declaredSlots;
};

Fixture::Fixture() = default;

// The order matters: the scene goes first, while the scripts its actors run still exist; then the
// tables let go of their entries, then the scripts, and last the types that these referred to.
Fixture::~Fixture() {
    if (_scene) {
        endScene(_scene);
        if (eScene::current() == _scene)
            eScene::setCurrent(nullptr);
        _scene = nullptr;
    }
    // A negative mark means nothing was added. Cutting back drops all entries made after the mark,
    // so fixtures that overlap in time should end in the reverse order of their loading.
    if (_firstTableEntry >= 0)
        truncateRuntimeTypes(_firstTableEntry);
    if (_firstNative >= 0)
        truncateNativeMethods(_firstNative);
    _scripts.clear();
    for (RuntimeType* type : _types)
        delete type;
}

// Gives the first script of that name in load order, or null; a later script under a name already
// used is not found this way.
Script* Fixture::script(const char* name) const {
    for (const eRef<Script>& script : _scripts)
        if (script->name() == name)
            return script;
    return nullptr;
}

Actor* Fixture::actor(const char* name) const {
    struct Finder : eTraverseAction {
        const char* name;
        Actor* found = nullptr;
        int visit(eNode* node) override {
            // The kind is tested before the cast, so a plain node with the wanted name is passed
            // over and the search goes on. Without a scene or a match the result is null.
            if (node->isKindOf(&Actor::typeInfo) && node->getName() == name) {
                found = static_cast<Actor*>(node);
                return TRAVERSE_STOP;
            }
            return TRAVERSE_CONTINUE;
        }
    } finder;
    finder.name = name;
    if (_scene)
        _scene->traverse(finder);
    return finder.found;
}

// Makes a new type at each call, without looking for an equal one; the fixture owns it until its
// destructor runs, and callers only borrow it.
const RuntimeType* Fixture::makeType(int code, const eTypeInfo* typeInfo, Script* script,
                                     const RuntimeType* element) {
    auto* type = new RuntimeType;
    type->code = code;
    type->typeInfo = typeInfo;
    type->script = script;
    type->elementType = element;
    // The most specific source wins: an actor type with a script reads "actor door.def" although
    // its class is a node class too, and an array adds "[]" to its element's text.
    if (element)
        type->description = element->description + "[]";
    else if (script)
        type->description = "actor " + script->path();
    else if (typeInfo && typeInfo->isDerivedFrom(&Gadget::typeInfo))
        type->description = eString("c++ gadget ") + typeInfo->name();
    else if (typeInfo && typeInfo->isDerivedFrom(&eNode::typeInfo))
        type->description = eString("c++ node ") + typeInfo->name();
    else if (typeInfo)
        type->description = eString("c++ class ") + typeInfo->name();
    else
        type->description = scriptTypeNames[code];
    // Links the element back to its array type; the array made last over an element is the one the
    // link names. The cast is allowed because the elements were created as non-const objects.
    if (element)
        const_cast<RuntimeType*>(element)->arrayType = type;
    _types.push(type);
    return type;
}

// The type cache and slot numbers end with this call, while the objects built stay with the
// fixture.
void loadFixture(Fixture& fixture, const char* text, const char* source) {
    FixtureParser parser(fixture, text, source);
    parser.parse();
}
