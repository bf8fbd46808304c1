// eEditorOptions: the settings object of the asset and node-graph editing tools, published
// through its property table: display switches of the editors, the platform to preview and
// the language to show. theEditorOptions lives for the whole run and holds a reference to
// itself, so counting never deletes it. The running game reads none of it. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/string.h"

#include <cstdint>

class eEditorOptions : public eRefCounter {
    E_CLASS(eEditorOptions)

    // Values of _platformID (the enumeration "PlatformID").
    static constexpr std::int32_t PLATFORM_PC = 0;
    static constexpr std::int32_t PLATFORM_WII = 1;

    eEditorOptions();

    // The switches are consecutive bytes in this order, then the language, then the platform.
    bool _canOpenRecentAtStartup = true;
    bool _canShowDiagramObjectTypes = false;
    bool _canCreateParentForVectorTypes = false;
    bool _canExpandExternalAssets = true;
    bool _canExpandInternalObjects = true;
    bool _canKeepConstantScreenHeight = true;
    bool _canSortProperties = false;
    bool _isPreviewActiveInBackground = false;
    bool _canShowObjectArraysProperties = false;
    bool _canShowSafeFrame = true;
    bool _canUseSquareDiagramLines = false;
    bool _canShowTestClasses = false;
    bool _showingSelectArea = false;
    bool _canShowSelectedObject = true;
    eString _langID = "en";
    std::int32_t _platformID = PLATFORM_PC;
};

extern eEditorOptions theEditorOptions;
