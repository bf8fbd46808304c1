// What the heads-up and result screen tests share: the class table with the screens' classes,
// small builders of ".exui" text, and a screen begun on an asset written to a media folder.
#pragma once

#include "data/data_classes.h"

#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "game/screens/screen_classes.h"
#include "game/screens/tests/screen_test_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "testing/media_folder.h"
#include "ui/ui_asset.h"
#include "ui/ui_classes.h"
#include "ui/ui_drawer.h"
#include "xml/asset_type_registry.h"
#include "xml/xml_classes.h"

#include <string>

inline void registerScreenTestClasses() {
    registerScreenClassTable();
    // Embedded assets are files of their own; the class table may have been registered without
    // them by another suite of the process.
    if (!theAssetTypeRegistry.findType(&eUIAsset::typeInfo))
        registerUIAssetType();
}

namespace exui {

inline std::string prop(const char* name, const char* type, const std::string& value) {
    return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
}
inline std::string text(const char* name) {
    return "<item value=\"eUITextArea\">" + prop("_name", "string", name) +
           prop("_maxSpace", "float2", "120,20") + "</item>";
}
inline std::string image(const char* name) {
    return "<item value=\"eUIImage\">" + prop("_name", "string", name) + prop("_size", "float2", "16,16") +
           "</item>";
}
// Transparent until an effect shows it.
inline std::string hidden(const char* name) {
    return "<item value=\"eUIImage\">" + prop("_name", "string", name) +
           prop("_startInvisible", "bool", "1") + "</item>";
}
inline std::string nodes(const std::string& items) {
    return "<property name=\"_nodes\" type=\"objectRef[]\">" + items + "</property>";
}
inline std::string area(const char* name, const std::string& items) {
    return "<item value=\"eUIArrayArea\">" + prop("_name", "string", name) + nodes(items) + "</item>";
}
inline std::string blend(const char* name, const char* node, float duration) {
    return "<item value=\"eUIBlendEffect\">" + prop("_name", "string", name) +
           prop("_duration", "float", std::to_string(duration)) + prop("_node", "weakPtr", node) +
           prop("_start", "float", "0") + prop("_end", "float", "1") + "</item>";
}
inline std::string asset(const std::string& roots, const std::string& effects) {
    return "<object type=\"eUIAsset\">" + nodes(roots) + "<property name=\"_effects\" type=\"objectRef[]\">" +
           effects + "</property></object>";
}

} // namespace exui

inline int& hostCount() {
    static int count = 0;
    return count;
}

// A screen of class Screen begun on the asset text; ended with the fixture. Each host writes a
// file of its own name, since loaded assets are kept by name.
template <class Screen>
class ScreenHost {
public:
    explicit ScreenHost(const std::string& assetText) {
        registerScreenTestClasses();
        std::string name = "screen" + std::to_string(++hostCount()) + ".exui";
        media.put("ui/" + name, assetText);
        screen._rootAssetFilename = ("ui\\" + name).c_str();
    }
    ~ScreenHost() {
        screen.end(nullptr, nullptr);
        theUIDrawer.end(nullptr, nullptr);
    }
    Screen* begin(Actor* owner = nullptr) {
        screen.begin(owner, nullptr);
        screen.restart();
        return &screen;
    }

    MediaFolder media;
    Screen screen;
};
