/*
 * Drops or redirects the proxies of a scene tree by pattern rules read from text files.
 * convertProxiesToSpecificPlatform gathers the rules that the global settings ask for and
 * traverses the tree with a visitor. The visitor tests a proxy's normalized target against the
 * rules and lets the first match decide. Its destructor prints the report, so the output appears
 * once the traversal is over.
 */
#include "engine/build/proxy_conversion.h"

#include "data/global_settings.h"
#include "data/text_file_reader.h"

#include "engine/scene/core/group.h"
#include "engine/scene/nodes/proxy.h"
#include "io/path.h"
#include "lang/text_utils.h"
#include "platform/console_color.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace {

constexpr int LINE_SIZE = 1024;

// Equal lengths turn the prefix test into a test of the whole string.
bool sameNoCase(const eString& a, const eString& b) {
    return a.length() == b.length() && a.iStartsWith(b);
}

} // namespace

void readProxyActions(std::vector<eProxyAction>& list, const char* fileName) {
    TextFileReader reader(fileName, false);
    char line[LINE_SIZE];
    while (reader.readLine(line, sizeof line)) {
        eString text(line);
        eProxyAction action;
        int skip = 0;
        if (text.iStartsWith("skip ")) {
            action.kind = eProxyAction::SKIP;
            skip = 5;
        } else if (text.iStartsWith("kill ")) {
            action.kind = eProxyAction::KILL;
            skip = 5;
        } else if (text.iStartsWith("low ")) {
            action.kind = eProxyAction::LOW;
            skip = 4;
        } else {
            reader.error("Unrecognized command '%s'.\nExpected one of: kill, skip, low\n", line);
        }
        // Skips the command with its blank: "kill a*" has skip 5, which leaves "a*".
        char* pattern = trimSpaces(line + skip);
        action.pattern = eString(pattern);
        list.push_back(action);
    }
}

// Walks both strings once and falls back to the latest star on a mismatch. With "abcb" and "a*b"
// the star first takes nothing and 'b' matches, but "cb" is left over. The star then takes "b",
// then "bc", and the last 'b' completes the match.
bool matchProxyPattern(const char* name, const char* pattern) {
    // Going back only to the latest star is enough for '*' and '?', and keeps the time linear in
    // the stars instead of exponential.
    const char* resumePattern = nullptr;
    const char* resumeName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            resumePattern = ++pattern;
            resumeName = name;
            continue;
        }
        if (*pattern && (*pattern == '?' || *pattern == *name)) {
            ++pattern;
            ++name;
            continue;
        }
        if (!resumePattern)
            return false;
        pattern = resumePattern;
        name = ++resumeName;
    }
    // The name is used up here, so the remaining stars match the empty run.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

eConvertProxiesToSpecificPlatform::eConvertProxiesToSpecificPlatform(const std::vector<eProxyAction>& actions,
                                                                     bool wii)
    : _actions(actions), _wii(wii) {}

eConvertProxiesToSpecificPlatform::~eConvertProxiesToSpecificPlatform() {
    std::cout << colorGreen << "removeProxiesFromList: " << colorDefault << _killed << " killed\n";
    std::cout << colorGreen << "list of all proxies: " << colorDefault << "\n";
    // Sorts a copy, since allProxies() promises the order met.
    std::vector<eString> sorted = _allProxies;
    std::sort(sorted.begin(), sorted.end(),
              [](const eString& a, const eString& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    for (const eString& name : sorted)
        std::cout << "           - " << colorYellow << name << colorDefault << "\n";
    std::cout.flush();
}

int eConvertProxiesToSpecificPlatform::visit(eNode* node) {
    if (_wii && node->getName().startsWith("+"))
        return TRAVERSE_SKIP_CHILDREN;
    if (!node->isKindOf(&eProxy::typeInfo))
        return TRAVERSE_CONTINUE;
    eProxy* proxy = static_cast<eProxy*>(node);
    // A proxy that already holds its loaded content is neither listed nor converted, but the
    // traversal still goes on into its children.
    if (proxy->childCount() > 0 && proxy->hasFlags(eProxy::PROXY_LOADED))
        return TRAVERSE_CONTINUE;
    eString name = normalizePath(proxy->getTarget(), PATH_KEEP);
    bool known = std::any_of(_allProxies.begin(), _allProxies.end(),
                             [&](const eString& seen) { return sameNoCase(seen, name); });
    if (!known)
        _allProxies.push_back(name);
    for (const eProxyAction& action : _actions) {
        if (!matchProxyPattern(name.c_str(), action.pattern.c_str()))
            continue;
        if (action.kind == eProxyAction::KILL) {
            ++_killed;
            return TRAVERSE_DETACH;
        }
        if (action.kind == eProxyAction::LOW)
            proxy->setTarget(proxy->getTarget() + ".low");
        // Ends the search for "skip" records too, which is how they shield a target from later,
        // broader patterns.
        break;
    }
    return TRAVERSE_CONTINUE;
}

void convertProxiesToSpecificPlatform(eNode* root) {
    // The visitor keeps a reference to this vector, so it must outlive the visitor. The ps2
    // records come first and win when both settings are on.
    std::vector<eProxyAction> actions;
    if (theGlobalSettings.ps2)
        readProxyActions(actions, "misc\\ps2Actions.txt");
    if (theGlobalSettings.low)
        readProxyActions(actions, "misc\\lowActions.txt");
    if (actions.empty() || !root)
        return;
    eConvertProxiesToSpecificPlatform action(actions, theGlobalSettings.wii);
    root->traverse(action);
}
