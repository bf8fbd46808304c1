// Readers and writers of the image files the engine uses directly. BMP and TGA are decoded into
// an ImageData (top row first); a DDS file is checked and kept whole in memory for the renderer.
// Malformed or unsupported files are fatal errors naming the file; every size a header claims
// is checked against the file before anything is allocated or read. The writers write the one
// BMP layout and the TGA layouts the readers accept. Main thread only.
#pragma once

#include "io/image_data.h"

#include <cstdint>
#include <cstdio>

class InputStream;

ImageData bmpLoad(const char* path);
ImageData bmpLoad(InputStream& in);
ImageData tgaLoad(const char* path);
ImageData tgaLoad(InputStream& in);
// Reads name with its extension replaced by "dds". With checkFourCC a compressed file in
// another format than DXT1 is loaded with a warning; a side that is not a power of two warns
// as well. The result has format FILE_IMAGE and the name as given.
ImageData ddsLoad(const char* name, bool checkFourCC);
ImageData ddsLoad(InputStream& in, bool checkFourCC);

// Palettised pictures are written as 8-bit BMP files, 3- and 4-byte ones as 24-bit files.
void bmpSave(std::FILE* stream, const ImageView& image);
void bmpSaveFile(const char* path, const ImageView& image);
// Top-left origin: colour-mapped for palettised pictures, else true colour (32 bits for RGBA8
// and RGBX8, 24 for RGB8).
void tgaSave(const char* path, const ImageView& image);

// A binary or text stream for writing, after the Retry/Ignore question for as long as the file
// cannot be opened and the answer is Retry; null on Ignore. Data names are mapped to host paths.
std::FILE* openFileForWrite(const char* path, const char* mode);
// Does nothing for a null stream or n = 0; a short write is a warning.
void writeFileBytes(const void* data, int n, std::FILE* stream);
