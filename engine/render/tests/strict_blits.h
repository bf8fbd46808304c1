// Checks each framebuffer blit against the rules of strict OpenGL 3.3, since a lenient driver
// copies what a strict one refuses: while a StrictBlits lives, a hook on libepoxy's blit notes
// every blit such a driver would refuse, before passing it on. One at a time; the renderer's
// context must be current.
#pragma once

#include <string>
#include <vector>

class StrictBlits {
public:
    StrictBlits();
    ~StrictBlits();
    StrictBlits(const StrictBlits&) = delete;
    StrictBlits& operator=(const StrictBlits&) = delete;

    // What was refused since the last call, each as "a blit ..." with why.
    std::vector<std::string> takeRefused();
};
