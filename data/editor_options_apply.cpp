/*
 * Copies the tools' platform and language into the global settings; any platform but the Wii
 * leaves all platform flags clear.
 */
#include "data/editor_options_apply.h"

#include "data/global_settings.h"
#include "data/lang.h"

#include "xml/editor_options.h"

void applyEditorOptions() {
    theGlobalSettings.clearPlatform();
    if (theEditorOptions._platformID == eEditorOptions::PLATFORM_WII)
        theGlobalSettings.wii = true;
    theGlobalSettings.useConvertedBitmaps = false;
    // Must follow the flag changes it reads: wii gives quality 30.
    theGlobalSettings.updatePlatform();
    theLang.setLanguage(theEditorOptions._langID);
}
