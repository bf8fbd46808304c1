// The texture dump: every distinct bitmap of the geometry materials below a node (layers in
// order, then the normal map), and below the nodes actors' script states hold, written once as
// "c:/tmp/tex/<name>_H<handle>.tga". The name is the bitmap's with '\', '/', '.' and ':' turned
// into '_' (so every file lands in the folder itself), or "noname_<i>" counted from 1; the handle
// is the device texture's name (0 without one). The device texture is released for the write and
// uploaded again. The folder is made when missing. Main thread only.
#pragma once

#include "lang/string.h"

class eNode;

// Into "c:/tmp/tex".
void saveTextures(eNode* root);
// Into another folder (a data name); the number of files written. Bitmaps without pixels the
// writer takes (compressed or kept as a file image) are passed over.
int saveTexturesTo(eNode* root, const char* folder);
// The file name (without folder and extension) of a bitmap name and its device handle.
eString textureDumpName(const eString& bitmapName, int unnamedIndex, unsigned handle);
