// The asset folder of a source file: the folder the level build writes that asset's output into.
// Sources live under the asset roots "levels", "objects", "fx", "characters", "gpobjects", "powerup"
// and "bullets"; an asset is the root's sub-folder that holds the file. Paths use '\' and any letter
// case, and are relative to the data root.
#pragma once

#include "lang/string.h"

// "levels\test01\max\test01.max" gives "levels\test01". A path under no asset root gives the folder
// that holds the file, and a bare file name gives the name without its extension.
eString assetFolderOf(const eString& sourcePath);
