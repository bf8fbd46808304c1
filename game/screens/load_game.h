// eUILoadGame: the save-slot screen, for loading a saved game (isLoadMode) or choosing the slot of
// a new one. It shows six slot rows, an information panel about the selected slot, an OK button
// and, at the start level only, a back button, all built in code. The owner's script reads the
// memory card and fills rows and panel through the setters; the choice comes back as
// "slotSelected", "selectionConfirmed" or "back", and "getSelectedSlot". Rows and buttons are
// action nodes: a row presses "pressedSlot<i>" and selects "selectionChangedTo<i>"; an entry that
// is not active has no action. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUIArrayArea;
class eUIImage;
class eUIMultiEffect;
class eUINode;
class eUIParallelEffect;
class eUITextArea;

class eUILoadGame : public eUIRoot {
    E_CLASS(eUILoadGame)

    static constexpr int SLOTS = 6;

    eUILoadGame();
    ~eUILoadGame() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void processAction(const eString& action) override;

    void setInfoMedals(float gold, float silver, float bronze);
    void setInfoName(const eWString& name);
    void setInfoDifficulty(float level);
    void setSlotName(int slot, const eWString& name);
    int getSelectedSlot() const noexcept { return _selectedSlot; }
    void setInfoVisible(bool visible);
    void setBackEnabled(bool enabled);

    bool isSlotFilled(int slot) const noexcept { return _filled[slot]; }
    eUITextArea* slotText(int slot) const noexcept { return _slotTexts[slot].get(); }
    eUIArrayArea* row(int slot) const noexcept { return _rows[slot].get(); }
    eUIImage* marker(int slot) const noexcept { return _markers[slot].get(); }
    eUITextArea* nameText() const noexcept { return _nameText.get(); }
    eUITextArea* difficultyText() const noexcept { return _difficultyText.get(); }
    eUITextArea* medalText(int index) const noexcept { return _medalTexts[index].get(); }
    eUIArrayArea* infoPanel() const noexcept { return _infoPanel.get(); }
    eUIImage* okButton() const noexcept { return _okButton.get(); }
    eUIImage* backButton() const noexcept { return _backButton.get(); }
    eUITextArea* titleText() const noexcept { return _titleText.get(); }

    static int meta(eObject* object, eMsg* msg);

    bool _isLoadMode = false;

private:
    void buildSlots(eUIArrayArea* bigFrame, eUIParallelEffect* rowsStep, eUIParallelEffect* textsStep);
    void buildInfoPanel(eUIArrayArea* bigFrame);
    void buildButtons(eUIArrayArea* bigFrame, eUIParallelEffect* step);
    // Makes an entry pressable (its action) or not (none); the entry stays a collected node.
    void setEntryActive(eUINode* node, const eString& action, bool active);
    // The slot number behind the prefix, or -1 (with a warning naming the action) when it is not
    // one of the six.
    int slotOf(const eString& action, int prefixLength);
    void selectSlot(int slot);
    void hideAtRestart(eUINode* node);
    void blendIn(eUIMultiEffect* step, eUINode* node);

    eRef<eUIParallelEffect> _restartEffect;
    eRef<eUIArrayArea> _rows[SLOTS];
    eRef<eUITextArea> _slotTexts[SLOTS];
    eRef<eUIImage> _markers[SLOTS];
    eRef<eUITextArea> _nameText;
    eRef<eUITextArea> _difficultyText;
    eRef<eUITextArea> _medalTexts[3];
    eRef<eUIArrayArea> _infoPanel;
    eRef<eUIImage> _okButton;
    eRef<eUINode> _titleFrame;
    eRef<eUITextArea> _titleText;
    eRef<eUIImage> _backButton;
    eRef<eRefCounter> _pulses[2];
    eRef<eRefCounter> _highlights[SLOTS];
    bool _filled[SLOTS] = {};
    eWString _difficultyNames[3];
    eWString _emptyText;
    eWString _corruptedText;
    int _selectedSlot = -1;
    bool _confirmed = false;
    bool _backEnabled = false;
};
