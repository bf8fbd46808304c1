#include "tools/archiver/element_values.h"

#include <cstdlib>
#include <stdexcept>

namespace {

// Up to max numbers; the count read, -1 for anything but numbers and commas.
int parseNumbers(const char* text, float* out, int max) {
    int count = 0;
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        float value = std::strtof(p, &end);
        if (end == p || count == max)
            return -1;
        out[count++] = value;
        p = end;
        while (*p == ' ')
            ++p;
        if (*p == ',')
            ++p;
        else if (*p)
            return -1;
    }
    return count;
}

[[noreturn]] void badValue(const eXmlNode* element, const char* attribute, const eString& text,
                           const std::string& file) {
    throw std::runtime_error(file + ": element '" + element->name.c_str() + "': bad " + attribute + " '" +
                             text.c_str() + "'");
}

} // namespace

bool readNumbers(const eXmlNode* element, const char* attribute, int count, float* out,
                 const std::string& file) {
    eString text;
    if (!element->getAttribute(attribute, text))
        return false;
    float values[5];
    if (parseNumbers(text.c_str(), values, 5) != count)
        badValue(element, attribute, text, file);
    for (int i = 0; i < count; ++i)
        out[i] = values[i];
    return true;
}

bool readColor(const eXmlNode* element, const char* attribute, ePoint4& out, const std::string& file) {
    eString text;
    if (!element->getAttribute(attribute, text))
        return false;
    float values[5];
    int count = parseNumbers(text.c_str(), values, 5);
    if (count != 3 && count != 4)
        badValue(element, attribute, text, file);
    out = ePoint4(values[0], values[1], values[2], count == 4 ? values[3] : 1.0f);
    return true;
}

bool readPoint(const eXmlNode* element, const char* attribute, ePoint3& out, const std::string& file) {
    float values[3];
    if (!readNumbers(element, attribute, 3, values, file))
        return false;
    out = ePoint3(values[0], values[1], values[2]);
    return true;
}
