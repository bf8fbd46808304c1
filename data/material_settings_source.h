// The material family's view of the run's settings (engine/material/material_settings.h): the
// target flags, "-useeb", "-lqt" and the quality of theGlobalSettings, and the colour keys of
// theMiscINI, read anew at every ask. Installed once at start-up.
#pragma once

void installMaterialSettingsSource();
