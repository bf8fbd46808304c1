// The customisation classes for the class table: the bank's item tree and the asset manager.
// Bind before the table registers; main thread only.
#pragma once

void bindCustomisationClasses();
