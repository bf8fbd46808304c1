// eContestChoice: the screen on which the player picks the next championship contest. Eight
// contests turn on a carousel of map pictures ("left"/"right", wrapping round); the shown one
// offers jumping, dressage and cross-country, open or closed by the saved results (or all open in
// "multiplayer" mode), with the medal of each in single player. The whole layout is built in code;
// the arrows, entries and back button are action nodes. A closed contest is explained through the
// "infobox" gadget; without one the screen warns once, at its first action, and shows no reason. The owner
// hears "contestChosen", "contestChosenMultiplayer", "backPressed" and "closed". Main thread only.
#pragma once

#include "engine/material/material.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUIArrayArea;
class eUIImage;
class eUIInfobox;
class eUITextArea;

class eContestChoice : public eUIRoot {
    E_CLASS(eContestChoice)

    static constexpr int CONTESTS = 8;
    enum Discipline : int { JUMPING, DRESSAGE, CROSS_COUNTRY };

    eContestChoice();
    ~eContestChoice() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void processAction(const eString& action) override;

    eWString getContestName();
    // "J", "D" or "C" and the contest number: "J1" to "C8".
    eString getContestLevelName();
    int getContestType() { return _discipline; }
    eWString getContestTypeName();

    // Recomputes the open groups and the shown contest's flags from the results.
    void updateAvailability();
    void updateDisciplines();
    void updateInfobox();
    void updateMedals();
    bool isDisciplineOpen(int discipline) const;

    int contestIndex() const noexcept { return _contestIndex; }
    bool isGroupOpen(int group) const { return _groupOpen[group]; }
    bool isContestOpen() const noexcept { return _contestOpen; }
    bool isDressageDone() const noexcept { return _dressageDone; }
    bool isPreviousContestDone() const noexcept { return _previousContestDone; }
    bool isChosen() const noexcept { return _chosen; }
    bool isClosing() const noexcept { return _closing; }
    bool isMultiplayerMode() const;
    eUIArrayArea* rootArea() const noexcept { return _rootArea.get(); }
    eUIImage* background() const noexcept { return _background.get(); }
    eUIImage* map(int index) const noexcept { return _maps[index].get(); }
    eUITextArea* contestNameText() const noexcept { return _contestName.get(); }
    eUIImage* leftArrow() const noexcept { return _leftArrow.get(); }
    eUIImage* rightArrow() const noexcept { return _rightArrow.get(); }
    eUITextArea* entry(int discipline) const noexcept { return _entries[discipline].get(); }
    eUIImage* medal(int discipline) const noexcept { return _medals[discipline].get(); }
    eUIImage* backButton() const noexcept { return _backButton.get(); }
    // Places 0, 1, 2 and no medal.
    eMaterial* medalBitmap(int place) const noexcept { return _medalBitmaps[place].get(); }

    static int meta(eObject* object, eMsg* msg);

    eString _mode;
    float _mapAspect = 2.0f;
    float _mapStartPosX = -1.0f;
    float _mapStartPosY = -1.0f;
    float _mapStartRot = -0.7853982f;
    float _mapChangingTime = 30.0f;
    float _enlightenmentTime = 30.0f;
    float _shadowShift = 0.2f;
    float _shadowAlpha = 0.5f;
    // The script property "infobox"; not owned.
    eUIInfobox* _infobox = nullptr;

private:
    void build();
    void buildDisciplines(eUIArrayArea* frame);
    void registerEffects();
    // Shows the map of the current contest only; a restart of the nodes shows them all again.
    void showOnlyCurrentMap();
    void choose(int discipline);
    void browse(int step);
    // The infobox's text; nothing without an infobox.
    void showInfo(const eWString& text);

    int _contestIndex = 0;
    int _discipline = JUMPING;
    bool _groupOpen[4] = {};
    bool _contestOpen = false;
    bool _dressageDone = false;
    bool _previousContestDone = false;
    bool _chosen = false;
    bool _closing = false;
    bool _infoboxWarned = false;
    eWString _disciplineNames[3];
    eWString _contestNames[CONTESTS];
    eWString _messages[5];
    eRef<eMaterial> _medalBitmaps[4];
    eRef<eUIArrayArea> _rootArea;
    eRef<eUIImage> _background;
    eRef<eUIImage> _maps[CONTESTS];
    eRef<eUIArrayArea> _titleFrame;
    eRef<eUIArrayArea> _disciplineFrame;
    eRef<eUITextArea> _contestName;
    eRef<eUIImage> _leftArrow;
    eRef<eUIImage> _rightArrow;
    eRef<eUITextArea> _entries[3];
    eRef<eUIImage> _medals[3];
    eRef<eUIImage> _backButton;
    eRef<eRefCounter> _selectionEffects[6];
};
