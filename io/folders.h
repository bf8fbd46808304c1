// The two folders of a run. The game's data are read from "media/" beside the executable
// (the remote common path); what the game writes goes to the per-user folder "Quillmere"
// under the XDG data folder ($XDG_DATA_HOME, else ~/.local/share), which becomes the current
// directory and the first place searched (local common path "./"). The configuration
// switches "-cp" and "-rcp" may override both afterwards. Start-up code, main thread only.
#pragma once

#include "lang/string.h"

#include <string>

// The part of path up to and including its last '\' or '/' (searched from the last
// character back to the second); a path without one yields its first character.
eString folderOfPath(const char* path);

// Sets the remote and local common paths and moves into the per-user folder (creating it).
// programPath (argument 0) is used only when the executable's own path is unknown. Never
// fails: without a usable per-user folder both common paths name the media folder.
void configureFinalWin32Directories(const char* programPath);

// The per-user folder as an absolute path: the one configureFinalWin32Directories set up,
// or before that the one it would choose ("." when there is no home folder at all).
std::string userFolderPath();

// The one-time initialisation of the core modules; only the first call acts. The layers
// above the file layer (static pool, asset types, script compiler, sound) hang their part in
// through a core-modules link, installed before start-up calls this; without one only the file
// layer's own part runs.
void initCoreModules();

class eCoreModulesLink {
public:
    virtual ~eCoreModulesLink();
    // Once, after the file layer's own part.
    virtual void startCoreModules();
};

// The installed link, or the one that does nothing.
eCoreModulesLink& coreModulesLink();
// Not owned; null goes back to the one that does nothing.
void setCoreModulesLink(eCoreModulesLink* link);
