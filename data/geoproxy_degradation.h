// The geoproxy degradation file "objects/geoproxy_degradation.TXT": one "<distance> <pattern>"
// per line, or "-verbose" to report the list and each geoproxy's distance. Loading appends to the
// list (the level loader clears it once the level's proxies are loaded); a line without the two
// fields is the reader's fatal error naming the file and line. Also installs what the proxy pass
// takes from this layer (the build output name, and the actor an actor proxy names, made from its
// script by createActor). Main thread only.
#pragma once

void loadGeoproxyDegradationList();
void installProxyLoadHooks();
