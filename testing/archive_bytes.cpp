/*
 * Writes an object graph into a local Archive and reads one back; the bytes are copied out because
 * the Archive's buffer ends with the function.
 */
#include "testing/archive_bytes.h"

#include "lang/archive.h"

std::vector<std::uint8_t> archiveBytes(eObject* root, int version, bool stateOnly) {
    Archive archive;
    archive.beginWrite(version, stateOnly);
    archive.serializeObject(root);
    archive.endWrite();
    return std::vector<std::uint8_t>(archive.data(), archive.data() + archive.size());
}

eObject* readArchiveRoot(const std::vector<std::uint8_t>& bytes, int oldest, int newest) {
    return loadObjectFromArchive(bytes.data(), int(bytes.size()), oldest, newest);
}
