/*
 * Builds a level stream in memory. Items are appended, each as a header and padded content, to the
 * common part or to the language block begun last; build() then copies the common part, fills in
 * the stream header and adds the blocks in order. The common part begins with zero bytes reserved
 * for that header, and every piece is a multiple of 128 bytes long, so items stay aligned when the
 * pieces are joined.
 */
#include "io/pak_writer.h"

#include "io/internal/le_bytes.h"

#include <stdexcept>

namespace {

constexpr std::size_t HEADER_SIZE = 256;
constexpr std::size_t ITEM_HEADER_SIZE = 128;
constexpr std::size_t ALIGNMENT = 128;
constexpr std::size_t GROUP_NAME_SIZE = 80;
constexpr std::size_t ITEM_NAME_SIZE = 112;
// The language table starts at byte 96 with 8 bytes per language, so 20 of them end exactly at the
// header's 256 bytes.
constexpr std::size_t MAX_LANGUAGES = 20;

void appendItem(std::vector<std::uint8_t>& out, const std::string& name,
                const std::vector<std::uint8_t>& content) {
    if (name.empty() || name.size() >= ITEM_NAME_SIZE)
        throw std::invalid_argument("item name must have 1 to 111 characters: '" + name + "'");
    std::size_t at = out.size();
    // Rounds up to whole units of 128: 130 bytes of content take 256, and empty content takes
    // none. The header records the unpadded size.
    std::size_t padded = (content.size() + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    out.resize(at + ITEM_HEADER_SIZE + padded, 0);
    putText(out, at, "item");
    putUint32(out, at + 4, std::uint32_t(content.size()));
    putText(out, at + 16, name);
    std::copy(content.begin(), content.end(), out.begin() + std::ptrdiff_t(at + ITEM_HEADER_SIZE));
}

} // namespace

PakWriter::PakWriter(const std::string& groupName) : _group(groupName), _common(HEADER_SIZE, 0) {
    if (groupName.size() >= GROUP_NAME_SIZE)
        throw std::invalid_argument("group name must have at most 79 characters: '" + groupName + "'");
}

std::vector<std::uint8_t>& PakWriter::current() {
    return _languages.empty() ? _common : _languages.back().bytes;
}

void PakWriter::addItem(const std::string& name, const std::vector<std::uint8_t>& content) {
    appendItem(current(), name, content);
}

// The '*' counts towards the name limit, so the name itself may have at most 110 characters.
void PakWriter::addExistenceMarker(const std::string& name) {
    appendItem(current(), "*" + name, {});
}

// There is no way back to the common part after the first call, so common items must be added
// before it.
void PakWriter::beginLanguage(const std::string& code) {
    if (_languages.size() == MAX_LANGUAGES)
        throw std::invalid_argument("a stream holds at most 20 language blocks");
    if (code.empty() || code.size() > 4)
        throw std::invalid_argument("language code must have 1 to 4 characters: '" + code + "'");
    _languages.push_back(Block{code, {}});
}

std::vector<std::uint8_t> PakWriter::build() const {
    std::vector<std::uint8_t> out = _common;
    // Readers refuse streams under 512 bytes; a nearly empty common part is padded.
    if (_languages.empty() && out.size() < 2 * HEADER_SIZE)
        out.resize(2 * HEADER_SIZE, 0);
    putText(out, 0, "VELK");
    // Covers the common part with its header and padding, but not the language blocks, which are
    // appended later.
    putUint32(out, 4, std::uint32_t(out.size()));
    putUint32(out, 12, std::uint32_t(_languages.size()));
    putText(out, 16, _group);
    // Each record is a code of up to 4 bytes followed by the block's size; the second language has
    // them at 104 and 108.
    for (std::size_t i = 0; i < _languages.size(); ++i) {
        putText(out, 96 + 8 * i, _languages[i].code);
        putUint32(out, 96 + 8 * i + 4, std::uint32_t(_languages[i].bytes.size()));
    }
    for (const Block& block : _languages)
        out.insert(out.end(), block.bytes.begin(), block.bytes.end());
    return out;
}
