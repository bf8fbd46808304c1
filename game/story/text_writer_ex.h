// eTextWriterEx: dialogue on the screen. A story script selects one of up to four speaking actors
// and hands over a tag (setText; setTag in voice mode, which also speaks it through the actor's
// eSpeaking). The text is revealed glyph by glyph in a two-line window that scrolls; the owner
// hears "textFinished" once the last line has been held, and the page fades out over 7 frames.
// All writers share one pair of 61-character line fields and the rewind hint; the writer that
// last laid out text owns them, and only its restart clears them. A wrapped line never holds more
// than 60 glyphs: the rest goes to the next line. Pad button 8 skips a voiced line. Fatal: setTag
// outside voice mode, setActor outside 0..3, unknown animations, unbound actors. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "gadgets/actor/speaking.h"
#include "game/story/tag_checker.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"

class eBitmap;
class eGroup;
class eMaterial;
class eTextField;
class eTextureStorage;

class eTextWriterEx : public eTagCheckerInterface,
                      public ePostDrawCallback,
                      public ePostUpdateCallback,
                      public eSpeechPacer {
    E_CLASS(eTextWriterEx)

    static constexpr int FIELD_CAPACITY = 61;
    static constexpr int MAX_LINE_GLYPHS = FIELD_CAPACITY - 1;
    static constexpr int MAX_ACTORS = 4;
    static constexpr float FADE_FRAMES = 7.0f;
    static constexpr float HOLD_FRAMES = 15.0f;
    static constexpr int SKIP_BUTTON = 8;

    eTextWriterEx();
    ~eTextWriterEx() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void onStateEnter(State*) override {}
    void update(eAnimate* animation) override;
    void restart() override;
    void checkAnim(const eString& anim, int actorIndex, State* state) override;
    // In voice mode setTag speaks its tag.
    bool speaksWith(const char* messageName) const override;

    // The first line cut off text (60 glyphs at most).
    virtual eWString wrapLine(eWString& text);
    virtual void layoutText();

    void onPostDraw(eDrawContext* context) override;
    void onPostUpdate() override;
    void fitLetterTimeToVoice(float frames) override;

    // The script messages.
    void setTag(const eString& tag);
    void setText(const eString& text);
    void setActor(float n);
    void setAnim(const eString& name);
    void sendToActors(const char* name);
    // The storage's bitmap becomes the icon; null, or a storage without a bitmap, takes it away.
    void setIcon(eTextureStorage* storage);
    void setIconBitmap(eBitmap* bitmap);
    eBitmap* icon() const noexcept { return _icon.get(); }
    // One post-update step of dt frames (onPostUpdate passes the current scene's).
    void advance(float dt);
    // The skip button as the update reads it.
    void handleSkip(bool buttonDown);
    void bindActor(const eString& name);

    float letterTime() const noexcept { return _letterTime; }
    const eWString& wideText() const noexcept { return _wideText; }
    int lineGlyphs(int line) const noexcept { return _lineGlyphs[line]; }
    bool isFinished() const noexcept { return _finished; }
    bool isFading() const noexcept { return _fading; }
    bool isDone() const noexcept { return _done; }
    float holdTime() const noexcept { return _holdTime; }
    int currentActor() const noexcept { return _currentActor; }
    const eArray<Actor*>& actors() const noexcept { return _actors; }

    static eTextField* lineField(int line);
    static eTextField* rewindField();
    static Actor* lastWriterOwner();
    static int instanceCount();

    static int meta(eObject* object, eMsg* msg);

    float topMargin = 300.0f;
    float leftMargin = 50.0f;
    float textSize = 0.5f;
    float lineSpacing = 30.0f;
    float iconPosX = 10.0f;
    float iconPosY = 400.0f;
    float iconScl = 1.0f;
    float colorR = 0.8f, colorG = 0.8f, colorB = 0.8f;
    eString actorName[MAX_ACTORS] = {eString("."), eString("."), eString("."), eString(".")};
    float numInterpolationFrames = 0.0f;
    bool isVoiceMode = false;
    bool hideLastLine = true;
    bool centerText = false;
    float rightMargin = 16.0f;
    eString variableName;

private:
    void resetPage();
    void startPage(float r, float g, float b, float a);
    eSpeaking* currentSpeaker() const;

    eArray<Actor*> _actors;
    eArray<eSpeaking*> _speakers;
    eString _text;
    eWString _wideText;
    bool _converted = false;
    bool _hasVoice = false;
    float _timer = 0.0f;
    int _letterIndex = 0;
    int _line = 0;
    int _lineCut = 0;
    int _lineGlyphs[2] = {0, 0};
    bool _allLaidOut = false;
    bool _fading = false;
    bool _done = false;
    float _holdTime = 0.0f;
    int _fadeCount[2] = {-1, -1};
    float _letterTime = 3.0f;
    eRef<eBitmap> _icon;
    eRef<eMaterial> _iconMaterial;
    int _currentActor = 0;
    bool _finished = false;
    bool _skipLatch = false;
    int _varValue = 0;
    bool _callbacksAdded = false;
};
