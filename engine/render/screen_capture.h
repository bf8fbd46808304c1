// Screenshots and video capture of the rendered frames. Screenshots are 32-bit Targa files
// numbered from 0001 in the game title's folder of the user's pictures folder; a video is an
// uncompressed AVI file of 30 frames a second under "screens/" in the per-user folder, one frame
// per call. Both read the colour buffer while post-processing is on, else render target 0.
// Main thread only; failures are warnings and never stop the frame.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"

#include <array>
#include <cstdint>

class eBitmap;

// The user's pictures folder: XDG_PICTURES_DIR of user-dirs.dirs ($XDG_CONFIG_HOME, else
// ~/.config) with $HOME expanded, else $HOME/Pictures; ends in '/'. Without a home folder it is
// empty (the working directory).
eString getPicturesFolder();
// The pictures folder followed by the localised game title and '/'.
eString getScreenshotFolder();
// The next free "<folder>NNNN.tga", counting on from the run's last screenshot number.
eString nextScreenshotPath(const eString& folder);
// Saves the current frame as the next numbered screenshot; the path written, or empty.
eString takeScreenshot();
// Saves the current frame as a screenshot under that name; false (with the warning) when the
// frame cannot be read.
bool saveScreenshot(const eString& path);

// The picture in the renderer's colour buffer (render target 0 while post-processing is off)
// as a new RGBX8 bitmap, top row first; null without a device.
eRef<eBitmap> captureColorBuffer();

// The frame drawn so far, for a photo: captureColorBuffer's bitmap, or null with a warning when
// there is none or the colour target has no area (a minimised window).
eRef<eBitmap> captureBackBuffer();

// The file-name part of the current level's base path (after the last '\' and then '/').
eString getCaptureBaseName();

// The compression choice remembered between captures ("AVICodec" in the per-user
// "capture.ini"): a 44-byte record whose second four bytes name the codec. Only uncompressed
// frames ("DIB ") are written here, which is also the unattended choice.
using AviCodecRecord = std::array<std::uint8_t, 44>;
AviCodecRecord loadAviCodecRecord();
bool storeAviCodecRecord(const AviCodecRecord& record);

// Opens the next free "screens/<base>_NNN.avi"; true when frames may be appended.
bool captureAvi();
void captureAviFrame();
void captureAviStop();
bool isCapturingAvi();
