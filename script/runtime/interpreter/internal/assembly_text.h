// Text helpers the assembler and the fixture reader share.
#pragma once

#include <string>

namespace assembly_text {

// The text without its leading and trailing blanks, tabs and carriage returns.
inline std::string trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

} // namespace assembly_text
