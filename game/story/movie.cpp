/*
 * Loads the subtitles of a cutscene, pages them once against the UI font and draws the page that
 * is due while the cutscene runs. draw hands the cutscene's time to advanceTo, which picks the
 * page, then places its lines with shownLineCount and lineY. The wrapping uses the textSize,
 * margin and screen size at the time of load, so changing them later does not rewrap the pages.
 */
#include "game/story/movie.h"

#include "data/text_file_reader.h"

#include "engine/render/draw_context.h"
#include "gadgets/actor/rtc_file.h"
#include "gadgets/camera/fix_rapid_camera.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/enum_msg.h"
#include "ui/font.h"
#include "ui/ui_fonts.h"
#include "ui/ui_screen.h"

E_TABLE_CLASS_RECORD(eMovie, eUIRoot, eCreate<eMovie>, eMovie::meta);

namespace {

constexpr eErrorSite NO_RTC_FILE{"eMovie", 347};

} // namespace

eMovie::eMovie() = default;
eMovie::~eMovie() = default;

Actor* eMovie::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    Gadget* rtc = findGadget(state, &eRtcFile::typeInfo);
    if (!rtc)
        eErrorfAt(NO_RTC_FILE, "Needs eRtcFile gadget.");
    _rtc = static_cast<eRtcFile*>(rtc);
    load(_rtc->rtcName);
    return result;
}

void eMovie::load(const eString& cutscene) {
    eString fileName = subtitleFileName(cutscene);
    TextFileReader reader(fileName.c_str(), false);
    _entries = readSubtitleEntries(reader);
    _pages.clear();
    // -1 means no page yet, so the search in advanceTo begins at page 0. Without a font the
    // entries are kept but there are no pages.
    _current = -1;
    if (uiTextFont)
        _pages = pageSubtitles(_entries, *uiTextFont, textSize, margin, uiScreenWidth(), uiScreenHeight(),
                               cutscene, isRtcDebug());
}

bool eMovie::advanceTo(float frame, bool playing) {
    if (!playing) {
        // Rewinds to before the first page, so the next run of the cutscene starts its subtitles
        // afresh.
        _current = -1;
        for (eWString& line : _shown)
            line = eWString();
        return false;
    }
    int f = int(frame);
    // Looks only forward from the current page. With pages at 0, 60 and 120 and a jump from frame
    // 10 to 130, this draw shows the page of 60 and the next one that of 120.
    for (int i = _current + 1; i < _pages.count(); ++i) {
        if (_pages[i].start <= f) {
            _current = i;
            for (int k = 0; k < 3; ++k)
                _shown[k] = _pages[i].lines[k];
            break;
        }
    }
    return true;
}

int eMovie::shownLineCount() const {
    if (_shown[1].isEmpty())
        return 1;
    return _shown[2].isEmpty() ? 2 : 3;
}

float eMovie::lineY(int line) const {
    switch (shownLineCount()) {
    case 1:
        return 385.0f;
    case 2:
        return line == 0 ? 370.0f : 400.0f;
    default:
        // Three lines sit at 340, 370 and 400, so the last is level with the lower of two lines.
        return 340.0f + 30.0f * float(line);
    }
}

void eMovie::draw(eDrawContext* context) {
    bool playing = _rtc && _rtc->isPlaying() && !_rtc->isStarting();
    if (!advanceTo(playing ? _rtc->time : 0.0f, playing))
        return;
    if (uiTextFont) {
        if (context)
            context->setMaterial(uiTextFont.get(), 0);
        int lines = shownLineCount();
        for (int k = 0; k < lines; ++k)
            uiTextFont->drawText(_shown[k].c_str(), 10.0f, lineY(k), textSize, true, 1.0f, 1.0f, 1.0f, 1.0f,
                                 getBlend(), false, false, false, 0.0f);
    }
    // Reached only while playing, which implies that _rtc is set.
    if (isRtcDebug())
        _rtc->drawTimeline();
}

int eMovie::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("textSize", propertyOffset(&eMovie::textSize), 0.4f);
        e->enumFloatProp("margin", propertyOffset(&eMovie::margin), 10.0f);
    }
    return eUIRoot::typeInfo.handler()(object, msg);
}
