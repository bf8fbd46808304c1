// The AI-state test aid: with QUILL_AISTATE naming a file, one line "<frame> <crc32>" at the end of
// every frame over each registered enemy's position, yaw, group and coin state, every semaphore,
// the attack counts of the groups and the engine's random seed. Written through the shared digest
// writer; nothing is registered or written without the variable. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/digest_file.h"

#include <cstdint>

class eGroupManager;

// The checksum of the manager's present state.
std::uint32_t aiStateCrc(const eGroupManager& manager);

class eAIStateDigest final : public ePreRestartCallback, public ePostTickCallback {
public:
    eAIStateDigest() noexcept : _file("QUILL_AISTATE") {}
    void onPreRestart() override { _frame = 0; }
    void onPostTick() override;

private:
    eDigestFile _file;
    std::int64_t _frame = 0;
};

// Registers one writer with the application when QUILL_AISTATE names a file.
void installAIStateDigest(eApplication& application);
