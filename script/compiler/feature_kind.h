// The kinds of script-visible members: the first five occur in the feature lists of classes and
// scripts, the others name what a Scope entry declares; native_fnct again in feature lists.
#pragma once

enum class FeatureKind : int {
    PROP = 0,
    MSG = 1,
    STATUS = 2,
    EVENT = 3,
    CONST = 4,
    GADGET = 5,
    GLOBAL_GADGET = 6,
    NODE = 7,
    GLOBAL_NODE = 8,
    FIELD = 9,
    NATIVE_FNCT = 10,
};

inline constexpr int FEATURE_KIND_COUNT = 11;

// "prop", "msg", ... "native_fnct"; messages print these.
inline constexpr const char* FEATURE_KIND_NAMES[FEATURE_KIND_COUNT] = {
    "prop",          "msg",  "status",      "event", "const",       "gadget",
    "global_gadget", "node", "global_node", "field", "native_fnct",
};

constexpr const char* featureKindName(FeatureKind kind) noexcept {
    int k = static_cast<int>(kind);
    return k >= 0 && k < FEATURE_KIND_COUNT ? FEATURE_KIND_NAMES[k] : "?";
}
