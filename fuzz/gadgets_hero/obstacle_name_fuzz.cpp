// Obstacle actor names as a level may carry them. A sized answer must come from the prefix and three
// whole numbers that print back to the same sizes; an invisible one from the invisible prefix; and
// a folder after the sizes leaves them as they are.
#include "gadgets/hero/horse_obstacles.h"
#include "testing/fuzz_setup.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    // An exact-size copy, so that a read past the name is caught.
    std::string name(reinterpret_cast<const char*>(data), size);
    eObstacleSize sized;
    eObstacleNameKind kind = parseObstacleName(name, sized);
    switch (kind) {
    case eObstacleNameKind::SIZED: {
        if (!startsWithNoCase(name, "gpobjects\\obstacle_"))
            std::abort();
        for (int n : {sized.height, sized.width, sized.depth})
            if (n < 0 || n > 999999)
                std::abort();
        char again[64];
        std::snprintf(again, sizeof again, "gpobjects\\obstacle_%d_%d_%d", sized.height, sized.width,
                      sized.depth);
        eObstacleSize back;
        if (parseObstacleName(again, back) != eObstacleNameKind::SIZED || back.height != sized.height ||
            back.width != sized.width || back.depth != sized.depth)
            std::abort();
        break;
    }
    case eObstacleNameKind::INVISIBLE:
        if (!startsWithNoCase(name, "gpobjects\\obstacle_invisible"))
            std::abort();
        break;
    case eObstacleNameKind::INVALID:
        break;
    }
    // The script's folder may follow the sizes without changing them.
    if (kind == eObstacleNameKind::SIZED) {
        eObstacleSize inFolder;
        if (parseObstacleName(name + "\\_scripts\\x.def", inFolder) != eObstacleNameKind::SIZED ||
            inFolder.height != sized.height || inFolder.width != sized.width || inFolder.depth != sized.depth)
            std::abort();
    }
    return 0;
}
