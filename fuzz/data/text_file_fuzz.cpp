// Arbitrary bytes as a text data file read by TextFileReader, line by line into a buffer whose
// size the first byte chooses (a line that does not fit is the reader's fatal report), with
// empty lines kept or not, the usual or a replaced comment marker, and the "$" end line on or
// off; then a warning at the last line. No crash, no hang, no read outside the file.
#include "data/text_file_reader.h"

#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];
    fuzzFolder().put("fuzz.txt", data + 1, size - 1);
    try {
        TextFileReader reader("fuzz.txt", options & 1);
        if (options & 2)
            reader.setCommentMarker("#");
        reader.setEndLineFlag(!(options & 4));
        std::vector<char> buffer(options & 8 ? 16 : 512);
        while (reader.readLine(buffer.data(), int(buffer.size()))) {
            if (std::strlen(buffer.data()) >= buffer.size())
                std::abort();
        }
        reader.warning("last line %i", reader.lineNumber());
    } catch (const eException&) {
    }
    return 0;
}
