// The peer of the save benchmarks: what any program does to replace a file safely, written plainly
// (write a temporary, fsync, rename over the old file, fsync the folder).
#pragma once

#include "bench/support/paired_runs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace bench {

inline double plainSaveWriteSeconds(const std::string& folder, const std::uint8_t* bytes, std::size_t size) {
    const std::string path = folder + "/plain.sav";
    const std::string temporary = path + ".tmp";
    return timed([&] {
        int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (std::size_t done = 0; done < size;) {
            ssize_t n = write(file, bytes + done, size - done);
            if (n <= 0)
                std::abort();
            done += std::size_t(n);
        }
        if (fsync(file) != 0 || close(file) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0)
            std::abort();
        int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        fsync(directory);
        close(directory);
    });
}

} // namespace bench
