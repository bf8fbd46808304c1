/*
 * Turns the nodes an eXmlReader reports into a linked tree of eXmlNode, lets callers search and
 * edit that tree, and turns it back into text for saving. On load, parseTree builds the tree and
 * setRoot puts it in place of the old one; on save, toText has writeTree produce the markup, then
 * widens the line ends, and save hands the result to the file layer. Children and attributes are
 * singly linked lists owned by their node, so the editing methods work by relinking pointers, and
 * the document deletes its tree through the root.
 */
#include "xml/xml_document.h"

#include "io/file_system.h"
#include "lang/file_retry.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "xml/xml_reader.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Trees may be nested as deeply as the input is long, so every walk below keeps its own
// stack instead of recursing.

namespace {

bool sameName(const eString& name, const char* text) {
    return std::strcmp(name.c_str(), text) == 0;
}

// Copies the list in order. The tail pointer refers to the link to be filled next, at first the
// result itself, so an empty list gives null without a special case.
eXmlAttribute* copyAttributes(const eXmlAttribute* first) {
    eXmlAttribute* copy = nullptr;
    eXmlAttribute** tail = &copy;
    for (const eXmlAttribute* a = first; a; a = a->next) {
        *tail = new eXmlAttribute{a->name, a->value, nullptr};
        tail = &(*tail)->next;
    }
    return copy;
}

// Leaves parent, next and firstChild null; the copy constructor links each copy and queues its
// children.
eXmlNode* shallowCopy(const eXmlNode& source) {
    eXmlNode* copy = new eXmlNode(source.type, source.name, source.value);
    copy->attributes = copyAttributes(source.attributes);
    return copy;
}

// Frees a whole subtree without recursion: the children of a doomed node are moved to the pending
// list before that node is deleted.
void deleteChildren(eXmlNode& node) {
    std::vector<eXmlNode*> pending;
    for (eXmlNode* child = node.firstChild; child; child = child->next)
        pending.push_back(child);
    node.firstChild = nullptr;
    while (!pending.empty()) {
        eXmlNode* doomed = pending.back();
        pending.pop_back();
        for (eXmlNode* child = doomed->firstChild; child; child = child->next)
            pending.push_back(child);
        // The destructor calls deleteChildren again. With firstChild cleared it finds nothing
        // there; otherwise the children, already pending, would be deleted twice.
        doomed->firstChild = nullptr;
        delete doomed;
    }
}

// Built in a std::string: eString grows by exactly what is appended, so adding one character at
// a time would copy the value once per character.
eString withoutCarriageReturns(const char* text) {
    std::string result;
    for (const char* p = text; *p; ++p)
        if (*p != '\r')
            result += *p;
    return eString(result.data(), int(result.size()));
}

// The first element of the input and everything inside it; null when an end tag or the end
// of the input comes first. Input that ends inside elements keeps what was read.
eXmlNode* parseTree(eXmlReader& reader) {
    // An element whose end tag has not come yet. Remembering its last child lets a new child be
    // linked without walking the list.
    struct Open {
        eXmlNode* node;
        eXmlNode* lastChild;
    };
    // Owns everything built so far, since later nodes hang below it. The open stack only borrows
    // its pointers.
    std::unique_ptr<eXmlNode> root;
    std::vector<Open> open;
    while (reader.read()) {
        switch (reader.getNodeType()) {
        case eXmlReader::ELEMENT: {
            eXmlNode* node = new eXmlNode(eXmlNode::ELEMENT, reader.getNodeName());
            eXmlAttribute** tail = &node->attributes;
            for (int i = 0; i < reader.getAttributeCount(); ++i) {
                *tail = new eXmlAttribute{reader.getAttributeName(i),
                                          withoutCarriageReturns(reader.getAttributeValue(i)), nullptr};
                tail = &(*tail)->next;
            }
            if (open.empty()) {
                root.reset(node);
            } else {
                Open& parent = open.back();
                node->parent = parent.node;
                (parent.lastChild ? parent.lastChild->next : parent.node->firstChild) = node;
                parent.lastChild = node;
            }
            // An empty element such as <a/> has no end tag of its own, so it is not pushed. If it
            // were, its following siblings would become its children and the next end tag would
            // close the wrong element. An empty element at the top is already the complete tree.
            if (!reader.isEmptyElement())
                open.push_back({node, nullptr});
            else if (open.empty())
                return root.release();
            break;
        }
        case eXmlReader::ELEMENT_END:
            if (open.empty())
                return nullptr;
            // An end tag closes the innermost open element; its name is not compared. Once the
            // outermost one closes, the tree is returned and the rest of the input stays unread.
            open.pop_back();
            if (open.empty())
                return root.release();
            break;
        case eXmlReader::TEXT:
        case eXmlReader::COMMENT:
        case eXmlReader::UNKNOWN:
            break;
        default:
            std::fprintf(stderr, "Unknown XML element encountered (type = %d)\n", reader.getNodeType());
            break;
        }
    }
    return root.release();
}

void appendEscaped(std::string& out, const eString& text, bool escapeQuotes) {
    const char* p = text.c_str();
    const int n = text.length();
    for (int i = 0; i < n; ++i) {
        char c = p[i];
        if (c == '&') {
            // An '&' already followed by "amp;" is written as it is, and the loop copies the rest:
            // "&amp;" stays "&amp;", while "&lt;" becomes "&amp;lt;". The length test keeps the
            // comparison inside the text: with "&amp;" alone, n - i is 5 and the four bytes after
            // the '&' exist.
            bool escapedAlready = n - i > 4 && std::memcmp(p + i + 1, "amp;", 4) == 0;
            out += escapedAlready ? "&" : "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"' && escapeQuotes) {
            out += "&quot;";
        } else {
            out += c;
        }
    }
}

// The indent counts pairs of spaces, so 3 gives six. Only a line feed is added here; toText
// supplies the carriage return.
void appendNewLine(std::string& out, int indent) {
    out += '\n';
    for (int i = 0; i < indent; ++i)
        out += "  ";
}

// Writes the node itself; an element with children is left open (true) for them.
bool openNode(std::string& out, const eXmlNode& node) {
    switch (node.type) {
    case eXmlNode::ELEMENT:
        out += '<';
        out += node.name.c_str();
        for (const eXmlAttribute* a = node.attributes; a; a = a->next) {
            out += ' ';
            out += a->name.c_str();
            out += "=\"";
            appendEscaped(out, a->value, true);
            out += '"';
        }
        if (node.firstChild) {
            out += '>';
            return true;
        }
        out += "/>";
        return false;
    case eXmlNode::TEXT:
        appendEscaped(out, node.value, false);
        return false;
    case eXmlNode::CDATA:
        out += "<![CDATA[";
        out.append(node.value.c_str(), std::size_t(node.value.length()));
        out += "]]>";
        return false;
    case eXmlNode::COMMENT:
        out += "<!--";
        out.append(node.value.c_str(), std::size_t(node.value.length()));
        out += "-->";
        return false;
    default:
        eErrorf("unsupported node type");
    }
}

void writeTree(std::string& out, const eXmlNode& root, int step) {
    // An element whose start tag is written and whose end tag is still due. nextChild is the child
    // to write next, lastChild the one written last.
    struct Frame {
        const eXmlNode* node;
        int indent;
        const eXmlNode* nextChild;
        const eXmlNode* lastChild;
    };
    std::vector<Frame> frames;
    if (openNode(out, root))
        frames.push_back({&root, 0, root.firstChild, nullptr});
    while (!frames.empty()) {
        // This reference is invalid after the push_back below, so the frame is advanced and the
        // child's indent worked out before that.
        Frame& frame = frames.back();
        if (const eXmlNode* child = frame.nextChild) {
            frame.nextChild = child->next;
            frame.lastChild = child;
            int indent = frame.indent + step;
            // Text gets no line break before it, because the added whitespace would become part of
            // the content. With step 1, an element a holding an empty b takes three lines, the
            // middle one indented by two spaces, while <a>hi</a> stays on one.
            if (step >= 0 && child->type != eXmlNode::TEXT)
                appendNewLine(out, indent);
            if (openNode(out, *child))
                frames.push_back({child, indent, child->firstChild, nullptr});
            continue;
        }
        // lastChild is set by now: only elements with children get a frame, and each child is
        // recorded before the end tag is reached.
        if (step >= 0 && frame.lastChild->type != eXmlNode::TEXT)
            appendNewLine(out, frame.indent);
        out += "</";
        out += frame.node->name.c_str();
        out += '>';
        frames.pop_back();
    }
}

} // namespace

eXmlNode::eXmlNode(int type, const eString& name, const eString& value)
    : type(type), name(name), value(value) {}

eXmlNode::eXmlNode(eXmlNode* parent, int type, const eString& name, const eString& value,
                   eXmlAttribute* attributes, eXmlNode* next)
    : type(type), name(name), value(value), attributes(attributes), parent(parent), next(next) {
    // The next argument survives only when there is no parent or the parent has no children yet;
    // otherwise the previous first child takes its place.
    if (parent) {
        if (parent->firstChild)
            this->next = parent->firstChild;
        parent->firstChild = this;
    }
}

eXmlNode::eXmlNode(const eXmlNode& other)
    : type(other.type), name(other.name), value(other.value), attributes(copyAttributes(other.attributes)) {
    // Pairs of a source node and its copy whose children are still to be copied. The pairs are
    // taken from the end, but each child list is linked in one pass, so sibling order is kept.
    std::vector<std::pair<const eXmlNode*, eXmlNode*>> pending{{&other, this}};
    while (!pending.empty()) {
        auto [source, copy] = pending.back();
        pending.pop_back();
        eXmlNode** tail = &copy->firstChild;
        for (const eXmlNode* child = source->firstChild; child; child = child->next) {
            eXmlNode* childCopy = shallowCopy(*child);
            childCopy->parent = copy;
            *tail = childCopy;
            tail = &childCopy->next;
            pending.push_back({child, childCopy});
        }
    }
}

// Does not unlink the node from its parent, so a node still in a tree must go through removeChild
// before it is deleted.
eXmlNode::~eXmlNode() {
    deleteChildren(*this);
    while (eXmlAttribute* a = attributes) {
        attributes = a->next;
        delete a;
    }
}

// Walks the whole child list on each call. The node must not be in another list, since its old
// parent and siblings are not updated.
void eXmlNode::appendChild(eXmlNode* node) {
    eXmlNode** tail = &firstChild;
    while (*tail)
        tail = &(*tail)->next;
    *tail = node;
    node->parent = this;
    node->next = nullptr;
}

bool eXmlNode::insertBefore(eXmlNode* node, eXmlNode* reference) {
    // The first child is handled here because the loop below only finds a reference that follows
    // another child. With no children, node->next becomes null.
    if (!reference || reference == firstChild) {
        node->next = firstChild;
        firstChild = node;
        node->parent = this;
        return true;
    }
    for (eXmlNode* child = firstChild; child; child = child->next) {
        if (child->next == reference) {
            node->next = reference;
            child->next = node;
            node->parent = this;
            return true;
        }
    }
    return false;
}

bool eXmlNode::insertAfter(eXmlNode* node, eXmlNode* reference) {
    if (!reference)
        return insertBefore(node, nullptr);
    // Membership is checked before reference->next is touched, so a node of another parent is
    // refused.
    if (indexOf(reference) < 0)
        return false;
    node->next = reference->next;
    reference->next = node;
    node->parent = this;
    return true;
}

bool eXmlNode::removeChild(eXmlNode* node) {
    // Walks the links rather than the nodes, so the first child is removed in the same way as a
    // later one.
    for (eXmlNode** link = &firstChild; *link; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            node->parent = nullptr;
            node->next = nullptr;
            return true;
        }
    }
    return false;
}

void eXmlNode::addAttribute(const eString& attributeName, const eString& attributeValue) {
    eXmlAttribute** tail = &attributes;
    while (*tail)
        tail = &(*tail)->next;
    *tail = new eXmlAttribute{attributeName, attributeValue, nullptr};
}

// When nothing matches, attributeValue keeps what the caller had in it.
bool eXmlNode::getAttribute(const char* attributeName, eString& attributeValue) const {
    for (const eXmlAttribute* a = attributes; a; a = a->next) {
        if (sameName(a->name, attributeName)) {
            attributeValue = a->value;
            return true;
        }
    }
    return false;
}

// An attribute that is present but empty gives the empty text, not the fallback.
eString eXmlNode::getAttribute(const char* attributeName, const eString& otherwise) const {
    eString found;
    return getAttribute(attributeName, found) ? found : otherwise;
}

bool eXmlNode::hasAttribute(const char* attributeName) const {
    for (const eXmlAttribute* a = attributes; a; a = a->next)
        if (sameName(a->name, attributeName))
            return true;
    return false;
}

// If the name occurs more than once, the next attribute of that name is the one lookups find
// afterwards.
bool eXmlNode::removeAttribute(const char* attributeName) {
    for (eXmlAttribute** link = &attributes; *link; link = &(*link)->next) {
        if (sameName((*link)->name, attributeName)) {
            eXmlAttribute* doomed = *link;
            *link = doomed->next;
            delete doomed;
            return true;
        }
    }
    return false;
}

// Looks at direct children only. parseTree creates nothing but elements, so a freshly loaded tree
// gives the empty text here.
eString eXmlNode::getText() const {
    for (const eXmlNode* child = firstChild; child; child = child->next)
        if (child->type == TEXT || child->type == CDATA)
            return child->value;
    return eString();
}

int eXmlNode::indexOf(const eXmlNode* child) const {
    int index = 0;
    for (const eXmlNode* c = firstChild; c; c = c->next, ++index)
        if (c == child)
            return index;
    return -1;
}

bool isXmlWhitespace(const eString& text) {
    for (int i = 0; i < text.length(); ++i) {
        char c = text[i];
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            return false;
    }
    return true;
}

E_TABLE_CLASS_RECORD(eXmlDocument, eRefCounter, eCreate<eXmlDocument>, noMsgHandler);

eXmlDocument::eXmlDocument() : _version("1.0"), _encoding("windows-1250"), _sourceEncoding("windows-1250") {}

eXmlDocument::eXmlDocument(const char* path, const char* encoding) {
    load(path, encoding);
}

eXmlDocument::eXmlDocument(const eXmlDocument& other)
    : eRefCounter(other), _version(other._version), _encoding(other._encoding),
      _sourceEncoding(other._sourceEncoding), _root(other._root ? new eXmlNode(*other._root) : nullptr) {}

eXmlDocument& eXmlDocument::operator=(const eXmlDocument& other) {
    if (this != &other) {
        _version = other._version;
        _sourceEncoding = other._sourceEncoding;
        _encoding = other._encoding;
        // The copy is complete before setRoot deletes the old tree. Pointers into the old tree are
        // invalid afterwards.
        setRoot(other._root ? new eXmlNode(*other._root) : nullptr);
    }
    return *this;
}

eXmlDocument::~eXmlDocument() {
    delete _root;
}

bool eXmlDocument::load(const char* path, const char* encoding) {
    eXmlReader reader(path);
    return load(reader, encoding);
}

// The encoding is only recorded and does not affect how the input is decoded. The result is true
// even when no element was found, so callers that need a tree must check getRoot().
bool eXmlDocument::load(eXmlReader& reader, const char* encoding) {
    setRoot(parseTree(reader));
    _sourceEncoding = encoding;
    _version = "1.0";
    return true;
}

void eXmlDocument::setRoot(eXmlNode* node) {
    // Setting the current root again must not delete it. Any other node must be unlinked from the
    // old tree first, or it is deleted along with it.
    if (node == _root)
        return;
    delete _root;
    _root = node;
}

eString eXmlDocument::toText(int step) const {
    std::string text = "<?xml version=\"";
    text += _version.c_str();
    text += "\" encoding=\"";
    text += _encoding.c_str();
    text += "\"?>\n";
    if (_root)
        writeTree(text, *_root, step);
    text += '\n';
    // Every line feed, also one inside a value, is stored as CR LF.
    std::string stored;
    stored.reserve(text.size() + text.size() / 16);
    // A carriage return already in the text is copied too, so "\r\n" would come out as "\r\r\n".
    // Loading strips carriage returns from attribute values for this: "a\r\nb" is held as "a\nb"
    // and saved as "a\r\nb" again.
    for (char c : text) {
        if (c == '\n')
            stored += '\r';
        stored += c;
    }
    return eString(stored.data(), int(stored.size()));
}

bool eXmlDocument::save(const char* path, int step) const {
    if (!_root)
        return false;
    eString text = toText(step);
    // The text is built once, and each retry writes the same bytes. The loop ends when the write
    // succeeds or askRetryFileCreation returns false.
    for (;;) {
        if (writeFile(path, text.c_str(), std::uint32_t(text.length())))
            return true;
        if (!askRetryFileCreation(path))
            return false;
    }
}
