/*
 * Writes an object to an in-memory archive and returns its bytes, and loads a root object back
 * from such bytes, passing on an oldest and a newest version.
 */
#include "engine/scene/geometry/tests/geometry_test_support.h"

std::vector<std::uint8_t> archiveBytes(eObject* object, int version, bool stateOnly) {
    Archive archive;
    archive.beginWrite(version, stateOnly);
    archive.serializeObject(object);
    archive.endWrite();
    return std::vector<std::uint8_t>(archive.data(), archive.data() + archive.size());
}

eRef<eRefCounter> readArchive(const std::vector<std::uint8_t>& bytes, int oldest, int newest) {
    eObject* root = loadObjectFromArchive(bytes.data(), int(bytes.size()), oldest, newest);
    return eRef<eRefCounter>(static_cast<eRefCounter*>(root));
}
