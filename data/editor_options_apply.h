// applyEditorOptions: what the editing tools' settings (theEditorOptions) change in the running
// program: the platform to preview replaces the global settings' platform (the converted
// bitmaps switched off) and the language to show becomes the localisation's text and voice
// language. The game itself never calls it. Main thread only.
#pragma once

void applyEditorOptions();
