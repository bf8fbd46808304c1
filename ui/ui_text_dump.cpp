/*
 * Walks each registered screen's node tree depth first and writes a line for each text area it
 * meets. walkAsset and walkNode call each other: an asset hands over its root nodes, and a node
 * that refers to another asset leads back into walkAsset. Both append to one string, which
 * writeScreenTexts writes out screen by screen.
 */
#include "ui/ui_text_dump.h"

#include "data/wide_text.h"

#include "engine/app/application.h"
#include "platform/fatal_error.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"
#include "ui/ui_text_area.h"

#include <cstdint>
#include <cstdlib>

namespace {

// One line a text: a line break is written as a backslash and "n".
void appendText(std::string& out, const eWString& text) {
    // Going byte by byte is enough, since in UTF-8 a line break byte never occurs inside a longer
    // character.
    for (char c : utf8Of(text)) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
}

void walkAsset(std::string& out, const std::string& prefix, const eUIAsset* asset, int depth);

// The node's own line comes before those of its children, and an embedded asset's come last. An
// unnamed third child of "Menu/Panel" gets the path "Menu/Panel/2"; empty child slots count in the
// index.
void walkNode(std::string& out, const std::string& prefix, const eUINode* node, int index, int depth) {
    const std::string path =
        prefix + "/" + (node->_name.isEmpty() ? std::to_string(index) : std::string(node->_name.c_str()));
    if (node->isKindOf(&eUITextArea::typeInfo)) {
        out += path;
        out += '=';
        appendText(out, static_cast<const eUITextArea*>(node)->getText());
        out += '\n';
    }
    for (int i = 0; i < node->childCount(); ++i)
        if (const eUINode* child = node->child(i))
            walkNode(out, path, child, i, depth);
    // The embedded asset's roots continue this node's path. Depth grows only here, so ordinary
    // nesting of nodes does not use up the limit.
    if (node->isKindOf(&eUIXrefNode::typeInfo))
        walkAsset(out, path, static_cast<const eUIXrefNode*>(node)->asset(), depth + 1);
}

void walkAsset(std::string& out, const std::string& prefix, const eUIAsset* asset, int depth) {
    // An asset that embeds itself would never end.
    if (!asset || depth > 16)
        return;
    for (int i = 0; i < asset->rootCount(); ++i)
        if (const eUINode* node = asset->root(i))
            walkNode(out, prefix, node, i, depth);
}

} // namespace

std::string screenTextLines(const eUIRoot& screen) {
    std::string out;
    walkAsset(out, screen.getTypeInfo()->name(), screen.rootAsset(), 0);
    return out;
}

void writeScreenTexts(std::FILE* out) {
    for (const eUIScreenEntry& entry : theUIDrawer.screens())
        if (entry.screen) {
            const std::string lines = screenTextLines(*entry.screen);
            std::fwrite(lines.data(), 1, lines.size(), out);
        }
}

// A missing or empty variable counts as success.
bool writeScreenTextFile() {
    const char* path = std::getenv("QUILL_UITEXT");
    if (!path || !*path)
        return true;
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        eWarningf("QUILL_UITEXT: cannot write '%s'", path);
        return false;
    }
    writeScreenTexts(out);
    // fclose writes out what is still buffered, so a failure at that point is reported too.
    return std::fclose(out) == 0;
}

// The variable is read when the hook runs, not here, and the hook drops the result.
void installScreenTextDump() {
    addRunEndHook([] { writeScreenTextFile(); });
}
