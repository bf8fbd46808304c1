// eMovie: the subtitles of a real-time cutscene, an overlay screen beside the eRtcFile gadget of
// the same actor. Begin reads "movies\<cutscene>.txt" and pages it once (see subtitles.h); while
// the cutscene plays each draw shows the next page whose start frame has been reached (one page a
// draw, so a jump over several shows them in turn). Without an eRtcFile, begin is fatal. Main
// thread only.
#pragma once

#include "game/story/subtitles.h"
#include "lang/array.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eRtcFile;

class eMovie : public eUIRoot {
    E_CLASS(eMovie)

    eMovie();
    ~eMovie() override;

    Actor* begin(Actor* owner, State* state) override;
    void draw(eDrawContext* context) override;
    bool isOverlay() const override { return true; }

    // The page shown at cutscene frame f (one step of the draw, without drawing); false when no
    // cutscene plays.
    bool advanceTo(float frame, bool playing);
    // The y of each shown line, by the number of lines shown.
    int shownLineCount() const;
    float lineY(int line) const;

    const eArray<eSubtitlePage>& pages() const noexcept { return _pages; }
    const eArray<eSubtitleEntry>& entries() const noexcept { return _entries; }
    int current() const noexcept { return _current; }
    const eWString& shown(int line) const noexcept { return _shown[line]; }
    // Reads and pages a file (begin does this with its cutscene's name).
    void load(const eString& cutscene);

    static int meta(eObject* object, eMsg* msg);

    float textSize = 0.4f;
    float margin = 10.0f;

private:
    eRtcFile* _rtc = nullptr;
    eArray<eSubtitleEntry> _entries;
    eArray<eSubtitlePage> _pages;
    int _current = -1;
    eWString _shown[3];
};
