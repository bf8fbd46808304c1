// What the level stream targets do with a stream "g": the group opens in the language, "a.ar" is
// grabbed, "b.bin" tested for existence and "voice.wav" read, in stream order, or the damage is
// reported and the stream closed.
#pragma once

#include "io/file_system.h"
#include "lang/exception.h"

#include <cstdint>
#include <vector>

inline void readLevelStreamGroup(const char* language) {
    try {
        eFS::beginGroup("g", language);
        for (const char* name : {"a.ar", "b.bin", "voice.wav"}) {
            if (name[0] == 'b') {
                fileExists(name);
                continue;
            }
            eFileHandle handle = openFile(name);
            int n = getFileSize(handle);
            std::vector<std::uint8_t> buffer(std::size_t(n > 0 ? n : 1));
            if (name[0] == 'a') {
                for (int left = n; left > 0;) {
                    const std::uint8_t* grabbed = nullptr;
                    int count = left;
                    eFS::grabData(handle, &grabbed, &count);
                    if (count <= 0)
                        break;
                    left -= count;
                }
            } else {
                readFile(handle, buffer.data(), n);
            }
            closeFile(handle);
        }
        eFS::finishGroup();
        eFS::endGroup();
    } catch (const eException&) {
        while (eFS::isStreamOpen())
            eFS::endGroup();
    }
}
