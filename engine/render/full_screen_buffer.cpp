/*
 * Keeps one buffer pointer and three control pointers as file-level globals behind plain setters
 * and getters, with no locking. Only resizePBuffer assigns the buffer, and it needs one to exist
 * already, so the pointer stays null and a resize leaves at its first check.
 */
#include "engine/render/full_screen_buffer.h"

#include <bit>
#include <iostream>

namespace {

eFSPBuffer* pBuffer = nullptr;
FloatValue* motionBlurCtrl = nullptr;
FloatValue* glowFilterCtrl = nullptr;
eFSMeshFX* currentMeshFX = nullptr;

} // namespace

bool isPowerOfTwo(std::uint32_t value) {
    return std::popcount(value) == 1;
}

std::uint32_t nextPowerOfTwo(std::uint32_t value) {
    if (value == 0)
        return 0;
    // bit_floor keeps the highest set bit: 600 gives 512, which differs, so the result is 1024,
    // while 512 comes back unchanged.
    std::uint32_t highest = std::bit_floor(value);
    return highest == value ? value : highest << 1;
}

eFSPBuffer* createFSPBuffer(int, int) {
    return nullptr;
}

eFSPBuffer* getFSPBuffer() {
    return pBuffer;
}

bool resizePBuffer(int width, int height) {
    if (!pBuffer)
        return false;
    int w = int(nextPowerOfTwo(std::uint32_t(width)));
    int h = int(nextPowerOfTwo(std::uint32_t(height)));
    // The rounded sizes are compared, so going from 1000 to 1020 wide changes nothing: both give
    // 1024.
    if (pBuffer->width == w && pBuffer->height == h)
        return false;
    delete pBuffer;
    pBuffer = createFSPBuffer(w, h);
    return true;
}

void gleSetFSMotionBlurCtrl(FloatValue* control) {
    motionBlurCtrl = control;
}

FloatValue* gleGetFSMotionBlurCtrl() {
    return motionBlurCtrl;
}

void gleSetFSGlowFilterCtrl(FloatValue* control) {
    std::cout << "gleSetFSGlowFilterCtrl\n";
    glowFilterCtrl = control;
}

FloatValue* gleGetFSGlowFilterCtrl() {
    return glowFilterCtrl;
}

void gleSetCurrentFSMeshFX(eFSMeshFX* effect) {
    if (effect && currentMeshFX)
        std::cout
            << "Warning: gleSetCurrentFSMeshFX function call with new mesh, when CurrentFSMeshFX was not "
               "released\n";
    currentMeshFX = effect;
}

eFSMeshFX* gleGetCurrentFSMeshFX() {
    return currentMeshFX;
}
