// The one-time set-up of a fuzz target, run from LLVMFuzzerInitialize (or the first input):
// fatal reports throw eErrorfException without printing, no dialog shows or waits, and what the
// readers print on the console is dropped (libFuzzer's and the sanitizers' reports on standard
// error stay). startFileFuzzing also gives the run a private media folder, removed at exit;
// each input is written into it with MediaFolder::put.
#pragma once

#include "testing/media_folder.h"

void startFuzzing();
MediaFolder& startFileFuzzing();
