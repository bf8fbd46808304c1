/*
 * Turns console attribute values into ANSI escape sequences on standard output. The setters named
 * after a colour each pass a fixed attribute value to setConsoleColor, which builds the sequence,
 * and the stream manipulators reach the setters through one template. The terminal check and the
 * write both leave errno as they found it, so recolouring during a failure report does not disturb
 * its cause.
 */
#include "platform/console_color.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

// Console attribute bits (1 blue, 2 green, 4 red) in ANSI's colour order (red, green, blue).
int ansiColorIndex(unsigned nibble) {
    // Red and blue trade places while green stays: 4 becomes 1, 1 becomes 4, and 6 (red and green)
    // becomes 3. The intensity bit is ignored here.
    return ((nibble & 4) ? 1 : 0) | ((nibble & 2) ? 2 : 0) | ((nibble & 1) ? 4 : 0);
}

// Colours only reach a terminal; checked at each change so that redirected output
// stays plain. isatty reports "not a terminal" through errno, which the fatal report
// must not mistake for the failure it describes.
bool stdoutIsTerminal() {
    int savedErrno = errno;
    bool terminal = isatty(STDOUT_FILENO) == 1;
    errno = savedErrno;
    return terminal;
}

// Flushes at once, so that the colour change is out before text that reaches the terminal another
// way, such as through standard error.
void writeSequence(const char* sequence) {
    int savedErrno = errno;
    std::fputs(sequence, stdout);
    std::fflush(stdout);
    errno = savedErrno;
}

// With the setter as a template argument, each manipulator stays a plain function that the
// stream's operator<< accepts.
template <void (*setColor)()>
std::ostream& manipulate(std::ostream& os) {
    if (&os == &std::cout) {
        // Text still buffered in std::cout must go out first, or it would appear in the new
        // colour.
        os.flush();
        setColor();
    }
    return os;
}

} // namespace

void setConsoleColor(std::uint16_t attributes) {
    if (!stdoutIsTerminal()) {
        return;
    }
    unsigned foreground = attributes & 0xF;
    unsigned background = (attributes >> 4) & 0xF;
    // The intensity bit picks the bright range: 14 gives 90 + 3 = 93, while 6 gives 30 + 3 = 33.
    int foregroundCode = ((foreground & 8) ? 90 : 30) + ansiColorIndex(foreground);
    // Background 0 selects the terminal's own default background (49), not black (40). Attributes
    // 0x1F give 97 and 44.
    int backgroundCode = background == 0 ? 49 : ((background & 8) ? 100 : 40) + ansiColorIndex(background);
    char sequence[32];
    std::snprintf(sequence, sizeof sequence, "\x1b[%i;%im", foregroundCode, backgroundCode);
    writeSequence(sequence);
}

void setConsoleColorDefault() {
    if (stdoutIsTerminal()) {
        writeSequence("\x1b[0m");
    }
}

void setConsoleColorWhite() {
    setConsoleColor(15);
}
void setConsoleColorDarkRed() {
    setConsoleColor(4);
}
void setConsoleColorDarkGreen() {
    setConsoleColor(2);
}
void setConsoleColorDarkBlue() {
    setConsoleColor(1);
}
void setConsoleColorDarkCyan() {
    setConsoleColor(3);
}
void setConsoleColorDarkMagenta() {
    setConsoleColor(5);
}
void setConsoleColorDarkYellow() {
    setConsoleColor(6);
}
void setConsoleColorRed() {
    setConsoleColor(12);
}
void setConsoleColorGreen() {
    setConsoleColor(10);
}
void setConsoleColorBlue() {
    setConsoleColor(9);
}
void setConsoleColorCyan() {
    setConsoleColor(11);
}
void setConsoleColorMagenta() {
    setConsoleColor(13);
}
void setConsoleColorYellow() {
    setConsoleColor(14);
}

std::ostream& colorDefault(std::ostream& os) {
    return manipulate<setConsoleColorDefault>(os);
}
std::ostream& colorWhite(std::ostream& os) {
    return manipulate<setConsoleColorWhite>(os);
}
std::ostream& colorDarkRed(std::ostream& os) {
    return manipulate<setConsoleColorDarkRed>(os);
}
std::ostream& colorDarkGreen(std::ostream& os) {
    return manipulate<setConsoleColorDarkGreen>(os);
}
std::ostream& colorDarkBlue(std::ostream& os) {
    return manipulate<setConsoleColorDarkBlue>(os);
}
std::ostream& colorDarkCyan(std::ostream& os) {
    return manipulate<setConsoleColorDarkCyan>(os);
}
std::ostream& colorDarkMagenta(std::ostream& os) {
    return manipulate<setConsoleColorDarkMagenta>(os);
}
std::ostream& colorDarkYellow(std::ostream& os) {
    return manipulate<setConsoleColorDarkYellow>(os);
}
std::ostream& colorRed(std::ostream& os) {
    return manipulate<setConsoleColorRed>(os);
}
std::ostream& colorGreen(std::ostream& os) {
    return manipulate<setConsoleColorGreen>(os);
}
std::ostream& colorBlue(std::ostream& os) {
    return manipulate<setConsoleColorBlue>(os);
}
std::ostream& colorCyan(std::ostream& os) {
    return manipulate<setConsoleColorCyan>(os);
}
std::ostream& colorMagenta(std::ostream& os) {
    return manipulate<setConsoleColorMagenta>(os);
}
std::ostream& colorYellow(std::ostream& os) {
    return manipulate<setConsoleColorYellow>(os);
}

// The reset comes before the line feed, so the next line already starts in the default colours.
std::ostream& colorEndl(std::ostream& os) {
    colorDefault(os);
    os << '\n';
    os.flush();
    return os;
}
