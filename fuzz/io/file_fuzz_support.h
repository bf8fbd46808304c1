// Shared set-up of the file-layer fuzz targets: fatal reports throw quietly, and both common
// paths name one private temporary folder, into which each input is written as the file (or,
// cut at lines "#file", the files) the reader opens.
#pragma once

#include "io/compressed_file.h"
#include "io/file_system.h"
#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "platform/unattended.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

inline std::string& fuzzFolder() {
    static std::string folder;
    return folder;
}

inline void startFileFuzzing() {
    installErrorfThrower();
    setErrorfThrows(true);
    setErrorfQuiet(true);
    setUnattended(true);
    std::cout.setstate(std::ios::failbit);
    std::cerr.setstate(std::ios::failbit);
    // Every input is written to disk: a folder in memory, where there is one, keeps that cheap.
    char memoryPattern[] = "/dev/shm/quill-fuzz-XXXXXX";
    char diskPattern[] = "/tmp/quill-fuzz-XXXXXX";
    char* pattern = mkdtemp(memoryPattern) ? memoryPattern : diskPattern;
    if (pattern == diskPattern && !mkdtemp(diskPattern))
        std::abort();
    fuzzFolder() = pattern;
    std::atexit([] { std::filesystem::remove_all(fuzzFolder()); });
    // Drive names ("c:/...") land in the per-user folder: keep it inside the private folder too.
    setenv("XDG_DATA_HOME", pattern, 1);
    setLocalCommonPath(pattern);
    setRemoteCommonPath(pattern);
}

inline void writeFuzzFile(const char* name, const std::uint8_t* data, std::size_t size) {
    std::string path = fuzzFolder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

// One input standing for several files: the pieces between lines "#file".
inline std::vector<std::string> splitFuzzInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    const std::string marker = "\n#file\n";
    std::size_t start = 0;
    for (std::size_t at; (at = input.find(marker, start)) != std::string::npos; start = at + marker.size())
        pieces.push_back(input.substr(start, at - start));
    pieces.push_back(input.substr(start));
    return pieces;
}
