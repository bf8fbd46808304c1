// Writes packed archives (".erpk"): the entries' data from the start of the file, then the
// table of 152-byte entries, then the 128-byte trailer with the count and "erpk". Entries are
// stored as given or as one zlib stream each. Names are stored as given (the reader
// compares them with canonical names without regard to case).
// The game only reads these files: the packer and the readers' tests write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ErpkWriter {
public:
    // Throws std::invalid_argument for a name that does not fit the entry (139 characters).
    void add(const std::string& name, const std::vector<std::uint8_t>& content, bool pack);
    std::vector<std::uint8_t> build() const;
    int count() const { return int(_entries.size()); }

private:
    struct Entry {
        std::string name;
        std::vector<std::uint8_t> stored; // the bytes in the file: packed or as they are
        std::uint32_t packedSize;         // 0 when stored as it is
        std::uint32_t size;
    };
    std::vector<Entry> _entries;
};
