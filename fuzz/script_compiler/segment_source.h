// Fuzz inputs that stand for several files (cut with splitFuzzInput): a script source serves an
// include of any name one of the pieces, chosen by the name, so includes and include cycles are
// reached without touching the disk.
#pragma once

#include "script/compiler/script_source.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class SegmentSource : public ScriptSource {
public:
    explicit SegmentSource(std::vector<std::string> segments) : _segments(std::move(segments)) {}

    bool readFile(const char* path, std::string& contents) override {
        contents = _segments[std::hash<std::string>{}(path) % _segments.size()];
        return true;
    }

private:
    std::vector<std::string> _segments;
};
