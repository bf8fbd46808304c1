/*
 * Builds, copies, serializes, prints and compares a surface's lighting values. One serialize
 * routine serves both directions: the archive's version decides which fields are in the stream,
 * and fields an old stream lacks get fixed values only when reading. Both constructors and the
 * destructor keep a shared live count.
 */
#include "engine/material/material_state.h"

#include "lang/archive.h"
#include "lang/registration.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eMaterialState, eRefCounter, eCreate<eMaterialState>, noMsgHandler);

namespace {

std::int32_t theLiveCount = 0;

} // namespace

const std::int32_t& eMaterialState::liveCount() noexcept {
    return theLiveCount;
}

namespace {

constexpr int BASE_PART_VERSION = 116;
constexpr int EMISSIVE_VERSION = 113;
constexpr int SHININESS_VERSION = 114;
constexpr int A3D_VERSION = 118;

// The order x, y, z, w is part of the stored format, so changing it would misread existing
// archives.
void serializeColour(Archive& archive, ePoint4& colour) {
    archive.serialize(colour.x);
    archive.serialize(colour.y);
    archive.serialize(colour.z);
    archive.serialize(colour.w);
}

bool sameColour(const ePoint4& a, const ePoint4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Alpha is ignored, and the tolerance lets tiny non-zero components count as black.
bool blackSpecular(const ePoint4& c) {
    return std::fabs(c.x) < 0.0001f && std::fabs(c.y) < 0.0001f && std::fabs(c.z) < 0.0001f;
}

void printColour(std::ostream& out, const ePoint4& c) {
    out << "(" << c.x << ", " << c.y << ", " << c.z << ", " << c.w << ")";
}

} // namespace

eMaterialState::eMaterialState() {
    ++theLiveCount;
}

eMaterialState::eMaterialState(const eMaterialState& source, eCloner& cloner)
    : eRefCounter(source, cloner), ambient(source.ambient), diffuse(source.diffuse),
      emissive(source.emissive), specular(source.specular), shininess(source.shininess), a3d(source.a3d) {
    // The copy counts itself because the destructor decrements for it as well.
    ++theLiveCount;
}

eMaterialState::~eMaterialState() {
    --theLiveCount;
}

eObject* eMaterialState::clone(eCloner& cloner) {
    return new eMaterialState(*this, cloner);
}

void eMaterialState::serialize(Archive& archive) {
    const int version = archive.version();
    if (version >= BASE_PART_VERSION)
        eRefCounter::serialize(archive);
    serializeColour(archive, diffuse);
    serializeColour(archive, ambient);
    // Both colours are still read above, which keeps the stream position right, and only then
    // overwritten. A version 115 archive thus has no base part, gives grey for both, has its
    // emissive, specular and shininess read, and gets a3d = 1.
    if (archive.isReading() && version < BASE_PART_VERSION)
        ambient = diffuse = ePoint4(0.5f, 0.5f, 0.5f, 1.0f);
    if (version >= EMISSIVE_VERSION) {
        serializeColour(archive, emissive);
        serializeColour(archive, specular);
    } else if (archive.isReading()) {
        // Alpha becomes 0 here, whereas a newly constructed state has 1; equals compares emissive
        // alpha too, so the two differ there even though both are black.
        emissive = specular = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    if (version >= SHININESS_VERSION)
        archive.serialize(shininess);
    else if (archive.isReading())
        shininess = 0.0f;
    if (version >= A3D_VERSION)
        archive.serialize(a3d);
    else if (archive.isReading())
        a3d = 1;
}

eString eMaterialState::describe() const {
    // The colours are cast to double to match the %f conversions, and the pointer to unsigned long
    // long to match %llX on every pointer size.
    return eString::format(
        "MS: 0x%08llX: %sE:[%4.2f,%4.2f,%4.2f,%4.2f] A:[%4.2f,%4.2f,%4.2f,%4.2f] D:[%4.2f,%4.2f,%4.2f,%4.2f] "
        "S:[%4.2f,%4.2f,%4.2f,%4.2f]/%6.2f.",
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)), a3d ? "[A3D]" : "[---]",
        double(emissive.x), double(emissive.y), double(emissive.z), double(emissive.w), double(ambient.x),
        double(ambient.y), double(ambient.z), double(ambient.w), double(diffuse.x), double(diffuse.y),
        double(diffuse.z), double(diffuse.w), double(specular.x), double(specular.y), double(specular.z),
        double(specular.w), double(shininess));
}

void eMaterialState::dumpLighting(std::ostream& out) const {
    out << "material ambient:  ";
    printColour(out, ambient);
    out << "\nmaterial diffuse:  ";
    printColour(out, diffuse);
    out << "\nmaterial specular: ";
    printColour(out, specular);
    out << "\nmaterial emissive: ";
    printColour(out, emissive);
    out << "\nmaterial shinines: " << shininess << "\n";
}

bool eMaterialState::equals(const eMaterialState* other) const noexcept {
    if (!other)
        return false;
    // Ambient and diffuse are left out, so states that differ only in those count as equal.
    if (!sameColour(emissive, other->emissive) || a3d != other->a3d)
        return false;
    // With no specular colour the shininess has no visible effect, so black states with shininess
    // 1 and 50 are equal.
    if (blackSpecular(specular) && blackSpecular(other->specular))
        return true;
    return sameColour(specular, other->specular) && shininess == other->shininess;
}
