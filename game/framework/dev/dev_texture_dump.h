// The developer texture dump: every distinct bitmap of the materials under a node, and under the
// nodes that actors' script states hold, written once as a Targa file "<folder>/<name>.tga" (names
// "noname_<i>" when the bitmap has none). The folder is a data name ("c:/tmp/tex" lands in the per-user
// folder) and is made when missing. A bitmap's name comes from level files, so its path separators and drive
// colons become '_': every file lands in the folder itself. Main thread only.
#pragma once

#include "lang/string.h"

class eNode;

// The number of files written; bitmaps without pixels are passed over.
int dumpSceneTextures(eNode* root, const char* folder);
// The file name a bitmap name becomes (without folder or suffix).
eString textureDumpFileName(const eString& bitmapName, int unnamedIndex);
