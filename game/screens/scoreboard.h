// eUIScoreboard: the end-of-activity board. A script adds score entries (times, numbers, places,
// grades, skill increases, unlocks, notes, headings), a title and a picture, and shows it; the
// board lays the entries into the three rows of its right pane ("scores.content") and of its
// bottom pane ("bottomPane.content"). It opens and closes with the asset's "show" and
// "show_back"; the entries stay until the action "back".
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUIArrayArea;
class eUIImage;
class eUINode;
class eUITextArea;

struct eScoreEntry {
    eWString text;
    int kind = 0;
    float value = 0.0f;
};
template <>
struct eRelocatable<eScoreEntry> : std::true_type {};

// The tint of a rider role's symbol (161 to 167), given by the customisation media list.
using eRoleColourLink = ePoint3 (*)(int role);
// Installed at start-up; without one every role is white.
void setRoleColourLink(eRoleColourLink link);

class eUIScoreboard : public eUIRoot {
    E_CLASS(eUIScoreboard)

    enum Kind {
        TIME,
        NUMBER,
        PLACE,
        LABEL,
        SKILL_INCREASE,
        UNLOCKED,
        NOTE,
        HEADING,
        GRADE,
    };
    static constexpr int ROWS = 3;

    eUIScoreboard();
    ~eUIScoreboard() override;

    // Binds the nodes and checks that both panes have the rows the board writes to.
    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;
    // "back" closes the board and drops its entries.
    void processAction(const eString& action) override;

    void show(bool visible);
    // The entries stay until "back".
    void clear() {}
    void addScore(const eWString& text, int kind, float value);
    void setTitle(const eWString& text);
    void setBitmap(const eString& name) { _bitmapName = name; }
    const eArray<eScoreEntry>& scores() const noexcept { return _scores; }

    static int meta(eObject* object, eMsg* msg);

private:
    struct RightRow {
        eUITextArea* label = nullptr;
        eUITextArea* value = nullptr;
        eUITextArea* grade = nullptr;
    };
    struct BottomRow {
        eUITextArea* text = nullptr;
        eUINode* icon = nullptr;
        eUIImage* tint = nullptr;
    };
    void checkRows();
    RightRow rightRow(int index) const;
    BottomRow bottomRow(int index) const;
    void build();
    // Returns the right rows the entry takes.
    int showRight(const eScoreEntry& entry, int row);
    void clearRight(int index);
    void showBottom(const eScoreEntry& entry, int row);
    void showPicture();

    float _elapsed = 0.0f;
    eArray<eScoreEntry> _scores;
    eRef<eUIImage> _img;
    eRef<eUIArrayArea> _scoresContent;
    eRef<eUIArrayArea> _bottomContent;
    eRef<eUITextArea> _title;
    eString _bitmapName;
};
