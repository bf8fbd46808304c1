// CompileContext: the state of one compilation unit. Beside the name and literal tables and the
// included files of its lexical part, it holds the scripts the unit refers to, the types it
// imported and the Scope stack through which the checks find declared names. Constructing the
// first context builds the type system. One context is "current" at a time; the compile driver
// makes a unit's context current while it works on it. The syntax trees parsed in a context live
// in its SyntaxArena and go with the context. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/compiler/lexical_context.h"
#include "script/compiler/scope.h"
#include "script/compiler/syntax_arena.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Fnct;
class Script;
class State;
struct ScriptType;
struct SyntaxNode;

// A code block to compile: the State that owns it, its body and the Fnct that receives the code.
struct CodeBlockRecord {
    State* owner;
    SyntaxNode* body;
    Fnct* fnct;
};

// A script named by the unit: by an import (isImport 1) or as the type of an actor reference
// (isImport 0). path is the resolved script path without ".def".
struct ReferencedScript {
    eString path;
    SyntaxNode* nameNode; // the qualified-name list; owned by the tree
    std::uint8_t isImport;
};

// A type name the unit may use: an imported script or a script of its extends chain.
struct ImportedType {
    eString path;
    eString alias;
    ScriptType* type;
};

template <>
struct eRelocatable<ReferencedScript> : std::true_type {};
template <>
struct eRelocatable<ImportedType> : std::true_type {};

class CompileContext : public LexicalContext {
public:
    // Empty tables and lists, the type system built (once per run), keywords registered.
    CompileContext();
    CompileContext(const CompileContext&) = delete;
    CompileContext& operator=(const CompileContext&) = delete;
    ~CompileContext() override;

    // The parser switches the token of the name-table entry "return" between VOID_RETURN_TK
    // (a return stands alone) and ARG_RETURN_TK (a return takes a value).
    void setReturnToken(int token) noexcept { _returnEntry->token = token; }
    int returnToken() const noexcept { return _returnEntry->token; }

    // Where the parser puts the nodes of this unit's trees.
    SyntaxArena& syntaxArena() noexcept { return _syntaxArena; }
    // The tree's memory is sized to the first source read.
    void sourceOpened(std::size_t bytes) noexcept override { _syntaxArena.expectSource(bytes); }

    // The script's path as requested, with ".def".
    const eString& path() const noexcept { return _path; }
    void setPath(const eString& path) { _path = path; }

    // Records a script named by a qualified name; an entry with the same resolved path is not
    // added again.
    void addReferencedScript(SyntaxNode* qualifiedName, bool isImport);
    const eArray<ReferencedScript>& referencedScripts() const noexcept { return _referencedScripts; }

    void addImportedType(const eString& path, const eString& alias, ScriptType* type);
    const eArray<ImportedType>& importedTypes() const noexcept { return _importedTypes; }
    // The imported type whose alias equals name, or null.
    ScriptType* findImportedType(std::string_view name) const;

    // Scopes.
    void pushScope(eObject* owner);
    void popScope();
    Scope* currentScope() const noexcept { return _scopes.isEmpty() ? nullptr : _scopes.last().get(); }
    int scopeDepth() const noexcept { return _scopes.count(); }
    Scope* scopeAt(int depth) const noexcept { return _scopes[depth].get(); }
    // A new entry (overridden 0, declared here 1) in the current Scope; no test for an existing
    // name. Requires a current Scope.
    ScopeEntry* declare(FeatureKind kind, ScriptType* type, const eString& name, std::int32_t value);
    // The first entry of that name, searching the Scopes from the top down and each Scope in
    // declaration order; null when none.
    ScopeEntry* findName(const SyntaxNode* nameNode) const;
    ScopeEntry* findName(std::string_view name) const;
    // The value of the first field entry of that name, or -1.
    std::int32_t findField(std::string_view name) const;

    // What the declarations build (the script being compiled and where the walks stand). The
    // Script is held by the unit's owner; the states and Fncts by the Script.
    Script* script = nullptr;
    State* currentState = nullptr;
    int gadgetCounter = 0;
    bool initialSeen = false;
    std::vector<State*> stateList;
    std::vector<SyntaxNode*> stateNodes;
    std::vector<CodeBlockRecord> codeBlocks;
    // Paths of the import statements, resolved against this script's folder.
    std::vector<eString> imports;
    // Function table positions by function name (the tables of all states share positions).
    std::unordered_map<std::string, std::vector<int>> functionPositions;
    bool functionPositionsIndexed = false;
    // Scratch of a new function's entries, one per state.
    std::vector<State*> slotStates;
    std::vector<int> slotValues;
    // Each state declared with an extends path and the state it copied.
    std::unordered_map<const State*, State*> extendedStates;
    // Shift statements the parser read: without them and without extended states, no state
    // gains a shift target.
    int shiftStatements = 0;
    // The sub-state of a state by name, so that finding states costs the same however many a
    // state holds.
    State* findSubState(State* parent, std::string_view name);

private:
    // Destroyed last: the lists below may point into its trees.
    SyntaxArena _syntaxArena;
    SymbolEntry* _returnEntry = nullptr;
    eString _path;
    eArray<ReferencedScript> _referencedScripts;
    eArray<ImportedType> _importedTypes;
    eArray<eRef<Scope>> _scopes;
    std::vector<eRef<Scope>> _spareScopes; // emptied Scopes, opened again before a new one
    struct SubStates {
        int indexed = 0;
        std::unordered_map<std::string, State*> byName;
    };
    std::unordered_map<const State*, SubStates> _subStates;
};

// The context of the unit being worked on, or null.
CompileContext* currentCompileContext() noexcept;
// Makes context current and returns the previous one.
CompileContext* setCurrentCompileContext(CompileContext* context) noexcept;

// Interface-only mode: declarations are processed, type binding and code are skipped.
bool isInterfaceOnly() noexcept;
void setInterfaceOnly(bool on) noexcept;

// The scripts named by a qualified name: its parts joined with '/'; a result that begins with
// '?' or contains '/' is used unchanged, any other is put into the folder of currentPath.
eString qualifiedScriptPath(const SyntaxNode* qualifiedName, const eString& currentPath);
// currentPath up to its last '/' (or a '\' after it), then '/', then name; "/" + name when
// currentPath has no separator.
eString siblingPath(const eString& currentPath, const eString& name);
