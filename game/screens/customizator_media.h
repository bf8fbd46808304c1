// eUICustomizatorMedia, the one static "theUICustomizatorMedia": what the customisation screens
// share for the whole run, the renderer that draws the previews of customisation choices into 18
// bitmaps (preview i is button i of a customisation screen: two pages of 9) and the colour of
// each rider role, keyed by the role's persistent-value cell. The game application loads it with
// its static resources (installCustomizatorMedia adds that step) and unloads it again; a later
// load builds everything anew. Screens keep their own reference to the renderer, so an unload
// leaves theirs alive. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"

#include <cstdint>

class eRenderToBitmapHelper;

struct eRoleColour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    bool operator==(const eRoleColour&) const = default;
};

class eUICustomizatorMedia : public eRefCounter {
    E_CLASS(eUICustomizatorMedia)

    static constexpr int PREVIEW_COUNT = 18;
    static constexpr int PREVIEW_SIZE = 256;
    static constexpr int PREVIEW_SIZE_WII = 128;

    eUICustomizatorMedia();
    ~eUICustomizatorMedia() override;

    // A new renderer with its previews (128 x 128 with "-wii", else 256 x 256) and the role table.
    void load();
    // Releases the renderer and frees the table.
    void unload();

    // Null before load.
    eRef<eRenderToBitmapHelper> getRenderer() const;
    // The colour of the role with that cell, (0, 0, 0) for any other cell.
    eRoleColour getRoleColour(int cell) const;
    int roleCount() const noexcept { return _roles.count(); }

private:
    struct Role {
        std::int32_t cell;
        eRoleColour colour;
    };

    eRef<eRenderToBitmapHelper> _renderer;
    eArray<Role> _roles;
};

extern eUICustomizatorMedia theUICustomizatorMedia;

// Adds the media list's load and unload to the game application's static resources and gives the
// scoreboard its role colours.
void installCustomizatorMedia();
