/*
 * Writes script values to standard output in two ways that share the log switch but not the line
 * state. The value printers pass through begin(), which colours the first value of a line, and
 * printNewline closes that line. The whole-line printers go through line() and leave the flag
 * alone. Objects are dumped by dumpScriptObject, which recurses through arrays and actor fields
 * and gives plain values to value().
 */
#include "script/runtime/interpreter/script_print.h"

#include "engine/scene/core/scene.h"
#include "lang/math/rotation.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/script_objects.h"

#include <cmath>
#include <iostream>

namespace ScriptPrint {

namespace {

// Starts out true so that the very first value sets the colour. It is a plain variable without a
// lock, shared by all value printers.
bool atLineStart = true;

// Starts a value: false when nothing is to be printed.
bool begin() {
    // With the log off the flag stays as it is, so a value that was not printed does not count as
    // the start of a line.
    if (!runtimeLink().isLogOn())
        return false;
    // The colour is sent once per line and later values run on in it: printInt(1), printInt(2) and
    // printNewline give one cyan line reading 12.
    if (atLineStart) {
        std::cout << colorCyan;
        atLineStart = false;
    }
    return true;
}

void point3(std::ostream& stream, float x, float y, float z) {
    stream << "(" << x << ", " << y << ", " << z << ")";
}

void quat(std::ostream& stream, const eQuat& q) {
    eRotation rotation = eRotation::fromQuat(q);
    stream << "(";
    point3(stream, rotation.axis.x, rotation.axis.y, rotation.axis.z);
    // The factor is 360 / 65536, so a full turn is 65536 units and an angle of 16384 prints as 90.
    stream << ", " << float(double(rotation.angle) * 0.0054931640625) << ")";
}

void line(const char* text) {
    // Asks the switch itself instead of calling begin(), which would send cyan and clear
    // atLineStart.
    if (!runtimeLink().isLogOn())
        return;
    std::cout << colorGreen << "** " << text << colorEndl;
}

// One element or field value by its type code, starting at words.
void value(std::ostream& stream, const ScriptWord* words, int code) {
    switch (code) {
    case ST_BOOL:
        stream << (words[0] ? "true" : "false");
        break;
    case ST_BYTE:
    case ST_SHORT:
    case ST_INT:
        stream << wordInt(words[0]);
        break;
    case ST_FLOAT:
        stream << wordFloat(words[0]);
        break;
    case ST_STR:
        // A zero word is a null string and prints as "", just like an empty one.
        stream << "\"" << (words[0] ? wordText(words[0])->text() : "") << "\"";
        break;
    case ST_WSTR:
        stream << "\"" << (words[0] ? eWString::shareBlock(wordWideText(words[0])).toNarrow() : eString())
               << "\"";
        break;
    case ST_VEC2F:
    case ST_PT2F:
        stream << "(" << wordFloat(words[0]) << ", " << wordFloat(words[1]) << ")";
        break;
    case ST_VEC3F:
    case ST_PT3F:
        point3(stream, wordFloat(words[0]), wordFloat(words[1]), wordFloat(words[2]));
        break;
    case ST_VEC4F:
        stream << "(" << wordFloat(words[0]) << ", " << wordFloat(words[1]) << ", " << wordFloat(words[2])
               << ", " << wordFloat(words[3]) << ")";
        break;
    case ST_PLANEF:
        point3(stream, wordFloat(words[0]), wordFloat(words[1]), wordFloat(words[2]));
        stream << "  " << wordFloat(words[3]);
        break;
    case ST_LINEF:
        stream << "(" << wordFloat(words[0]) << wordFloat(words[1]) << wordFloat(words[2]) << ")";
        break;
    case ST_QUATF:
        quat(stream,
             eQuat(wordFloat(words[0]), wordFloat(words[1]), wordFloat(words[2]), wordFloat(words[3])));
        break;
    // Other codes print nothing, so an actor field of such a type shows its name and the equals
    // sign with no value.
    default:
        break;
    }
}

} // namespace

bool lineStart() noexcept {
    return atLineStart;
}

void setLineStart(bool start) noexcept {
    atLineStart = start;
}

void printInt(int v) {
    // The flush brings the value out at once, although its line may stay open until printNewline.
    if (begin())
        std::cout << v << std::flush;
}

void printText(const eString& text) {
    if (begin())
        std::cout << text << std::flush;
}

void printWideText(const eWString& text) {
    if (begin())
        std::cout << text.toNarrow() << std::flush;
}

void printFloat(float v) {
    if (begin())
        std::cout << v << std::flush;
}

void printBool(bool v) {
    if (begin())
        std::cout << (v ? "true" : "false") << std::flush;
}

void printPoint2(const ePoint2& v) {
    if (begin())
        std::cout << "(" << v.x << ", " << v.y << ")" << std::flush;
}

void printPoint3(const ePoint3& v) {
    if (begin()) {
        point3(std::cout, v.x, v.y, v.z);
        std::cout << std::flush;
    }
}

void printPoint4(const ePoint4& v) {
    if (begin())
        std::cout << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")" << std::flush;
}

void printPlane(const ePlane& v) {
    if (begin()) {
        point3(std::cout, v.normal.x, v.normal.y, v.normal.z);
        std::cout << "  " << v.d << std::flush;
    }
}

void printLine(const float (&v)[3]) {
    if (begin())
        std::cout << "(" << v[0] << v[1] << v[2] << ")" << std::flush;
}

void printQuat(const eQuat& v) {
    if (begin()) {
        quat(std::cout, v);
        std::cout << std::flush;
    }
}

void printObject(eRefCounter* object) {
    if (begin()) {
        eArray<eRefCounter*> path;
        dumpScriptObject(std::cout, object, 0, path);
        std::cout << std::flush;
    }
    // Stands outside the if because the reference is owed back even when nothing was printed;
    // otherwise a muted print would leak it.
    scriptRelease(object);
}

void printNewline() {
    // On an empty line begin() still sends cyan and clears the flag, so the flag has to be set
    // after this call.
    if (!begin())
        return;
    std::cout << colorEndl;
    atLineStart = true;
}

void printFloatLine(float v) {
    line(eString::format("%g", double(v)).c_str());
}

void printIntLine(int v) {
    line(eString(v).c_str());
}

void printBoolLine(bool v) {
    line(v ? "true" : "false");
}

void printTextLine(const eString& text) {
    line(text.c_str());
}

void printWideTextLine(const eWString& text) {
    line(text.toNarrow().c_str());
}

// The path holds the objects from the root down to this one, and a root call passes it empty. An
// object that contains itself is therefore stopped, while one held twice by the same array is
// dumped twice. Both early returns come before the push, so they have nothing to remove.
void dumpScriptObject(std::ostream& stream, eRefCounter* object, int indent, eArray<eRefCounter*>& path) {
    if (!object) {
        stream << "<null>";
        return;
    }
    if (path.find(object) >= 0) {
        stream << "<skipping already dumped object>";
        return;
    }
    path.push(object);
    eString pad(' ', indent);
    if (object->isKindOf(&TObject::typeInfo)) {
        auto* typed = static_cast<TObject*>(object);
        const RuntimeType* element = typed->type() ? typed->type()->elementType : nullptr;
        TArray* array = ScriptArray::asArray(object);
        // Relies on the order of the type codes: those above ST_QUATF are taken as objects, one
        // word each, and dumped recursively. A new plain value type placed after it would be
        // misread as an object.
        if (array && element && element->code > int(ST_QUATF)) {
            stream << "{" << std::endl;
            for (int i = 0; i < array->count(); ++i) {
                stream << pad << "    #" << i << ": ";
                dumpScriptObject(stream, wordObject(array->items()[i]), indent + 4, path);
                stream << std::endl;
            }
            stream << pad << "}";
        } else if (array) {
            // Elements lie one after another, width words each: with a width of 3, element 2
            // starts at word 6.
            int width = element ? typeWidth(element) : 1;
            stream << "{";
            for (int i = 0; i < array->count(); ++i) {
                if (i > 0)
                    stream << ", ";
                if (element && width > 0)
                    value(stream, array->items() + std::size_t(i) * std::size_t(width), element->code);
            }
            stream << "}";
        } else {
            stream << colorRed << " unsupported type: "
                   << (typed->type() ? typed->type()->description : eString("<none>")) << std::endl;
        }
    } else if (object->isKindOf(&Actor::typeInfo)) {
        auto* actor = static_cast<Actor*>(object);
        Script* script = actor->script();
        if (actor->getParent())
            stream << actor->describe() << ", script: ";
        stream << (script ? script->name() : eString()) << "{" << std::endl;
        for (int i = 0; script && i < script->fieldCount(); ++i) {
            const FieldRecord& field = script->field(i);
            stream << pad << "    " << field.name() << " = ";
            // A field whose offset lies beyond the actor's words gets a null pointer and prints
            // without a value, instead of reading past the storage.
            const ScriptWord* words =
                field.offset < actor->fieldWordCount() ? actor->fieldWords() + field.offset : nullptr;
            // A field without a type counts as ST_VOID, for which value() prints nothing.
            int code = field.type ? field.type->code : int(ST_VOID);
            if (words && (code == ST_REF || code == ST_ARRAY))
                dumpScriptObject(stream, wordObject(words[0]), indent + 4, path);
            else if (words)
                value(stream, words, code);
            stream << std::endl;
        }
        stream << pad << "}";
    } else {
        stream << object->describe();
    }
    // Nested calls have removed their own entries by now, so the last one is this object.
    path.removeAt(path.count() - 1);
    stream << std::flush;
}

} // namespace ScriptPrint

eString formatSceneTime() {
    eScene* scene = eScene::current();
    // The remainder keeps the number short: 1234.5 gives ": 234.5" and 5 gives ": 005.0". Without
    // a scene the result is ": -01.0", since the zero padding counts the sign.
    float time = scene ? std::fmod(scene->time, 1000.0f) : -1.0f;
    return eString::format(": %05.1f", double(time));
}
