// Arbitrary bytes as a swarm's member model name. A name is taken only when it cannot leave the
// quoted string of the member script: the text is then exactly the fixed script around the name,
// with no other quote, backslash or line break; a refused name holds one of them.
#include "gadgets/ai/boids.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    // The name as a level's property gives it: up to its first zero byte.
    std::string name(reinterpret_cast<const char*>(data), size);
    name.resize(std::strlen(name.c_str()));
    const bool unsafe = name.find_first_of("\"\\\r\n") != std::string::npos;
    eString text;
    const bool taken = eBoids::memberScript(eString(name.c_str()), text);
    if (taken == unsafe)
        std::abort();
    if (!taken)
        return 0;
    const std::string script = text.c_str();
    const std::string head = "?simulated actor rybeczka { prop misc.mesh = \"";
    const std::string tail = "\" prop misc.xref = true }";
    if (script != head + name + tail)
        std::abort();
    int quotes = 0;
    for (char c : script)
        quotes += c == '"';
    if (quotes != 2 || script.find_first_of("\\\r\n") != std::string::npos)
        std::abort();
    return 0;
}
