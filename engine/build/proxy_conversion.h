// Platform proxy conversion: before a level's proxies load their content, the action files of a
// weaker target ("misc\ps2Actions.txt" with "-ps2", "misc\lowActions.txt" with "-low") say which
// proxies to drop ("kill"), which to point at a low-detail variant ("low": ".low" appended to the
// target) and which to keep ("skip"). Patterns are case-sensitive wildcards over the canonical
// target; the first matching record decides. The action prints how many proxies it killed and
// every distinct target it met when it is destroyed. Main thread only, inside a level load.
#pragma once

#include "engine/scene/core/traversal.h"
#include "lang/string.h"

#include <cstdint>
#include <vector>

class eNode;

struct eProxyAction {
    enum eKind : std::int32_t { KILL = 0, LOW = 1, SKIP = 2 };
    std::int32_t kind = KILL;
    eString pattern;
};

// Appends the records of one action file; an unknown command is fatal, naming file and line.
void readProxyActions(std::vector<eProxyAction>& list, const char* fileName);

// Whole-name match: '*' takes any run of characters (an empty one too), '?' exactly one, any other
// character itself, case-sensitively.
bool matchProxyPattern(const char* name, const char* pattern);

class eConvertProxiesToSpecificPlatform : public eTraverseAction {
public:
    explicit eConvertProxiesToSpecificPlatform(const std::vector<eProxyAction>& actions, bool wii);
    // Prints the report.
    ~eConvertProxiesToSpecificPlatform();
    eConvertProxiesToSpecificPlatform(const eConvertProxiesToSpecificPlatform&) = delete;
    eConvertProxiesToSpecificPlatform& operator=(const eConvertProxiesToSpecificPlatform&) = delete;

    int visit(eNode* node) override;

    int killed() const noexcept { return _killed; }
    // Each canonical target once (compared without regard to case), in the order met.
    const std::vector<eString>& allProxies() const noexcept { return _allProxies; }

private:
    const std::vector<eProxyAction>& _actions;
    std::vector<eString> _allProxies;
    int _killed = 0;
    bool _wii;
};

// Reads the action files the global settings select and, when they hold records, converts the
// proxies below root.
void convertProxiesToSpecificPlatform(eNode* root);
