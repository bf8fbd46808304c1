/*
 * Keeps one global set of preview render targets and role colours for the customisation screens.
 * load creates both and unload drops them; installCustomizatorMedia registers that pair as a
 * static resource step and hands the scoreboard a lookup into the same colours.
 */
#include "game/screens/customizator_media.h"

#include "data/global_settings.h"

#include "engine/render/render_to_bitmap.h"
#include "game/framework/gamelet/static_resources.h"
#include "game/screens/scoreboard.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eUICustomizatorMedia, eRefCounter, eCreate<eUICustomizatorMedia>, noMsgHandler);

eUICustomizatorMedia theUICustomizatorMedia;

namespace {

// The rider roles (RIDER, TRAINER, JUMPER, REPORTER, COWBOY, BREEDER, CARETAKER) by their
// persistent-value cells.
struct RoleRow {
    std::int32_t cell;
    eRoleColour colour;
};
// The customizator screen's own role table uses the same cells and asks for colours by cell, so a
// cell changed in only one of the two tables would turn that role's stars black.
constexpr RoleRow ROLES[] = {
    {161, {1.0f, 0.0f, 0.0f}}, {162, {1.0f, 0.5f, 0.0f}}, {167, {1.0f, 1.0f, 0.0f}},
    {165, {0.0f, 1.0f, 0.0f}}, {164, {0.0f, 0.0f, 1.0f}}, {166, {0.5f, 0.0f, 1.0f}},
    {163, {1.0f, 0.0f, 1.0f}},
};

void loadMedia() {
    theUICustomizatorMedia.load();
}

void unloadMedia() {
    theUICustomizatorMedia.unload();
}

} // namespace

eUICustomizatorMedia::eUICustomizatorMedia() = default;
eUICustomizatorMedia::~eUICustomizatorMedia() = default;

void eUICustomizatorMedia::load() {
    _renderer = createRenderToBitmapHelper();
    int size = theGlobalSettings.wii ? PREVIEW_SIZE_WII : PREVIEW_SIZE;
    _renderer->createTargets(PREVIEW_COUNT, size, size);
    // Clearing first keeps a second load from listing each role twice.
    _roles.clear();
    for (const RoleRow& row : ROLES)
        _roles.push(Role{row.cell, row.colour});
}

void eUICustomizatorMedia::unload() {
    _renderer = nullptr;
    _roles = eArray<Role>();
}

eRef<eRenderToBitmapHelper> eUICustomizatorMedia::getRenderer() const {
    return _renderer;
}

eRoleColour eUICustomizatorMedia::getRoleColour(int cell) const {
    for (int i = 0; i < _roles.count(); ++i)
        if (_roles[i].cell == cell)
            return _roles[i].colour;
    return {};
}

void installCustomizatorMedia() {
    addStaticResourceStep({"theUICustomizatorMedia.load()", loadMedia, unloadMedia});
    // The scoreboard tints its skill symbols with the roles' colours.
    setRoleColourLink([](int role) {
        // The lookup runs at each call and reads the table as it is then; before load and after
        // unload the table is empty and the answer is black.
        eRoleColour c = theUICustomizatorMedia.getRoleColour(role);
        return ePoint3(c.r, c.g, c.b);
    });
}
