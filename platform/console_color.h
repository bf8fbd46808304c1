// Console text colours, as functions taking the console's 16-colour attribute
// values (1 blue, 2 green, 4 red, 8 intensity; the same in the high nibble for the
// background) and as manipulators for std::cout. The colours become ANSI escape
// sequences on standard output, and only while standard output is a terminal;
// redirected output stays plain text. Main thread only.
#pragma once

#include <cstdint>
#include <ostream>

void setConsoleColor(std::uint16_t attributes);
void setConsoleColorDefault();
void setConsoleColorWhite();
void setConsoleColorDarkRed();
void setConsoleColorDarkGreen();
void setConsoleColorDarkBlue();
void setConsoleColorDarkCyan();
void setConsoleColorDarkMagenta();
void setConsoleColorDarkYellow();
void setConsoleColorRed();
void setConsoleColorGreen();
void setConsoleColorBlue();
void setConsoleColorCyan();
void setConsoleColorMagenta();
void setConsoleColorYellow();

// Each manipulator flushes and recolours only when applied to std::cout; any other
// stream passes through untouched.
std::ostream& colorDefault(std::ostream& os);
std::ostream& colorWhite(std::ostream& os);
std::ostream& colorDarkRed(std::ostream& os);
std::ostream& colorDarkGreen(std::ostream& os);
std::ostream& colorDarkBlue(std::ostream& os);
std::ostream& colorDarkCyan(std::ostream& os);
std::ostream& colorDarkMagenta(std::ostream& os);
std::ostream& colorDarkYellow(std::ostream& os);
std::ostream& colorRed(std::ostream& os);
std::ostream& colorGreen(std::ostream& os);
std::ostream& colorBlue(std::ostream& os);
std::ostream& colorCyan(std::ostream& os);
std::ostream& colorMagenta(std::ostream& os);
std::ostream& colorYellow(std::ostream& os);
// colorDefault, then a line feed and a flush (on any stream).
std::ostream& colorEndl(std::ostream& os);
