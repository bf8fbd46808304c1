/*
 * Turns a requested script name into a batch of parsed units, then declares the whole batch before
 * generating code for it. Opening a unit parses it at once, and its extends chain is followed
 * until a base is already cached or already in the batch; references collected from the units then
 * pull in further ones. Declaring handles a base before the scripts that clone it and puts the
 * results in theFactory, where later getScript calls find them. The batch owns the units, so their
 * raw next pointers hold only while it lives. Current context, label and parse depth are shared
 * state, restored on the way out.
 */
#include "script/compiler/compile_driver.h"

#include "io/path.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/memory_tracker.h"
#include "script/compiler/checks.h"
#include "script/compiler/code_generator.h"
#include "script/compiler/compile_context.h"
#include "script/compiler/deadlock_detector.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/feature_list.h"
#include "script/compiler/parser.h"
#include "script/compiler/preprocessor.h"
#include "script/compiler/property_passes.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"
#include "script/compiler/token_codes.h"
#include "script/runtime/actor/script.h"

#include <iostream>
#include <memory>
#include <vector>

namespace {

constexpr eErrorSite PARSE_FAILED{"parse.y", 1575};
constexpr eErrorSite NOT_PARSED{"parse.y", 1578};

// One script on its way through the compiler. The next pointer leads to the unit of its base
// script and stays null when that base is cached or there is none. The declared and generated
// flags keep a unit from being processed twice when a derived unit has already reached it through
// next.
struct CompileUnit {
    CompileUnit* next = nullptr;
    SyntaxNode* tree = nullptr;
    SyntaxNode* declaration = nullptr;
    std::unique_ptr<CompileContext> context;
    eRef<Script> script;
    bool declared = false;
    bool generated = false;

    // Members die in reverse order, so the script reference goes before the context. Clearing the
    // context's pointer first keeps the context's own destructor from seeing a script this unit
    // has already let go.
    ~CompileUnit() {
        if (context && context->script == script.get())
            context->script = nullptr;
    }
};

using Batch = std::vector<std::unique_ptr<CompileUnit>>;

// Number of parseActor calls on the stack; above zero on entry means a type or base was requested
// while another script was compiling.
int theParseDepth = 0;

// Restores the compile label (and the current context) however a compile ends.
class LabelScope {
public:
    explicit LabelScope(const char* label) : _saved(getCompileLabel()), _context(currentCompileContext()) {
        setCompileLabel(label);
    }
    ~LabelScope() {
        setCompileLabel(_saved);
        setCurrentCompileContext(_context);
    }

private:
    const char* _saved;
    CompileContext* _context;
};

class TrackerScope {
public:
    // The flag is stored because theParseDepth changes during the scope's life: pop has to follow
    // the decision push was made with, or the tracker's stack would lose its balance.
    explicit TrackerScope(bool open) : _open(open) {
        static MemoryTrackerTag* tag = nullptr;
        if (_open)
            eMemoryTracker::push("compileScript", &tag);
    }
    ~TrackerScope() {
        if (_open)
            eMemoryTracker::pop();
    }

private:
    bool _open;
};

// In-memory sources are their own key: only file names are normalised.
eString normalised(const eString& name) {
    return name.startsWith("?") ? name : normalizePath(name, PATH_LOWER);
}

SyntaxNode* parseScript(CompileContext& context, const eString& path) {
    ParseResult result{};
    {
        Preprocessor tokens(context,
                            context.keepFileName(std::string_view(path.c_str(), std::size_t(path.length()))));
        result = parseTokens(tokens, context);
        flushParseError();
    }
    // Errors already reported end the compile here with their own messages. The two checks below
    // are for a parse that counted syntax errors, or produced no root, without having reported
    // anything.
    checkCompileErrors("parse");
    if (result.syntaxErrors != 0)
        eErrorfAt(PARSE_FAILED, "%s: parse failed: returns %i, yynerrs=%i\n", path.c_str(), result.status,
                  result.syntaxErrors);
    if (!result.root)
        eErrorfAt(NOT_PARSED, "%s: parse failed: actor has not been parsed.", path.c_str());
    return result.root;
}

// Parses with the new unit's context as the current one and puts the previous context back on both
// the normal and the throwing path. The caller takes ownership of the returned pointer.
CompileUnit* openUnit(const eString& name) {
    auto unit = std::make_unique<CompileUnit>();
    unit->context = std::make_unique<CompileContext>();
    unit->context->setPath(name);
    CompileContext* previous = setCurrentCompileContext(unit->context.get());
    try {
        unit->tree = parseScript(*unit->context, name);
    } catch (...) {
        setCurrentCompileContext(previous);
        throw;
    }
    setCurrentCompileContext(previous);
    // An actor declaration wins over a class declaration. With neither, the declaration stays null
    // and baseScriptName answers with an empty name, so the unit simply has no base.
    unit->declaration = firstNodeOfKind(unit->tree, NodeKind::ACTOR);
    if (!unit->declaration)
        unit->declaration = firstNodeOfKind(unit->tree, NodeKind::CLASS);
    return unit.release();
}

// Both sides are normalised because a unit keeps its path as it was requested; two spellings of
// one file must not become two units.
CompileUnit* findUnit(Batch& batch, const eString& name) {
    eString key = normalised(name);
    for (auto& unit : batch)
        if (normalised(unit->context->path()) == key.c_str())
            return unit.get();
    return nullptr;
}

bool isCached(const eString& name) {
    return theFactory.find(name.c_str(), parseActor) != nullptr;
}

// Returns null when the name is already cached, the existing unit when the batch has one, and
// otherwise a new unit whose bases have been opened and linked through next. New units are
// appended to the batch, so callers looping over it must go by index.
CompileUnit* buildDependencyChain(Batch& batch, const eString& name) {
    if (isCached(name))
        return nullptr;
    if (CompileUnit* known = findUnit(batch, name))
        return known;
    std::vector<CompileUnit*> chain;
    batch.emplace_back(openUnit(name));
    CompileUnit* result = batch.back().get();
    chain.push_back(result);
    for (;;) {
        CompileUnit* unit = chain.back();
        eString base = baseScriptName(unit->declaration, unit->context->path());
        if (base.isEmpty())
            break;
        eString path = base + ".def";
        // A cached base needs no unit: next stays null and declareUnit fetches the base through
        // getScript.
        if (isCached(path))
            break;
        // A base already in the batch has its own chain linked, so following it further is
        // needless. If it is a member of the chain being built, the scripts extend each other: A
        // extends B, B extends A leaves B's next at A. The error reported here has to stop the
        // compile below, since loops over next would not end on such a ring.
        if (CompileUnit* known = findUnit(batch, path)) {
            unit->next = known;
            for (CompileUnit* member : chain)
                if (member == known) {
                    reportNodeError(unit->declaration->child[1], "Circular extends (infinity recursion).");
                    break;
                }
            break;
        }
        batch.emplace_back(openUnit(path));
        unit->next = batch.back().get();
        chain.push_back(unit->next);
    }
    checkCompileErrors("buildDependencyChain");
    return result;
}

const char* declaredName(const CompileUnit* unit) {
    return unit->declaration && unit->declaration->child[0] ? unit->declaration->child[0]->name() : "";
}

// Matches a one-part name against the names declared along the extends chain. Such a reference
// means a script that is already loaded, so its guessed path need not be opened; a qualified name
// has a further part and does not match.
bool isInExtendsChain(const CompileUnit* unit, const ReferencedScript& entry) {
    if (!entry.nameNode || entry.nameNode->next || !entry.nameNode->name())
        return false;
    for (const CompileUnit* link = unit; link; link = link->next)
        if (eString(declaredName(link)) == entry.nameNode->name())
            return true;
    return false;
}

// A one-part name equal to the last part of an import refers to that import. With an import ending
// in Door, a plain Door elsewhere is skipped here and the import's own entry brings the script in.
bool isImportedAlias(const CompileUnit* unit, const ReferencedScript& entry) {
    if (entry.isImport || !entry.nameNode || entry.nameNode->next || !entry.nameNode->name())
        return false;
    for (const ReferencedScript& other : unit->context->referencedScripts()) {
        if (!other.isImport || &other == &entry)
            continue;
        const SyntaxNode* last = lastNode(other.nameNode);
        if (last && last->name() && eString(last->name()) == entry.nameNode->name())
            return true;
    }
    return false;
}

// A derived script starts as a clone of its base, so inherited states, functions and fields keep
// their indexes and the walk only adds or replaces. The returned pointer is not counted for the
// caller; unit.script holds the reference.
Script* semanticCheck1(CompileUnit& unit, Script* base) {
    CompileContext& context = *unit.context;
    eRef<Script> script;
    if (base) {
        eCloner cloner;
        script = static_cast<Script*>(cloner.clone(base));
        script->setBaseScript(base);
    } else {
        script = new Script;
    }
    script->setPath(context.path());
    script->setFlags(unit.tree ? unit.tree->modifiers : 0);
    if (unit.declaration && unit.declaration->child[0] && unit.declaration->child[0]->name())
        script->setName(eString(unit.declaration->child[0]->name()));
    unit.script = script;
    context.script = script;
    context.currentState = script;
    // Numbering continues after the gadgets that came with the clone.
    context.gadgetCounter = script->gadgetCount();
    CompileContext* previous = setCurrentCompileContext(&context);
    // Nodes the checks add (a body's state code) and their annotations go with the unit.
    SyntaxArena::Use nodes(context.syntaxArena());
    // The script's own name and its bases must be known as types before the walk resolves type
    // names.
    registerExtendsChain(context, script);
    declarationWalk(context, unit.tree);
    // Its type was made before the walk declared the messages its When clauses take.
    refreshScriptFeatures(script);
    setCurrentCompileContext(previous);
    checkCompileErrors("semantic check1");
    return script;
}

void declareUnit(CompileUnit& unit) {
    if (unit.declared)
        return;
    // Set before the recursion, so a unit reached again through a derived unit's next returns at
    // once.
    unit.declared = true;
    if (unit.next)
        declareUnit(*unit.next);
    Script* base = nullptr;
    eString baseName = baseScriptName(unit.declaration, unit.context->path());
    if (!baseName.isEmpty()) {
        // The base was declared and cached by the recursion above, or was cached before the batch.
        // The reference getScript counted is given back straight away, so from here the base
        // depends on staying in theFactory.
        base = getScript((baseName + ".def").c_str());
        base->release();
    }
    Script* script = semanticCheck1(unit, base);
    completeProperties(script);
    linkProperties(script);
    optimiseProperties(script);
    // Has to happen before the script is cached: scripts that clone it would otherwise see its
    // items marked as their own declarations and report duplicates.
    clearCompileFlags(*unit.context);
    theFactory.add(unit.context->path(), script, parseActor);
}

void generateUnit(CompileUnit& unit) {
    if (unit.generated)
        return;
    unit.generated = true;
    // Bases first, because inheritBaseTables copies tables that must already be filled in the
    // base.
    if (unit.next)
        generateUnit(*unit.next);
    resolveAllTypes();
    Script* script = unit.script;
    inheritBaseTables(script);
    CompileContext* previous = setCurrentCompileContext(unit.context.get());
    {
        SyntaxArena::Use nodes(unit.context->syntaxArena());
        semanticCheck2(*unit.context, unit.tree);
        generateCode(*unit.context);
    }
    setCurrentCompileContext(previous);
    unit.tree = nullptr;
    if (!isInterfaceOnly())
        checkDeadlocks(script);
}

void compileUnits(Batch& batch, void (*callback)()) {
    // The size is read anew on each round, so units appended by buildDependencyChain have their
    // own references followed as well.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        // Copied: building a chain may add units, and entries hold no pointers into the batch.
        std::vector<ReferencedScript> entries;
        for (const ReferencedScript& entry : batch[i]->context->referencedScripts())
            entries.push_back(entry);
        for (const ReferencedScript& entry : entries) {
            const CompileUnit* unit = batch[i].get();
            if (isImportedAlias(unit, entry) || isInExtendsChain(unit, entry))
                continue;
            buildDependencyChain(batch, entry.path + ".def");
        }
    }
    for (std::size_t i = 0; i < batch.size(); ++i)
        declareUnit(*batch[i]);
    if (callback)
        callback();
    for (std::size_t i = 0; i < batch.size(); ++i)
        generateUnit(*batch[i]);
}

// The cache key of a requested name: an in-memory text is cut at a '?' after its first character.
eString cacheKey(const char* name) {
    eString key(name);
    // For "?ab?c" the search from index 1 finds the second mark at 3 and the key is "?ab". A file
    // name without a mark is kept whole.
    int cut = key.find('?', 1);
    return cut > 0 ? key.left(cut) : key;
}

} // namespace

Script* getScript(const char* name) {
    installCompilerTypeServices();
    eString key = cacheKey(name);
    eRef<eRefCounter> object = theFactory.getShared(key, parseActor);
    // The local reference ends with this function, so the caller's own one is added before
    // returning.
    auto* script = static_cast<Script*>(object.get());
    if (script)
        script->addRef();
    return script;
}

void parseActor(eRef<eRefCounter>& result, const char* name) {
    installCompilerTypeServices();
    if (theParseDepth > 0)
        std::cout << "INFO: reentering parseActor(): " << name << std::endl;
    // Evaluated before Depth raises the counter, so the outermost call alone opens the memory tag.
    TrackerScope tracker(theParseDepth == 0);
    struct Depth {
        Depth() { ++theParseDepth; }
        ~Depth() { --theParseDepth; }
    } depth;
    LabelScope label(name);
    Batch batch;
    CompileUnit* unit = buildDependencyChain(batch, eString(name));
    compileUnits(batch, nullptr);
    // A null unit means the name was cached already. The result is taken while the batch still
    // holds its references.
    if (unit)
        result = unit->script.get();
    else
        result = theFactory.find(name, parseActor);
}

void compileScript(const eArray<eString>& names, void (*callback)(), const char* label) {
    installCompilerTypeServices();
    TrackerScope tracker(true);
    LabelScope scope(label);
    Batch batch;
    for (const eString& name : names)
        buildDependencyChain(batch, name);
    compileUnits(batch, callback);
}

eString baseScriptName(const SyntaxNode* declaration, const eString& currentPath) {
    if (!declaration)
        return eString();
    if (declaration->child[1])
        return qualifiedScriptPath(declaration->child[1], currentPath);
    // Without an extends clause the root scripts are implied: an actor Door gets "scripts/Actor"
    // and a class gets "scripts/Object". The roots themselves give an empty name, which ends the
    // chain.
    const char* name = declaration->child[0] ? declaration->child[0]->name() : "";
    if (declaration->kind == NodeKind::ACTOR)
        return eString(name) == "Actor" ? eString() : eString("scripts/Actor");
    return eString(name) == "Object" ? eString() : eString("scripts/Object");
}

void releaseCompiledScripts() {
    // Scripts go before the type system, because their fields and functions point at runtime
    // types.
    theFactory.clear();
    releaseTypeSystem();
}

void preprocess(const char* path) {
    CompileContext context;
    context.setPath(eString(path));
    CompileContext* previous = setCurrentCompileContext(&context);
    // Declared after the context and therefore destroyed before it, so the current context never
    // points at a dead object.
    struct Restore {
        CompileContext* previous;
        ~Restore() { setCurrentCompileContext(previous); }
    } restore{previous};
    Preprocessor tokens(context, context.keepFileName(path));
    int indent = 0;
    int count = 0;
    int previousKind = 0;
    auto endLine = [&]() {
        std::cout << '\n' << std::string(std::size_t(indent), ' ');
        count = 0;
    };
    Token token;
    while (tokens.nextToken(token) != 0) {
        int kind = token.kind;
        if (kind == '{') {
            endLine();
            std::cout << '{';
            indent += 4;
            endLine();
            previousKind = kind;
            continue;
        }
        if (kind == '}') {
            // Clamped at zero, so surplus closing braces cannot make the indent negative.
            indent = indent >= 4 ? indent - 4 : 0;
            endLine();
            std::cout << '}';
            endLine();
            previousKind = kind;
            continue;
        }
        using namespace TokenCode;
        if (kind == GADGET_TK || kind == PROP_TK || kind == ENTER_TK || kind == UPDATE_TK ||
            kind == LEAVE_TK || kind == IF_TK || kind == ELSE_TK || kind == NODE_TK || kind == WHEN_TK ||
            kind == HANDLE_TK || kind == INITIAL_TK)
            endLine();
        else if (previousKind > 256 && kind > 256 && count > 0)
            std::cout << ' ';
        eString text = tokenText(token);
        if (kind == S_LTRL) {
            std::cout << '"' << text << '"';
            count += 2;
        } else {
            std::cout << text;
        }
        count += text.length();
        // The line width shrinks with the indent but not below 40: indent 8 allows 112 characters,
        // while indent 96 would leave 24 and gets 40.
        int budget = 120 - indent;
        if (count > (budget > 40 ? budget : 40))
            endLine();
        previousKind = kind;
    }
    std::cout << std::endl;
    checkCompileErrors("preprocess");
}
