// The argument list of a run: the program name, then the tokens of the configuration file
// "tembrall2.ini", then the command line. Response files ("@name", or a token ending in
// ".erf") are replaced by their tokens, "#include" lines by the included file's tokens, and
// the switches that set the common paths ("-cp=", "-cp<drive>", "-rcp=", "-rcp<drive>") and
// the log file ("-l=") are consumed. Everything else is left for the option dispatch.
//
// File syntax: tokens separated by white space, no quoting; "//" to the end of the line and
// "/* ... */" are comments and #include "name" includes, each only where a token would
// begin. Included and response files are searched under the common paths.
//
// Fixed limits: MAX_PTRS entries (program name included) and OPTS_SIZE bytes of token text
// (terminators included); the text lives for the rest of the run. Overflows, open comments,
// malformed or cyclic includes are fatal errors; a missing file throws
// eFileNotFoundException. Start-up code, main thread only.
#pragma once

constexpr int MAX_PTRS = 128;
constexpr int OPTS_SIZE = 2048;

// Replaces argc and argv with the final list; configName null means "tembrall2.ini".
void buildArgv(int& argc, char**& argv, const char* configName);

// Reads one configuration or response file and collects its tokens.
void parseConfigFile(int& count, const char* path, bool pathSwitches);
// The scanner of parseConfigFile over text already in memory (zero-terminated, cut in
// place); path names it in messages.
void scanConfigText(int& count, const char* path, char* text, bool pathSwitches);
// Handles one token: a path switch, a response file, or an entry of the list (copied into
// the option text when copy is set).
void collectConfigToken(int& count, char* token, bool copy, bool pathSwitches);
// The first step of buildArgv: the command line with its response files expanded.
void expandCommandLine(int& argc, char**& argv);
