/*
 * Walks an effect file's XML once and appends what it finds to an eFxContainer, from which
 * eFxEffect::create builds the layout. A stack of open element names gives an element's parent,
 * and the two together decide what is added. Children go to the structure, technique or pass
 * appended last, so document order matters. The first fault stops the reading with a message and
 * leaves the container partly filled.
 */
#include "engine/render/effects/fx_container.h"

#include "engine/render/device/gfx_types.h"
#include "xml/xml_reader.h"

#include <cstdlib>
#include <iterator>

using namespace gfx;

namespace {

struct RenderStateName {
    const char* name;
    int state;
};

// The render states a pass may set, by the names the container writes.
constexpr RenderStateName PASS_STATES[] = {
    {"ZENABLE", RS_ZENABLE},
    {"FILLMODE", RS_FILLMODE},
    {"ZWRITEENABLE", RS_ZWRITEENABLE},
    {"ALPHATESTENABLE", RS_ALPHATESTENABLE},
    {"SRCBLEND", RS_SRCBLEND},
    {"DESTBLEND", RS_DESTBLEND},
    {"CULLMODE", RS_CULLMODE},
    {"ZFUNC", RS_ZFUNC},
    {"ALPHAREF", RS_ALPHAREF},
    {"ALPHAFUNC", RS_ALPHAFUNC},
    {"ALPHABLENDENABLE", RS_ALPHABLENDENABLE},
    {"FOGENABLE", RS_FOGENABLE},
    {"COLORWRITEENABLE", RS_COLORWRITEENABLE},
    {"STENCILENABLE", RS_STENCILENABLE},
};

// A missing attribute gives 0, which no written count can, so an absent count and a count of 1
// stay distinct.
bool parseCount(const char* text, int* out) {
    if (!text) {
        *out = 0;
        return true;
    }
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // The whole text must be a number: "12" gives 12, while "", "12x" and "0" are refused. strtol
    // clamps an overflowing number to the limits of long, which fails the range check.
    if (end == text || *end != '\0' || value < 1 || value > 4096)
        return false;
    *out = int(value);
    return true;
}

// Each element's attributes into the container; the text of <code> and <shader> elements is
// collected while they are open.
class ContainerReader {
public:
    ContainerReader(eFxContainer& container, const char* name, const void* data, int size)
        : _container(container), _reader(name, data, size), _name(name) {}

    bool read(std::string* error) {
        std::vector<std::string> open;
        // Points at the container string being filled, null outside code and shader elements.
        // Strings in a std::map stay put when others are added, so the pointer holds until the
        // element ends.
        std::string* text = nullptr;
        while (_reader.read()) {
            int type = _reader.getNodeType();
            if (type == eXmlReader::ELEMENT) {
                std::string element = _reader.getNodeName();
                // Taken before the element is pushed, so the top of the stack is its parent; an
                // empty name marks the root.
                std::string parent = open.empty() ? "" : open.back();
                if (!element_(element, parent, &text, error))
                    return false;
                // An element closed in its own tag is not pushed, as no end tag would pop it; the
                // text target element_ may just have set is dropped at once.
                if (!_reader.isEmptyElement())
                    open.push_back(element);
                else if (element == "code" || element == "shader")
                    text = nullptr;
            } else if (type == eXmlReader::ELEMENT_END) {
                if (open.empty())
                    return fail(error, "an end tag without its start");
                if (open.back() == "code" || open.back() == "shader")
                    text = nullptr;
                open.pop_back();
            } else if ((type == eXmlReader::TEXT || type == eXmlReader::CDATA) && text) {
                *text += _reader.getNodeData();
            }
        }
        if (!_sawEffect)
            return fail(error, "no <effect> element");
        if (!open.empty())
            return fail(error, "the element <" + open.back() + "> is not closed");
        return true;
    }

private:
    const char* attribute(const char* name) { return _reader.getAttributeValue(name); }

    bool fail(std::string* error, const std::string& what) {
        *error = std::string(_name) + ": " + what;
        return false;
    }

    // An attribute that is present but empty counts as missing; *out is then left alone.
    bool need(const char* name, const std::string& element, std::string* out, std::string* error) {
        const char* value = attribute(name);
        if (!value || !*value)
            return fail(error, "<" + element + "> without a " + name + " attribute");
        *out = value;
        return true;
    }

    // An element and parent pair not handled here is a fault, which also keeps elements out of
    // code and shader text.
    bool element_(const std::string& element, const std::string& parent, std::string** text,
                  std::string* error) {
        if (element == "effect") {
            if (!parent.empty() || _sawEffect)
                return fail(error, "<effect> must be the only root element");
            _sawEffect = true;
            return true;
        }
        if (parent.empty())
            return fail(error, "the root element is <" + element + ">, not <effect>");
        if (element == "struct" && parent == "effect") {
            eFxContainer::Struct def;
            if (!need("name", element, &def.name, error))
                return false;
            _container.structs.push_back(def);
            return true;
        }
        if (element == "member" && parent == "struct") {
            eFxContainer::Member def;
            if (!need("name", element, &def.name, error) || !need("type", element, &def.type, error))
                return false;
            if (!parseCount(attribute("count"), &def.count))
                return fail(error, "member '" + def.name + "' has a bad count");
            // The parent check guarantees a last structure: its start tag was accepted and
            // appended it.
            _container.structs.back().members.push_back(def);
            return true;
        }
        if (element == "parameter" && parent == "effect") {
            eFxContainer::Parameter def;
            if (!need("name", element, &def.name, error) || !need("type", element, &def.type, error))
                return false;
            if (!parseCount(attribute("count"), &def.count))
                return fail(error, "parameter '" + def.name + "' has a bad count");
            // Without the attribute the stage stays -1. Text that is no number becomes 0 through
            // atoi and falls below the first allowed unit, 5.
            if (const char* stage = attribute("stage")) {
                def.stage = std::atoi(stage);
                if (def.stage < eFxContainer::FIRST_TEXTURE_UNIT || def.stage >= MAX_STAGES)
                    return fail(error, "texture '" + def.name + "' has a stage outside 5-7");
            }
            if (const char* value = attribute("value"))
                def.value = value;
            _container.parameters.push_back(def);
            return true;
        }
        if (element == "code" && parent == "effect") {
            *text = &_container.code;
            return true;
        }
        if (element == "shader" && parent == "effect") {
            std::string name;
            if (!need("name", element, &name, error))
                return false;
            // Checked before the lookup below, which would return the existing string and append
            // the second source to the first. That lookup creates the entry at once, so an empty
            // shader counts as defined too.
            if (_container.shaders.count(name))
                return fail(error, "shader '" + name + "' is defined twice");
            *text = &_container.shaders[name];
            return true;
        }
        if (element == "technique" && parent == "effect") {
            eFxContainer::Technique def;
            if (!need("name", element, &def.name, error))
                return false;
            _container.techniques.push_back(def);
            return true;
        }
        if (element == "pass" && parent == "technique") {
            eFxContainer::Pass def;
            if (!need("name", element, &def.name, error) || !need("vertex", element, &def.vertex, error) ||
                !need("fragment", element, &def.fragment, error))
                return false;
            if (const char* defines = attribute("defines"))
                def.defines = defines;
            _container.techniques.back().passes.push_back(def);
            return true;
        }
        if (element == "state" && parent == "pass") {
            std::string name;
            std::string value;
            if (!need("name", element, &name, error) || !need("value", element, &value, error))
                return false;
            for (const RenderStateName& state : PASS_STATES) {
                if (name == state.name) {
                    // Base 0 accepts decimal, hexadecimal and octal: "16" and "0x10" both give 16,
                    // "010" gives 8. A state written twice is kept twice, and the later one wins
                    // when the pass applies them in order.
                    _container.techniques.back().passes.back().states.emplace_back(
                        state.state, std::uint32_t(std::strtoul(value.c_str(), nullptr, 0)));
                    return true;
                }
            }
            return fail(error, "unknown render state '" + name + "'");
        }
        return fail(error, "unexpected <" + element + "> inside <" + parent + ">");
    }

    eFxContainer& _container;
    eXmlReader _reader;
    // Borrowed, like the container reference: both must outlive the reader.
    const char* _name;
    bool _sawEffect = false;
};

} // namespace

// Nothing is cleared first: a second read would add to the first and refuse shader names already
// present. Use a new container per file, as eFxEffect::create does.
bool eFxContainer::read(const char* name, const void* data, int size, std::string* error) {
    ContainerReader reader(*this, name, data, size);
    return reader.read(error);
}
