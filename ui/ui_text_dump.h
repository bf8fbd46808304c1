// The screen-text test aid: with QUILL_UITEXT naming a file, the run's end writes one UTF-8 line per
// text area of every screen registered with theUIDrawer, "<screen class>/<node path>=<text>". A
// node path joins, from the asset's root nodes down, each node's name or, for an unnamed node, its
// index among its siblings, with "/"; a line break in a text is written as "\n". Nothing is
// opened or written without the variable. Main thread only.
#pragma once

#include <cstdio>
#include <string>

class eUIRoot;

// The lines of one screen, each ending in a line break.
std::string screenTextLines(const eUIRoot& screen);
// Every registered screen's lines, in the drawer's order.
void writeScreenTexts(std::FILE* out);
// Writes the file QUILL_UITEXT names (nothing without it); false when it cannot be written.
bool writeScreenTextFile();
// Has the application's run end write the file.
void installScreenTextDump();
