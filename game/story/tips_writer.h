// eTipsWriter: a hint box with a portrait that unfolds under the UI's "OrthoNode", shows a
// localised tip of up to three lines and has the owner's eSpeaking speak it when the tag has a
// voice. show unfolds it over 10 frames, hide folds it away from wherever it is. The box and the
// three text fields are shared by every tips writer; the fields go with the last writer. Missing
// "OrthoNode" or eSpeaking, and unknown constant tags in the state's code, are fatal at begin.
// Main thread only.
#pragma once

#include "game/story/tag_checker.h"
#include "lang/ref.h"
#include "lang/string.h"

class eGroup;
class eNode;
class eSpeaking;
class eTextField;
class eTransform;

class eTipsWriter : public eTagCheckerInterface {
    E_CLASS(eTipsWriter)

    static constexpr int FIELDS = 3;
    static constexpr int FIELD_CAPACITY = 100;
    static constexpr float OPEN_FRAMES = 10.0f;

    eTipsWriter();
    ~eTipsWriter() override;

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;
    // setText speaks a voiced tip.
    bool speaksWith(const char* messageName) const override;

    void show();
    void hide();
    void setText(const eString& tag);
    // The box opened or closed by a frame step of s frames.
    void advance(float s);

    float openTime() const noexcept { return _openTime; }
    int mode() const noexcept { return _mode; }
    eTransform* root() const noexcept { return _root; }
    static eTextField* field(int index);

    static int meta(eObject* object, eMsg* msg);

    bool isHelmetTip = false;

private:
    void layout();

    eWString _tipText;
    bool _hasVoice = false;
    int _mode = 0;
    float _openTime = 0.0f;
    float _centreWidth = 500.0f;
    float _boxHeight = 96.0f;
    eGroup* _ortho = nullptr;
    // The box belongs to the scene under "OrthoNode"; the writers hold it while they live.
    eRef<eTransform> _rootHold;
    eTransform* _root = nullptr;
    eNode* _portrait = nullptr;
    eNode* _leftPiece = nullptr;
    eNode* _helmetPiece = nullptr;
    eTransform* _xformL = nullptr;
    eSpeaking* _speaker = nullptr;
};
