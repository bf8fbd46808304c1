/*
 * Keeps one unit's referenced scripts, imported types and stack of Scopes, and turns qualified
 * names into script paths. Declarations go into the top Scope; lookups walk from the top down, so
 * an inner entry hides an outer one of the same name. Popped Scopes wait in a spare list that the
 * next push draws from. The current context and the interface-only flag are file-wide variables
 * shared by all contexts.
 */
#include "script/compiler/compile_context.h"

#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"
#include "script/runtime/actor/state.h"

namespace {

CompileContext* theCurrentContext = nullptr;
bool theInterfaceOnly = false;

// The view borrows the string's buffer, so it must not outlive or span a change to s.
std::string_view textOf(const eString& s) {
    return {s.c_str(), static_cast<std::size_t>(s.length())};
}

} // namespace

CompileContext::CompileContext() {
    initTypeSystem();
    _returnEntry = names().lookup("return");
}

CompileContext::~CompileContext() {
    // Without this reset, currentCompileContext() would hand out a pointer to the destroyed
    // context.
    if (theCurrentContext == this)
        theCurrentContext = nullptr;
    _scopes.clear();
    _spareScopes.clear();
}

void CompileContext::addReferencedScript(SyntaxNode* qualifiedName, bool isImport) {
    eString path = qualifiedScriptPath(qualifiedName, _path);
    // The first record wins: a script already recorded as an actor reference (isImport 0) keeps
    // that flag and its name node when an import names it later.
    for (const ReferencedScript& known : _referencedScripts)
        if (known.path == path)
            return;
    _referencedScripts.push({path, qualifiedName, static_cast<std::uint8_t>(isImport ? 1 : 0)});
}

void CompileContext::addImportedType(const eString& path, const eString& alias, ScriptType* type) {
    _importedTypes.push({path, alias, type});
}

ScriptType* CompileContext::findImportedType(std::string_view name) const {
    for (const ImportedType& imported : _importedTypes)
        if (textOf(imported.alias) == name)
            return imported.type;
    return nullptr;
}

void CompileContext::pushScope(eObject* owner) {
    if (_spareScopes.empty()) {
        _scopes.push(eRef<Scope>(new Scope(owner)));
        return;
    }
    eRef<Scope> scope = std::move(_spareScopes.back());
    _spareScopes.pop_back();
    scope->reuse(owner);
    _scopes.push(std::move(scope));
}

void CompileContext::popScope() {
    if (_scopes.isEmpty())
        return;
    // The reference count is read before the spare list takes its own reference. A Scope still
    // held elsewhere is not emptied or reused, so its holder keeps the entries.
    int top = _scopes.count() - 1;
    // Emptied now, so its entries go when they did; kept only when nothing else holds it.
    if (_scopes[top]->refCount() == 1) {
        _scopes[top]->reuse(nullptr);
        _spareScopes.push_back(_scopes[top]);
    }
    _scopes.removeAt(top);
}

ScopeEntry* CompileContext::declare(FeatureKind kind, ScriptType* type, const eString& name,
                                    std::int32_t value) {
    return currentScope()->add(kind, type, name, value);
}

ScopeEntry* CompileContext::findName(const SyntaxNode* nameNode) const {
    return nameNode && nameNode->name() ? findName(std::string_view(nameNode->name())) : nullptr;
}

ScopeEntry* CompileContext::findName(std::string_view name) const {
    for (int depth = _scopes.count() - 1; depth >= 0; --depth)
        if (ScopeEntry* entry = _scopes[depth]->find(name))
            return entry;
    return nullptr;
}

// Looks for FIELD entries alone, so an inner entry of another kind does not hide an outer field
// here, as it would in findName.
std::int32_t CompileContext::findField(std::string_view name) const {
    for (int depth = _scopes.count() - 1; depth >= 0; --depth)
        if (ScopeEntry* entry = _scopes[depth]->find(name, FeatureKind::FIELD))
            return entry->value;
    return -1;
}

State* CompileContext::findSubState(State* parent, std::string_view name) {
    std::string key(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SubStates& index = _subStates[parent];
        // The second attempt, or a parent that now has fewer sub-states than were indexed,
        // rebuilds from nothing. Otherwise just the new ones are added: with 3 indexed and 5
        // present, the loop reads 3 and 4.
        if (attempt > 0 || index.indexed > parent->subStateCount())
            index = SubStates{};
        for (; index.indexed < parent->subStateCount(); ++index.indexed) {
            State* sub = parent->subState(index.indexed);
            // emplace keeps the existing entry, so among sub-states of equal name the lowest
            // position wins.
            index.byName.emplace(std::string(sub->name().c_str(), std::size_t(sub->name().length())), sub);
        }
        auto found = index.byName.find(key);
        if (found == index.byName.end())
            return nullptr;
        // A state renamed since it was indexed makes the index start over.
        if (found->second->name() == key.c_str())
            return found->second;
    }
    return parent->findSubState(eString(key.c_str()));
}

CompileContext* currentCompileContext() noexcept {
    return theCurrentContext;
}

CompileContext* setCurrentCompileContext(CompileContext* context) noexcept {
    CompileContext* previous = theCurrentContext;
    theCurrentContext = context;
    return previous;
}

bool isInterfaceOnly() noexcept {
    return theInterfaceOnly;
}

void setInterfaceOnly(bool on) noexcept {
    theInterfaceOnly = on;
}

eString qualifiedScriptPath(const SyntaxNode* qualifiedName, const eString& currentPath) {
    eString joined;
    for (const SyntaxNode* part = qualifiedName; part; part = part->next) {
        if (part != qualifiedName)
            joined += '/';
        joined += part->name() ? part->name() : "";
    }
    // Parts "a" and "b" give "a/b", returned as it is; a lone "b" with current path "/x/a.def"
    // becomes "/x/b".
    if (joined.startsWith("?") || joined.find('/') >= 0)
        return joined;
    return siblingPath(currentPath, joined);
}

eString siblingPath(const eString& currentPath, const eString& name) {
    int cut = currentPath.findLast('/');
    int backslash = currentPath.findLast('\\');
    // The later separator wins. For "/x/a.def" the cut is 2, so left(2) gives "/x"; with neither
    // separator it stays negative.
    if (backslash > cut)
        cut = backslash;
    if (cut < 0)
        return eString("/") + name;
    return currentPath.left(cut) + "/" + name;
}
