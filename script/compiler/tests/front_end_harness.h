// Runs a script source through the front end as a compile would, for the golden corpus: parse
// (stage "parse"), then a binding pass that resolves declared type names and gadget classes
// (stage "semantic check1"), then a pass that resolves plain calls among the script's own
// functions and checks assignments, initialisations and casts (stage "semantic check2"). The
// two passes stand in for the semantic checks so that the type model, the conversion rules and
// overload resolution can be driven from source text. Each stage ends the run when it reported
// errors, as a compile does.
#pragma once

#include <string>

struct FrontEndRun {
    std::string stage; // the stage that failed, empty when none did
    int errors = 0;
    std::string firstMessage;
    std::string report; // the fatal report of the failed stage
    std::string tree;   // the syntax tree, when every stage passed
    std::string calls;  // one line per resolved call: position, name, chosen signature
};

// path: the name the source is compiled under, e.g. "scripts/Door.def". With parseOnly the run
// ends after the parse.
FrontEndRun runFrontEnd(const std::string& path, const std::string& source, bool parseOnly = false);

// Registers the core and runtime classes and the test classes (stand-ins for node, actor and
// script array classes, two gadgets, one abstract) and rebuilds the type system on them.
void prepareTestClasses();
