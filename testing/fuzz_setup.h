// The one-time set-up of a fuzz target, called from LLVMFuzzerInitialize with its arguments:
// fatal reports throw eErrorfException without printing, no dialog shows or waits, and the
// target's own console output is dropped (the C++ streams fail; libFuzzer is asked for
// -close_fd_mask=3, which keeps its own and the sanitizers' reports): readers that print every
// complaint would otherwise spend most of a run writing. A later -close_fd_mask=0 on the command
// line shows the output again. startFileFuzzing also gives the run a private media folder, in
// memory (/dev/shm) where there is one, removed at exit; each input is written into it with
// fuzzFolder().put.
#pragma once

#include "testing/media_folder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void startFuzzing(int* argc, char*** argv);
void startFileFuzzing(int* argc, char*** argv);
// The folder startFileFuzzing made.
MediaFolder& fuzzFolder();

// One input standing for several files: the pieces between lines "#file" (at least one).
std::vector<std::string> splitFuzzInput(const std::uint8_t* data, std::size_t size);
