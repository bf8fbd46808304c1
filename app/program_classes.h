// The program's classes: every library's class bindings, then the class table registered. The
// program, its test host, the tools that read or write its archives (archiver, viewer, script
// harness) and the tests that read the program's media all register through this one function,
// so that none of them misses a library. Main thread, before anything looks a class up.
#pragma once

// Binds every library's classes and registers the class table; once per process.
void registerProgramClasses();
