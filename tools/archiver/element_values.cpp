/*
 * Reads numbers from element attributes for the archiver's node makers. parseNumbers does the
 * parsing, and the readers above it check the count and report a bad text with the file, element
 * and attribute. An absent attribute gives false and leaves the output untouched, so callers set
 * their default first and often ignore the result. A malformed one throws before anything is
 * written to the output.
 */
#include "tools/archiver/element_values.h"

#include "lang/math/quat.h"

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
        // The count is tested before the value is stored, so the buffer cannot overflow: with max
        // 5 a sixth number gives -1.
        if (end == p || count == max)
            return -1;
        out[count++] = value;
        p = end;
        // Numbers must be parted by a comma, with or without blanks: "1 , 2" reads as two numbers,
        // while "1 2" is refused.
        while (*p == ' ')
            ++p;
        if (*p == ',')
            ++p;
        else if (*p)
            return -1;
    }
    // An empty text gives 0, which the readers below refuse because they ask for at least one
    // number.
    return count;
}

[[noreturn]] void badValue(const std::string& subject, const char* attribute, const eString& text,
                           const std::string& file) {
    throw std::runtime_error(file + ": " + subject + ": bad " + attribute + " '" + text.c_str() + "'");
}

} // namespace

std::string elementSubject(const eXmlNode* element) {
    return std::string("element '") + element->name.c_str() + "'";
}

bool readNumbers(const eXmlNode* element, const char* attribute, int count, float* out,
                 const std::string& file, const std::string& subject) {
    eString text;
    if (!element->getAttribute(attribute, text))
        return false;
    // Values go through this buffer so that out changes only when the count is right. It also sets
    // the limit: a count above 5 could not be met by any text.
    float values[5];
    if (parseNumbers(text.c_str(), values, 5) != count)
        badValue(subject, attribute, text, file);
    for (int i = 0; i < count; ++i)
        out[i] = values[i];
    return true;
}

bool readNumbers(const eXmlNode* element, const char* attribute, int count, float* out,
                 const std::string& file) {
    return readNumbers(element, attribute, count, out, file, elementSubject(element));
}

bool readColor(const eXmlNode* element, const char* attribute, ePoint4& out, const std::string& file) {
    eString text;
    if (!element->getAttribute(attribute, text))
        return false;
    // One slot more than a colour needs, so that five numbers are counted and then refused by the
    // test on the count.
    float values[5];
    int count = parseNumbers(text.c_str(), values, 5);
    if (count != 3 && count != 4)
        badValue(elementSubject(element), attribute, text, file);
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

eParallelogram readParallelogram(const eXmlNode* element, const std::string& file) {
    eParallelogram patch;
    readPoint(element, "corner", patch.corner, file);
    readPoint(element, "edge1", patch.edge1, file);
    readPoint(element, "edge2", patch.edge2, file);
    return patch;
}

eSRP readPlacement(const eXmlNode* element, const std::string& file) {
    eSRP srp = eSRP::identity();
    readPoint(element, "position", srp.position, file);
    float scale = 1.0f;
    // The negated test below refuses 0, negative scales and a value that is not a number.
    if (readNumbers(element, "scale", 1, &scale, file)) {
        if (!(scale > 0.0f))
            throw std::runtime_error(file + ": " + elementSubject(element) + ": the scale must be above 0");
        srp.scale = scale;
    }
    float degrees = 0.0f;
    // The axis matters only with an angle, so it is not read without one.
    if (!readNumbers(element, "rotate", 1, &degrees, file))
        return srp;
    ePoint3 axis(0.0f, 0.0f, 1.0f);
    readPoint(element, "axis", axis, file);
    if (!axis.normalizeChecked())
        throw std::runtime_error(file + ": " + elementSubject(element) + ": the axis has no length");
    // The angle is converted to radians: 90 degrees become about 1.5708. The axis has been brought
    // to length 1 just above.
    srp.rotation = eQuat::fromAxisAngle(axis, degrees * 3.14159265f / 180.0f);
    return srp;
}
