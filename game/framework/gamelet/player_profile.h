// ePlayerProfile: one player of the metagame, its nick and whether it plays left-handed. The
// metagame creates one per player through the class's factory and sets the nick; scripts read
// the nick as 8-bit text. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/string.h"

#include <cstdint>

class ePlayerProfile : public eRefCounter {
    E_CLASS(ePlayerProfile)

    ePlayerProfile() = default;

    // Narrowed for scripts, which take the nick as str.
    eString getNick() { return _nick.toNarrow(); }
    const eWString& nick() const noexcept { return _nick; }
    void setNick(const eWString& nick) { _nick = nick; }
    void setLeftHanded(bool on) noexcept { _leftHanded = on ? 1 : 0; }
    bool isLeftHanded() noexcept { return _leftHanded != 0; }

private:
    eWString _nick;
    std::uint8_t _leftHanded = 0;
};
