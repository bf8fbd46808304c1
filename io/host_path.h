// Data names as the host file system knows them. Names arrive with '\' separators and in
// any letter case, and some name Windows drives ("c:/..."). hostPath maps '\' to '/', sends
// a drive prefix into the per-user folder (the drive letter is dropped: "c:/tmp/x" names
// "<per-user folder>/tmp/x") and matches every existing component without regard to case.
// Directory listings are cached and checked against the directory's change time, so a
// lookup costs one status call per component. Main thread only.
#pragma once

#include <string>

// The host path for a data name. Components that exist are spelled as on disk (an exact
// match wins over others that differ in case only); from the first missing component on the
// name is kept as given, so a file written under it is created with that spelling.
std::string hostPath(const char* name);

// Drops the cached listings (after the layer created or removed entries itself).
void forgetDirectoryListings();
