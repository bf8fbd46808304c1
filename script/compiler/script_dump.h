// The structure dump of a compiled Script, for people: its tree of states, each with the
// gadgets, node references and properties it declares, the listings of its code blocks and
// functions, its shift targets and its When handlers, then the table of the script's fields.
// Nothing reads it back. Main thread only.
#pragma once

#include <ostream>

class Script;

void dumpScriptStructure(const Script* script, std::ostream& stream);
