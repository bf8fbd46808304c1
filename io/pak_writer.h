// Writes sequential level streams (".PAK"): the 256-byte header, the items of the common
// part, then one block of items per language, every item on a 128-byte boundary. Items are
// written in the order they are added, which must be the order in which the loader opens
// them.
// The game only reads these files: the packer and the readers' tests write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PakWriter {
public:
    // Throws std::invalid_argument for a group name of more than 79 characters.
    explicit PakWriter(const std::string& groupName);

    // Adds an item to the common part, or to the language block begun last.
    void addItem(const std::string& name, const std::vector<std::uint8_t>& content);
    // An item without data that answers the existence test for name.
    void addExistenceMarker(const std::string& name);
    // The items added from now on form the block of this language (at most 20 blocks).
    void beginLanguage(const std::string& code);

    std::vector<std::uint8_t> build() const;

private:
    struct Block {
        std::string code;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t>& current();

    std::string _group;
    std::vector<std::uint8_t> _common;
    std::vector<Block> _languages;
};
