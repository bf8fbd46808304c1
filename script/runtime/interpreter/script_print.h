// What scripts print on the console: the print instructions (one value each, all values of
// a line in bright cyan, the line ended by print_nl), the print built-ins (a green "** " line
// each) and the object dump behind print_r. Everything is written only while the log switch
// is on. The flag lineStart is true when the next value begins a console line. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/object.h"
#include "lang/string.h"

#include <ostream>

namespace ScriptPrint {

// True when the next value begins a console line.
bool lineStart() noexcept;
void setLineStart(bool start) noexcept;

void printInt(int value);
void printText(const eString& text);
void printWideText(const eWString& text);
void printFloat(float value);
void printBool(bool value);
void printPoint2(const ePoint2& value);
void printPoint3(const ePoint3& value);
void printPoint4(const ePoint4& value);
// The first three floats as a point, two blanks, the fourth.
void printPlane(const ePlane& value);
// "(", the three floats run together, ")".
void printLine(const float (&value)[3]);
// "(", the rotation axis as a point, ", ", the angle in degrees, ")".
void printQuat(const eQuat& value);
// Dumps the object, then gives up the reference the instruction handed over (whatever the
// log switch says).
void printObject(eRefCounter* object);
void printNewline();

// The built-ins: a whole line each, "** " and the value in green.
void printFloatLine(float value);
void printIntLine(int value);
void printBoolLine(bool value);
void printTextLine(const eString& text);
void printWideTextLine(const eWString& text);

// The recursive dump of print_r: arrays element by element, actors field by field, other
// objects by their description; an object already on the path from the root is skipped.
void dumpScriptObject(std::ostream& stream, eRefCounter* object, int indent, eArray<eRefCounter*>& path);

} // namespace ScriptPrint

// ": %05.1f" of the current scene's time modulo 1000, or of -1 without a scene.
eString formatSceneTime();
