/*
 * Prints a compiled script as indented text by walking its state tree depth first, with the script
 * itself as the root state. For each state dumpState writes a heading and then a section for each
 * sort of content present, and calls itself for the child states with four more spaces of indent.
 * The path of open states gives each heading its qualified name. The table of fields follows once
 * the tree is done.
 */
#include "script/compiler/script_dump.h"

#include "platform/console_color.h"
#include "script/runtime/actor/listing.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/string_pool.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

// Indexed by block kind, so the order must follow the kind numbers.
const char* const BLOCK_LABELS[BLOCK_KIND_COUNT] = {"enter",      "update",         "leave", "beginSession",
                                                    "endSession", "restartSession", "inline"};

class ScriptDumper {
public:
    ScriptDumper(const Script* script, std::ostream& stream) : _script(script), _stream(stream) {}

    // n is the indent in spaces. The state is pushed on _path at the start and popped at the end,
    // so an early return would leave a stale name in the headings of the states that follow.
    void dumpState(const State* s, int n) {
        _path.push_back(s);
        std::string o(std::size_t(n), ' ');
        std::string i(std::size_t(n + 4), ' ');
        std::ostream& out = _stream;
        out << o;
        if (s->flags() & MOD_DEFAULT)
            out << "default ";
        if (s->flags() & MOD_TERMINAL)
            out << "terminal ";
        // The root is the script itself, which is a state too, so comparing pointers tells the
        // actor from its states.
        out << colorGreen << (s == _script ? "actor" : "state") << colorDefault << ' ' << colorWhite
            << s->name() << colorDefault << " level=" << int(s->level()) << ", index=" << s->stateIndex();
        if (!s->animName().isEmpty())
            out << "( \"" << s->animName() << "\" / " << s->animParam() << " )";
        out << " // -- ";
        // Names from the root down to this state, for example main::idle::wait.
        for (std::size_t k = 0; k < _path.size(); ++k)
            out << (k ? "::" : "") << _path[k]->name();
        if (s->subStateCount())
            out << ", " << s->subStateCount() << " child(ren)";
        line();
        // No line break yet: a state with no sections closes as {} on the same line.
        out << o << "{";
        bool written = false;
        // A section opens with a line break: the first closes the "{" line, later ones leave an
        // empty line.
        auto section = [&] {
            line();
            written = true;
        };

        // The totals take in the whole chain of base states, while the numbering below starts at 1
        // again for each: 2 own and 3 inherited gadgets give a heading of 5, then #1 to #2 and #1
        // to #3.
        int gadgets = 0, nodes = 0;
        for (const State* b = s; b; b = b->baseState()) {
            gadgets += b->gadgetDeclCount();
            nodes += b->nodeRefCount();
        }
        if (gadgets > 0) {
            section();
            out << i << "/* " << gadgets << " gadget(s) */";
            line();
            for (const State* b = s; b; b = b->baseState()) {
                if (b != s) {
                    out << i << "// -- inherited from " << b->name();
                    line();
                }
                for (int k = 0; k < b->gadgetDeclCount(); ++k) {
                    const GadgetDecl& decl = b->gadgetDecl(k);
                    out << i << "#" << k + 1 << ": [" << (decl.gadgetClass ? decl.gadgetClass->name() : "?")
                        << "]: " << decl.name;
                    line();
                }
            }
        }
        if (nodes > 0) {
            section();
            out << i << "/* " << nodes << " node(s) */";
            line();
            for (const State* b = s; b; b = b->baseState()) {
                if (b != s) {
                    out << i << "// -- inherited from " << b->name();
                    line();
                }
                for (int k = 0; k < b->nodeRefCount(); ++k) {
                    const NodeDesc* desc = b->nodeRef(k);
                    out << i << "#" << k + 1 << ": [" << desc->getTypeInfo()->name() << "]: " << desc->name()
                        << " (id = " << desc->slot() << ")";
                    line();
                }
            }
        }
        // Only the state's own properties are listed; unlike for gadgets and nodes, the base
        // states are not walked.
        if (s->propertyCount() > 0) {
            section();
            out << i << "/* " << s->propertyCount() << " properties */";
            line();
            for (int k = 0; k < s->propertyCount(); ++k)
                dumpProperty(s->property(k), n + 4);
        }
        bool anyBlock = false;
        for (int kind = 0; kind < BLOCK_KIND_COUNT; ++kind)
            anyBlock = anyBlock || s->codeBlock(kind);
        if (anyBlock) {
            section();
            for (int kind = 0; kind < BLOCK_KIND_COUNT; ++kind)
                if (const Fnct* block = s->codeBlock(kind)) {
                    out << i << BLOCK_LABELS[kind];
                    line();
                    dumpFnctCode(block, _script, s, out, n + 8);
                }
        }
        std::span<const std::uint16_t> slots = s->functionSlots();
        if (!slots.empty()) {
            section();
            out << i << "fn = ";
            for (std::size_t k = 0; k < slots.size(); ++k)
                out << (k ? ", " : "") << unsigned(slots[k]);
            line();
            // Slot k is compared with slot k of the enclosing state. If both hold the same
            // function, only its header is printed here: with 4, 7 outside and 4, 9 here, function
            // 4 gets a header and function 9 its code as well. Without an enclosing state the code
            // is printed too.
            const State* e = s->getEnclosingState(_script);
            for (int k = 0; k < int(slots.size()); ++k) {
                unsigned f = slots[std::size_t(k)];
                if (f == State::NO_FUNCTION) {
                    out << i << "<FN_INNER_MARKER>";
                    line();
                    continue;
                }
                const Fnct* fnct = _script->function(int(f));
                if (!fnct)
                    continue;
                dumpFnctHeader(fnct, out, n + 4);
                if (!(e && unsigned(e->functionSlot(k)) == f))
                    dumpFnctCode(fnct, _script, s, out, n + 8);
            }
        }
        if (s->shiftTargetCount() > 0) {
            section();
            out << i << "shiftTargets = ";
            // The casts print both numbers as unsigned 16-bit values, so -1 shows as 65535.
            for (int k = 0; k < s->shiftTargetCount(); ++k)
                out << (k ? ", " : "") << unsigned(std::uint16_t(s->shiftTarget(k).target))
                    << "/cp=" << unsigned(std::uint16_t(s->shiftTarget(k).upTo));
            line();
        }
        if (s->whenCount() > 0) {
            section();
            out << i << "/* " << s->whenCount() << " whens */";
            line();
            for (int k = 0; k < s->whenCount(); ++k) {
                const When* when = s->when(k);
                out << i << when->getTypeInfo()->name() << "." << StringPool::at(when->nameIndex());
                line();
                if (when->code()) {
                    out << i << "when";
                    line();
                    dumpFnctCode(when->code(), _script, s, out, n + 4);
                }
            }
        }
        if (s->subStateCount() > 0) {
            section();
            for (int k = 0; k < s->subStateCount(); ++k)
                dumpState(s->subState(k), n + 4);
            out << o << "}";
            line();
        } else if (written) {
            // The indent is needed here because the sections have ended the line that held the
            // opening brace.
            out << o << "}";
            line();
        } else {
            out << "}";
            line();
        }
        _path.pop_back();
    }

    // Writes one line, such as prop [gadget #2].width = 10. The kind decides how the value word is
    // read: as a number, as float bits, as a string pool index, or as a gadget or node number. For
    // a field-backed property of the bool, float, int or color kind the word is instead the offset
    // of a script field.
    void dumpProperty(const Property* p, int m) {
        std::string value;
        char buffer[64];
        bool field = p->isFieldBacked();
        // Finds the field by its offset and gives, say, field f#8 (speed). The number is that
        // offset, not the index dumpFields prints. If no field has the offset, the text is empty.
        auto fieldText = [&](char letter) {
            for (int k = 0; k < _script->fieldCount(); ++k)
                if (_script->field(k).offset == p->value()) {
                    std::snprintf(buffer, sizeof buffer, "field %c#%i (", letter, int(p->value()));
                    return std::string(buffer) + _script->field(k).name() + ")";
                }
            return std::string();
        };
        switch (p->kind()) {
        case PK_BOOL:
            value = field ? fieldText('b') : std::to_string(p->value() & 0xFF);
            break;
        case PK_FLOAT: {
            float f;
            std::uint32_t word = p->value();
            // Copies the bits rather than converting the number: 0x3F800000 prints as 1.00.
            std::memcpy(&f, &word, 4);
            std::snprintf(buffer, sizeof buffer, "%6.2f", double(f));
            value = field ? fieldText('f') : buffer;
            break;
        }
        case PK_INT:
            value = field ? fieldText('i') : std::to_string(std::int32_t(p->value()));
            break;
        case PK_STRING:
            value = StringPool::at(int(p->value())).c_str();
            break;
        case PK_GADGET:
            std::snprintf(buffer, sizeof buffer, "gadget #%i", int(p->value()));
            value = buffer;
            break;
        case PK_NODE:
            std::snprintf(buffer, sizeof buffer, "node #%i", int(p->value()));
            value = buffer;
            break;
        case PK_COLOR:
            value = field ? fieldText('c') : std::to_string(std::int32_t(p->value()));
            break;
        default:
            break;
        }
        _stream << std::string(std::size_t(m), ' ') << "prop ";
        if (p->isStateLevel())
            _stream << "misc";
        else
            _stream << "[gadget #" << p->gadgetIndex() << "]";
        if (p->delivery() != 0)
            _stream << " [ao: " << p->delivery() << "]";
        _stream << "." << p->name() << " = " << value;
        line();
    }

    void dumpFields() {
        _stream << "Script has " << _script->fieldCount() << " field(s)";
        line();
        _stream << "           " << _script->fieldWords() << " initial(s)";
        line();
        for (int k = 0; k < _script->fieldCount(); ++k) {
            const FieldRecord& record = _script->field(k);
            char buffer[32];
            // Right-aligns the type name in 10 columns and cuts one longer than 31 characters. A
            // field without a type takes the name at index 0.
            std::snprintf(buffer, sizeof buffer, "%10s",
                          scriptTypeNames[record.type ? record.type->code : 0]);
            _stream << "field#" << k << ": " << buffer << " " << record.name();
            line();
        }
    }

private:
    // Flushes each line, so what was dumped before a crash has already left the stream's buffer.
    void line() { _stream << '\n' << std::flush; }

    const Script* _script;
    std::ostream& _stream;
    std::vector<const State*> _path;
};

} // namespace

// script must not be null: it is dumped as the root state with no indent, before its fields.
void dumpScriptStructure(const Script* script, std::ostream& stream) {
    ScriptDumper dumper(script, stream);
    dumper.dumpState(script, 0);
    dumper.dumpFields();
}
