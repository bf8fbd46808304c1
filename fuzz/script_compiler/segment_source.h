// Fuzz inputs that stand for several files: the input is cut at lines "#file", and a script
// source serves an include of any name one of the pieces, chosen by the name, so includes and
// include cycles are reached without touching the disk.
#pragma once

#include "script/compiler/script_source.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

inline std::vector<std::string> splitFiles(const std::string& input) {
    std::vector<std::string> segments;
    const std::string marker = "\n#file\n";
    std::size_t start = 0;
    for (std::size_t at; (at = input.find(marker, start)) != std::string::npos; start = at + marker.size())
        segments.push_back(input.substr(start, at - start));
    segments.push_back(input.substr(start));
    return segments;
}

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
