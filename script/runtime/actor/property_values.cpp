/*
 * Turns a property's stored word into a typed value for one actor and writes that value into a
 * gadget or a text line. Each typed reader first asks whether the property is field-backed: if so
 * it reads the actor's field word, otherwise it decodes the stored word itself. apply and dumpText
 * pick the reader by kind, so the kind must match what the gadget keeps at the delivery offset.
 */
#include "engine/scene/core/node.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/property.h"
#include "script/runtime/code/string_pool.h"
#include "script/runtime/code/value_words.h"

#include <cstring>

// A property on a running actor (property.h): its values, field-backed ones read from the
// actor's fields, the gadget it is bound to, its delivery to that gadget and its dump line.

namespace {

// The field word a field-backed property reads, null without one.
const ScriptWord* fieldWord(const Actor* actor, std::uint32_t offset) {
    if (!actor || int(offset) >= actor->fieldWordCount())
        return nullptr;
    return actor->fieldWords() + offset;
}

} // namespace

bool Property::boolValue(const Actor* actor) const {
    if (isFieldBacked()) {
        const ScriptWord* word = fieldWord(actor, _value);
        // A field counts as true when its word is not zero, while a stored bool looks at its low
        // byte alone: a stored 0x100 is false.
        return word && *word != 0;
    }
    return (_value & 0xFF) != 0;
}

float Property::floatValue(const Actor* actor) const {
    if (isFieldBacked()) {
        const ScriptWord* word = fieldWord(actor, _value);
        return word ? wordFloat(*word) : 0.0f;
    }
    return std::bit_cast<float>(_value);
}

std::int32_t Property::intValue(const Actor* actor) const {
    if (isFieldBacked()) {
        const ScriptWord* word = fieldWord(actor, _value);
        return word ? wordInt(*word) : 0;
    }
    return std::int32_t(_value);
}

eString Property::textValue(const Actor* actor) const {
    if (isFieldBacked()) {
        const ScriptWord* word = fieldWord(actor, _value);
        // A field word holds the text itself; a stored value is an index into the string pool.
        return word ? eString::shareBlock(wordText(*word)) : eString();
    }
    return StringPool::at(int(_value));
}

Gadget* Property::gadgetValue(const Actor* actor) const {
    std::int32_t index = intValue(actor);
    if (isFieldBacked()) {
        const ScriptWord* word = fieldWord(actor, _value);
        // The field holds the object, not a table index, so the index read above serves only the
        // stored case below.
        return word ? static_cast<Gadget*>(wordObject(*word)) : nullptr;
    }
    return index < 0 || !actor ? nullptr : actor->gadget(index);
}

eNode* Property::nodeValue(const Actor* actor) const {
    if (isFieldBacked()) {
        const ScriptWord* word = fieldWord(actor, _value);
        return word ? static_cast<eNode*>(wordObject(*word)) : nullptr;
    }
    std::int32_t index = intValue(actor);
    eRefCounter* node = index < 0 || !actor ? nullptr : actor->nodeRef(index);
    // The table hands out plain eRefCounter pointers, so the type is checked before the cast; an
    // entry of another class gives null.
    return node && node->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(node) : nullptr;
}

Gadget* Property::boundGadget(const Actor* actor) const {
    // The state-level index 0xFFF is a marker and must not be looked up in the gadget table.
    return isStateLevel() || !actor ? nullptr : actor->gadget(gadgetIndex());
}

void Property::apply(Actor* actor) {
    if (isStateLevel() || _delivery == DELIVER_NOT)
        return;
    Gadget* gadget = boundGadget(actor);
    if (!gadget)
        return;
    if (_delivery == DELIVER_BY_MESSAGE) {
        // The message keeps the name, property and actor as bare pointers, so a receiver must not
        // use them after they are gone.
        eRef<ePropChangedMsg> msg(new ePropChangedMsg(name(), this, actor));
        send(gadget, msg);
        return;
    }
    // A delivery that was never resolved names no field.
    if (_delivery < 0)
        return;
    // The offset counts from the gadget's eObject part, hence the cast before the address is taken
    // as bytes.
    auto* bytes = reinterpret_cast<std::uint8_t*>(static_cast<eObject*>(gadget)) + _delivery;
    switch (kind()) {
    case PK_BOOL:
        *bytes = boolValue(actor) ? 1 : 0;
        break;
    case PK_FLOAT: {
        float value = floatValue(actor);
        // Copied as bytes, which asks nothing of the alignment of the target address.
        std::memcpy(bytes, &value, sizeof value);
        break;
    }
    case PK_INT:
    case PK_COLOR: {
        std::int32_t value = intValue(actor);
        std::memcpy(bytes, &value, sizeof value);
        break;
    }
    // Assigned rather than copied as bytes, so that eString's own assignment deals with the text
    // held before.
    case PK_STRING:
        *reinterpret_cast<eString*>(bytes) = textValue(actor);
        break;
    case PK_GADGET: {
        Gadget* value = gadgetValue(actor);
        // Stores the bare pointer, null included; no reference is counted for the gadget's field.
        std::memcpy(bytes, &value, sizeof value);
        break;
    }
    case PK_NODE: {
        eNode* value = nodeValue(actor);
        std::memcpy(bytes, &value, sizeof value);
        break;
    }
    case PK_NONE:
        break;
    }
}

eString Property::dumpText(const Actor* actor) const {
    Gadget* gadget = boundGadget(actor);
    // Without a bound gadget both names are empty: a state-level string "mesh" with value a and
    // delivery -1 reads "[][ao: -1].mesh = 'a'".
    eString text = eString::format("[%s]%s[ao: %i].%s = ", gadget ? gadget->getTypeInfo()->name() : "",
                                   gadget ? gadget->name().c_str() : "", _delivery, name());
    switch (kind()) {
    case PK_BOOL:
        return text + eString(boolValue(actor) ? 1 : 0);
    case PK_INT:
    case PK_COLOR:
        return text + eString(int(intValue(actor)));
    case PK_FLOAT:
        return text + eString::format("%6.2f", double(floatValue(actor)));
    case PK_STRING:
        return text + "'" + textValue(actor) + "'";
    case PK_GADGET: {
        Gadget* value = gadgetValue(actor);
        return text + (value ? value->name() : eString("<null>"));
    }
    // Nodes and kind none end the line after the equals sign.
    default:
        return text;
    }
}
