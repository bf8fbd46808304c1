// Compiled into each test program that compares pictures, with that program's QUILL_REFERENCE_DIR:
// every library keeps its reference pictures beside its own tests.
#include "testing/render_fixture.h"

std::string referencePath(const std::string& name) {
    return std::string(QUILL_REFERENCE_DIR) + "/" + name + ".png";
}
