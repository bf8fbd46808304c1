// Attribute values of the archiver's scene elements: comma-separated numbers, read whole or
// refused with an error naming the file, the element and the attribute.
#pragma once

#include "lang/math/point.h"
#include "lang/math/srp.h"
#include "xml/xml_document.h"

#include <string>

// The element as errors name it: "element 'quad'".
std::string elementSubject(const eXmlNode* element);
// Exactly count numbers (up to 5) into out; false when the attribute is absent. Errors name the
// element as subject does.
bool readNumbers(const eXmlNode* element, const char* attribute, int count, float* out,
                 const std::string& file, const std::string& subject);
bool readNumbers(const eXmlNode* element, const char* attribute, int count, float* out,
                 const std::string& file);
// A colour of three numbers, or four with alpha; alpha 1 when left out.
bool readColor(const eXmlNode* element, const char* attribute, ePoint4& out, const std::string& file);
bool readPoint(const eXmlNode* element, const char* attribute, ePoint3& out, const std::string& file);
// A flat patch: "corner" (origin where absent), "edge1" and "edge2" (the unit x and y where absent).
struct eParallelogram {
    ePoint3 corner{0.0f, 0.0f, 0.0f};
    ePoint3 edge1{1.0f, 0.0f, 0.0f};
    ePoint3 edge2{0.0f, 1.0f, 0.0f};
};
eParallelogram readParallelogram(const eXmlNode* element, const std::string& file);
// "position" (x,y,z) and "rotate" (degrees about "axis", z when absent) as a placement; identity
// where absent.
eSRP readPlacement(const eXmlNode* element, const std::string& file);
