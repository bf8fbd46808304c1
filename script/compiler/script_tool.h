// The command-line script tool behind the "-ps=" family of switches. Flags set before the
// compile: "-msdev" (columns counted from 0, else from 1) and "-lps" (interface only: no type
// binding, code or deadlock check). "-ps=" names one or more scripts (separated by ';' or ',')
// compiled in batch mode: each error is printed, a stage with errors ends the program with
// "%i error(s) in %s" and code 1; when all compiled the cache is emptied and the program ends
// with code 0. "-pp=" lists a script's preprocessed tokens. Main thread only.
#pragma once

struct ScriptToolOptions {
    bool msdev = false;
    bool interfaceOnly = false;
};

ScriptToolOptions& scriptToolOptions();
// Compiles the scripts of list; returns the exit code (errors exit on their own in batch mode).
int runScriptTool(const char* list);
// Lists a preprocessed script; returns the exit code.
int runPreprocessTool(const char* path);
