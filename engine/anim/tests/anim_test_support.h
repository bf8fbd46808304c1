// What the controller tests share: the animation classes registered once with fatal reports
// thrown, and an archive round trip of one object through memory at the newest version.
#pragma once

#include "engine/anim/anim_classes.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/registration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class AnimClassesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ClassTable::isRegistered()) {
            bindAnimClasses();
            ClassTable::registerAll();
        }
        installErrorfThrower();
    }
};

inline std::vector<std::uint8_t> archived(eObject* root) {
    Archive archive;
    archive.beginWrite(177, false);
    archive.serializeObject(root);
    archive.endWrite();
    return std::vector<std::uint8_t>(archive.data(), archive.data() + archive.size());
}

// The root object read back, one reference held; a damaged archive is a fatal report.
inline eRef<eRefCounter> readBack(const std::vector<std::uint8_t>& bytes) {
    Archive archive;
    archive.openRead(bytes.data(), int(bytes.size()));
    archive.beginRead(0, 177, false);
    eObject* root = nullptr;
    archive.serializeObject(root);
    archive.endRead();
    return eRef<eRefCounter>(static_cast<eRefCounter*>(root));
}
