// The viewer's whole run, shared by the tool and its test host: the command line read and checked
// (usage errors and a missing level end with code 2), then the engine started with the viewer's
// application, which prepare (when not null) may extend before the run. Ends the process when the
// engine started.
#pragma once

class eApplication;

int runViewer(int argc, char** argv, void (*prepare)(eApplication& application));
