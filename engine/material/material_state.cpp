#include "engine/material/material_state.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eMaterialState, eRefCounter, eCreate<eMaterialState>, noMsgHandler);

std::int32_t eMaterialState::liveCount = 0;

eMaterialState::eMaterialState() {
    ++liveCount;
}

eMaterialState::~eMaterialState() {
    --liveCount;
}
