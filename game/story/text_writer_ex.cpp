/*
 * Types a localized text onto the screen letter by letter, two lines at a time, then holds the
 * last page, reports textFinished to the owner and fades. setText and setTag go through startPage
 * to layoutText, which converts the tag and wraps it, and advance, called after each update, moves
 * the letters, scrolls and fades. The two line fields and the rewind sign belong to theShared and
 * serve all writers: the first begin creates them and the last destructor removes them. In voice
 * mode the writer also binds actors and lets their eSpeaking gadgets speak the tag.
 */
#include "game/story/text_writer_ex.h"

#include "data/lang.h"

#include "engine/anim/animate.h"
#include "engine/material/material.h"
#include "engine/render/draw_context.h"
#include "engine/render/quads.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/window/pads.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/node_refs.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/message_float.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/font.h"
#include "ui/text_field.h"
#include "ui/ui_fonts.h"
#include "ui/ui_manager.h"
#include "ui/ui_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

E_TABLE_CLASS_RECORD(eTextWriterEx, Gadget, eCreate<eTextWriterEx>, eTextWriterEx::meta);

namespace {

constexpr eErrorSite ACTOR_OUT_OF_RANGE{"eTextWriterEx", 278};
constexpr eErrorSite ACTOR_NOT_FOUND{"eTextWriterEx", 411};
constexpr float ICON_SIDE = 64.0f;
constexpr float ICON_SCREEN_HEIGHT = 480.0f;

// The window shared by every writer.
struct SharedFields {
    eRef<eGroup> group;
    eRef<eTextField> lines[2];
    eRef<eTextField> rewind;
    // True from the first begin until the last writer is destroyed. Code that touches the fields
    // tests this flag, because a writer can exist before any of them does.
    bool created = false;
    int instanceCount = 0;
    // The actor whose writer last laid out a line. It is a plain pointer that keeps nothing alive
    // and serves for comparison, so end has to clear it before the actor goes away.
    Actor* lastWriterOwner = nullptr;
};

SharedFields theShared;

// Gives 0 when there is no scene or no animation, and the writer then simply stands still.
float sceneFrameStep() {
    eScene* scene = eScene::current();
    return scene && scene->animation() ? scene->animation()->frameStep() : 0.0f;
}

eFont* fontOf(const eTextField* field) {
    eFont* font = field ? field->font() : nullptr;
    return font ? font : uiTextFont.get();
}

// Without a font the inline codes cannot be read, so the count falls back to code units.
int glyphsOf(const eWString& text, const eFont* font) {
    return font ? font->countGlyphs(text.c_str()) : text.length();
}

// The code units that hold the first `glyphs` glyphs of text ('#' codes count as one).
int unitsOfGlyphs(const eWString& text, int glyphs, const eFont* font) {
    // Walks the text glyph by glyph. A plain character takes one unit, while a '#' takes one plus
    // whatever the font reads as its code, so a code of three units makes a glyph of four.
    int units = 0;
    for (int n = 0; n < glyphs && units < text.length(); ++n) {
        int glyph = 0;
        int step = 1;
        if (font && text.c_str()[units] == u'#')
            step = 1 + font->readInlineCode(text.c_str() + units + 1, glyph);
        // At least one unit is consumed for each glyph, so an odd result from the font cannot stop
        // the walk from moving forward.
        units += std::max(step, 1);
    }
    return std::min(units, text.length());
}

// Takes the field out of the update as well as emptying it. layoutText enables it again when it
// has a line to show.
void clearLineField(eTextField* field) {
    field->setTextW(eWString(), false);
    field->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
}

} // namespace

// Counted from construction and not from begin, so a writer that was never begun also keeps the
// shared fields alive.
eTextWriterEx::eTextWriterEx() {
    ++theShared.instanceCount;
}

eTextWriterEx::~eTextWriterEx() {
    // The application holds pointers to this object as callbacks. If end did not run, they must be
    // taken out here, or the next frame would call a destroyed writer.
    if (_callbacksAdded && theApplication) {
        theApplication->removePostDrawCallback(this);
        theApplication->removePostUpdateCallback(this);
    }
    --theShared.instanceCount;
    if (theShared.instanceCount < 0) {
        theShared.instanceCount = 0;
        errorf("eTextWriter instance counter < 0");
    }
    // The last writer takes the fields out of the scene and then drops the references. Clearing
    // created makes a later begin build a new set.
    if (theShared.instanceCount == 0 && theShared.created) {
        for (eRef<eTextField>& field : theShared.lines) {
            field->detach();
            field = nullptr;
        }
        theShared.rewind->detach();
        theShared.rewind = nullptr;
        if (theShared.group)
            theShared.group->detach();
        theShared.group = nullptr;
        theShared.lastWriterOwner = nullptr;
        theShared.created = false;
    }
}

// The line must be 0 or 1, and the result is null before the first begin.
eTextField* eTextWriterEx::lineField(int line) {
    return theShared.lines[line].get();
}

eTextField* eTextWriterEx::rewindField() {
    return theShared.rewind.get();
}

Actor* eTextWriterEx::lastWriterOwner() {
    return theShared.lastWriterOwner;
}

int eTextWriterEx::instanceCount() {
    return theShared.instanceCount;
}

Actor* eTextWriterEx::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eGroup* uiGroup = theUIManager.getGroupForActor(nullptr, true);
    // The fields hang one level above the group used for actors, when that group has a parent.
    if (uiGroup && uiGroup->getParent())
        uiGroup = uiGroup->getParent();
    // Later writers find the fields made and reuse them, so positions, sizes and colours are set
    // again whenever a text is laid out.
    if (!theShared.created) {
        theShared.group = new eGroup;
        theShared.group->setName(eString("$TextWriterGroup"));
        if (uiGroup)
            uiGroup->attachChild(theShared.group.get());
        for (eRef<eTextField>& field : theShared.lines) {
            field = new eTextField(FIELD_CAPACITY);
            theShared.group->attachChild(field.get());
        }
        theShared.rewind = new eTextField(3);
        theShared.rewind->setName(eString("rewindTextField"));
        theShared.rewind->setMaterial(uiTextFontCopy ? uiTextFontCopy.get() : uiTextFont.get());
        theShared.rewind->origin = ePoint2(700.0f, 340.0f);
        theShared.rewind->size = 0.5f;
        theShared.rewind->setText(eString("#REWIND#"), false);
        theShared.group->attachChild(theShared.rewind.get());
        theShared.created = true;
    }
    // The flag keeps a second begin without an end from registering the callbacks twice, which
    // would advance the text twice in a frame.
    if (theApplication && !_callbacksAdded) {
        theApplication->addPostDrawCallback(this);
        theApplication->addPostUpdateCallback(this);
        _callbacksAdded = true;
    }
    setIconBitmap(nullptr);
    // -1 marks a line on which no letter has appeared yet, and the fade passes over such a line.
    _fadeCount[0] = _fadeCount[1] = -1;
    _actors.clear();
    _speakers.clear();
    if (isVoiceMode)
        for (const eString& name : actorName)
            bindActor(name);
    // Must come after the actors are bound, because checkAnim looks up the animation in that list.
    runTagCheck(state);
    return result;
}

// Adds one entry to the actor list and one to the speaker list in the same call, so one index
// serves for both. An actor that is not found is replaced by the owner and not left out, which
// keeps the numbers used by setActor in step with the properties.
void eTextWriterEx::bindActor(const eString& name) {
    // The label is made from the gadget's name and the running index, for example "writeractor0"
    // for the first actor of a gadget called "writer".
    eString label = eString::format("%sactor%d", this->name().c_str(), _actors.count());
    eRefCounter* found = NodeRefLinker::findNodes(eScene::current(), owner(), label, name, &Actor::typeInfo,
                                                  nullptr, false, nullptr);
    auto* actor = found && found->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(found) : nullptr;
    if (!actor) {
        if (NodeRefLinker::mode() == NodeRefLinker::MODE_WARNING_BOX)
            eErrorfAt(ACTOR_NOT_FOUND, "Actor %s not found ", name.c_str());
        actor = owner();
    }
    _actors.push(actor);
    Gadget* speaker = actor ? actor->findGadget(&eSpeaking::typeInfo) : nullptr;
    if (!speaker)
        errorf("Cannot found eSpeaking gadget\nin actor '%s' / '%s'.", name.c_str(),
               actor ? actor->getFullName().c_str() : "");
    _speakers.push(static_cast<eSpeaking*>(speaker));
}

void eTextWriterEx::end(Actor* owner, State* state) {
    // Another writer may have taken over the fields in the meantime, and its claim must stay. The
    // comparison is made before Gadget::end, while this writer still knows its owner.
    if (theShared.lastWriterOwner && theShared.lastWriterOwner == this->owner())
        theShared.lastWriterOwner = nullptr;
    if (theApplication && _callbacksAdded) {
        theApplication->removePostDrawCallback(this);
        theApplication->removePostUpdateCallback(this);
    }
    _callbacksAdded = false;
    Gadget::end(owner, state);
}

void eTextWriterEx::restart() {
    // The window is cleared when nobody holds it or this writer's owner was the last to write.
    // Otherwise another writer's page is on screen and stays there.
    if (!theShared.lastWriterOwner || theShared.lastWriterOwner == owner()) {
        theShared.lastWriterOwner = nullptr;
        if (theShared.created) {
            theShared.rewind->setVisible(false);
            for (eRef<eTextField>& field : theShared.lines)
                clearLineField(field.get());
        }
    }
    _letterTime = 3.0f;
    // Puts the writer to rest: advance returns at once until a new text or tag clears this.
    _done = true;
    _timer = 0.0f;
    _wideText = eWString();
    _currentActor = 0;
    _varValue = 0;
}

bool eTextWriterEx::status(const eString& name, eObject* argument) {
    if (name == "isWorking") {
        // A text counts as working until its last page is finished, and after that for as long as
        // its voice is still heard.
        if (!_finished)
            return true;
        eSpeaking* speaker = currentSpeaker();
        return _hasVoice && speaker ? speaker->isSpeaking() : false;
    }
    return Gadget::status(name, argument);
}

// setActor accepts 0 to 3 even when fewer actors are bound, and without voice mode none are. The
// index is therefore checked against the list here, and callers must expect null.
eSpeaking* eTextWriterEx::currentSpeaker() const {
    if (_currentActor < 0 || _currentActor >= _speakers.count())
        return nullptr;
    return _speakers[_currentActor];
}

void eTextWriterEx::resetPage() {
    _holdTime = 0.0f;
    _finished = false;
    _allLaidOut = false;
    _letterIndex = 0;
    _line = 0;
    _done = false;
    // A fade under way keeps its clock, so a second empty text does not make it start over.
    if (!_fading)
        _timer = 0.0f;
}

void eTextWriterEx::startPage(float r, float g, float b, float a) {
    // Forces the new tag through the language table. When advance scrolls it leaves this flag set,
    // so the shortened text is not replaced by the full one.
    _converted = false;
    layoutText();
    _done = false;
    _fading = false;
    _fadeCount[0] = _fadeCount[1] = -1;
    // Has to follow layoutText, which makes the first line opaque when more text is to come. That
    // suits a scroll, but a new page must begin with its letters hidden.
    if (theShared.created)
        for (eRef<eTextField>& field : theShared.lines)
            field->setColour(r, g, b, a, -1);
}

void eTextWriterEx::setTag(const eString& tag) {
    if (!isVoiceMode)
        errorf("setTag(): property 'isVoiceMode' should be set.");
    if (theShared.created)
        theShared.rewind->setVisible(true);
    eSpeaking* speaker = currentSpeaker();
    resetPage();
    // An empty tag brings no new text: it fades the page that is on screen.
    if (tag.isEmpty()) {
        _fading = true;
        return;
    }
    _text = tag;
    startPage(0.0f, 0.0f, 0.0f, 0.0f);
    // Whether the tag has a voice is known once startPage has converted it, so speaking cannot be
    // started earlier. The speaker learns its writer before it begins to speak.
    if (_hasVoice && speaker) {
        speaker->writer = this;
        speaker->speakTag(tag);
    }
}

void eTextWriterEx::setText(const eString& text) {
    resetPage();
    // An empty text also takes away the icon and the rewind sign, while the letters themselves go
    // through the fade.
    if (text.isEmpty()) {
        setIconBitmap(nullptr);
        _fading = true;
        if (theShared.created)
            theShared.rewind->setVisible(false);
        return;
    }
    _text = text;
    startPage(1.0f, 1.0f, 1.0f, 0.0f);
}

void eTextWriterEx::setActor(float n) {
    // The conversion cuts towards zero, so -0.5 becomes 0 and is accepted, while -1 is refused.
    int index = int(n);
    if (index < 0 || index >= MAX_ACTORS)
        eErrorfAt(ACTOR_OUT_OF_RANGE, "eTextWriter::setActor() param out of range ! Param == %d \n", index);
    _currentActor = index;
}

void eTextWriterEx::setAnim(const eString& name) {
    // A writer that binds no actors has none to animate.
    if (_currentActor >= _actors.count() || !_actors[_currentActor])
        return;
    Actor* actor = _actors[_currentActor];
    int track = actor->animation()->findTrack(name);
    if (track < 0)
        errorf("setAnim/hanlder: Anim <%s> not found in actor #%i (%s).", name.c_str(), _currentActor,
               actor->getName().c_str());
    // The blend length comes from a property of the writer, so all animations started through it
    // blend alike.
    actor->animation()->play(track, numInterpolationFrames, 0.0f, 0.0f);
}

// Called during the scan of the script's code with the actor selected by the last setActor seen
// there. An index outside the bound actors is reported in any mode.
void eTextWriterEx::checkAnim(const eString& anim, int actorIndex, State* state) {
    if (actorIndex < 0 || actorIndex >= _actors.count())
        errorf("setAnim/checkAnim: Actor index %i is wrong.", actorIndex);
    Actor* actor = _actors[actorIndex];
    if (actor && actor->animation()->findTrack(anim) >= 0)
        return;
    // A missing animation is reported just in the warning box mode. In other modes it goes
    // unnoticed here and is met by setAnim when the script runs.
    if (NodeRefLinker::mode() != NodeRefLinker::MODE_WARNING_BOX)
        return;
    const Script* script = owner() ? owner()->script() : nullptr;
    errorf("setAnim/checkAnim: Anim <%s> not found in actor #%i (%s) in state <%s>.", anim.c_str(),
           actorIndex, actor ? actor->getName().c_str() : "",
           state ? state->getFullName(script).c_str() : "");
}

// In voice mode setTag is the one message that makes an actor speak. setText shows its text
// silently.
bool eTextWriterEx::speaksWith(const char* messageName) const {
    return isVoiceMode && !std::strcmp(messageName, "setTag");
}

void eTextWriterEx::sendToActors(const char* name) {
    eMsg msg{eString(name)};
    // The owner is left out, which also covers names that were not found and fell back to it. An
    // actor bound under two names receives the message twice.
    for (Actor* actor : _actors)
        if (actor && actor != owner())
            send(actor, &msg);
}

void eTextWriterEx::setIcon(eTextureStorage* storage) {
    setIconBitmap(storage ? storage->getBitmap() : nullptr);
}

void eTextWriterEx::setIconBitmap(eBitmap* bitmap) {
    // Setting the same picture again keeps the existing material, so a script may repeat the
    // message without building a new one each time.
    if (bitmap == _icon.get())
        return;
    _icon = bitmap;
    _iconMaterial = nullptr;
    if (!bitmap)
        return;
    // Drawn the way a stored texture is: blended and seen from both sides.
    _iconMaterial = new eMaterial(bitmap);
    _iconMaterial->flags = (_iconMaterial->flags | 0x3u) & ~0x4u;
}

void eTextWriterEx::fitLetterTimeToVoice(float frames) {
    eFont* font = uiTextFont.get();
    int glyphs = glyphsOf(_wideText, font);
    // Inline codes alone give no glyph to pace: the default pace holds.
    if (_wideText.isEmpty() || glyphs <= 0) {
        _letterTime = 3.0f;
        return;
    }
    // The first 15 frames of the voice are set aside and the rest is divided among the glyphs: 75
    // frames for 20 glyphs give 3 frames each. The lower bound keeps the pace above zero, as
    // advance divides by it.
    _letterTime = std::clamp((frames - 15.0f) / float(glyphs), 0.05f, 100.0f);
}

// Takes the next line off the front of text and returns it, so calling it again with the same
// variable gives the following line. Without a font the whole text comes back as one line.
eWString eTextWriterEx::wrapLine(eWString& text) {
    eFont* font = uiTextFontCopy ? uiTextFontCopy.get() : uiTextFont.get();
    if (!font) {
        eWString line = text;
        text = eWString();
        return line;
    }
    eWString line = font->wrapText(text, leftMargin, rightMargin - 48.0f, textSize, false, nullptr);
    // The fields hold 60 glyphs: a longer line gives its rest to the next one.
    if (font->countGlyphs(line.c_str()) > MAX_LINE_GLYPHS) {
        int cut = unitsOfGlyphs(line, MAX_LINE_GLYPHS, font);
        // The surplus goes back in front of the remaining text before the line is shortened. In
        // the other order those units would be lost.
        text = line.mid(cut, line.length() - cut) + text;
        line = line.left(cut);
    }
    return line;
}

// Turns the tag into wide text if that is still to be done, then lays out the next two lines. It
// runs for a new page, again for each scroll with the text already cut, and once at the end of a
// fade to reset the conversion.
void eTextWriterEx::layoutText() {
    if (!_converted) {
        _hasVoice = false;
        _wideText = eWString();
        // convert also reports whether the tag has a voice. The flag was cleared first, so an
        // empty text never has one.
        if (!_text.isEmpty())
            _wideText = theLang.convert(_text.c_str(), &_hasVoice);
        if (!variableName.isEmpty()) {
            eWString name(variableName);
            int p = _wideText.find(name);
            // Just the first occurrence is replaced. For "$n coins" and the value 7, p is 0 and
            // after is 3, which gives "7coins".
            if (p >= 0) {
                // The unit after the name goes with it, when there is one.
                int after = std::min(p + name.length() + 1, _wideText.length());
                _wideText = _wideText.left(p) + eWString::format("%d", _varValue) +
                            _wideText.mid(after, _wideText.length() - after);
            }
        }
        _converted = true;
    }
    if (_wideText.isEmpty() || !theShared.created)
        return;
    // Wrapping eats a copy, because the full text is needed later for the scroll and for counting
    // glyphs.
    eWString rest = _wideText;
    for (int i = 0; i < 2; ++i) {
        eWString line = wrapLine(rest);
        eTextField* field = theShared.lines[i].get();
        // Kept in code units, the measure in which a scroll cuts the text. The counts below are in
        // glyphs, the measure in which the letters appear, and inline codes make the two differ.
        if (i == 0)
            _lineCut = line.length();
        _lineGlyphs[i] = glyphsOf(line, fontOf(field));
        // Set anew after each line, so what remains is the answer for the lowest line laid out:
        // true when nothing is left to scroll in.
        _allLaidOut = rest.isEmpty();
        // A text of one line ends here on the second turn, with zero glyphs stored for the lower
        // line and its old content removed.
        if (line.isEmpty()) {
            field->setTextW(eWString(), false);
            if (i == 0)
                theShared.lines[1]->setTextW(eWString(), false);
            return;
        }
        theShared.lastWriterOwner = owner();
        float x = leftMargin;
        if (centerText) {
            float width = fontOf(field) ? fontOf(field)->getTextWidth(line.c_str(), textSize) : 0.0f;
            // Centres the line between the margins, which are at least 48 units on the left and 48
            // on the right. On a screen 640 wide, with a left margin of 50 and a line of 200, x is
            // 50 + (640 - 48 - 50 - 200) / 2 = 221.
            x = leftMargin + (uiScreenWidth() - 48.0f - std::max(leftMargin, 48.0f) - width) / 2.0f;
        }
        field->origin = ePoint2(x, topMargin + lineSpacing * float(i));
        field->size = textSize;
        // After a scroll the upper line has already been read in the lower position, so it appears
        // at once and the lower one is left to be typed.
        float a = i == 0 && !_allLaidOut ? 1.0f : 0.0f;
        field->setColour(a, a, a, a, -1);
        field->setTextW(line, false);
        field->setEnabled(true);
    }
}

void eTextWriterEx::onPostUpdate() {
    advance(sceneFrameStep());
}

// Moves the writer by dt frames through one of its phases: fading, typing a letter or holding the
// last page. At most one letter is completed in a call, even when the pace is shorter than the
// step.
void eTextWriterEx::advance(float dt) {
    if (_done || !theShared.created)
        return;
    _timer += dt;
    eTextField* fields[2] = {theShared.lines[0].get(), theShared.lines[1].get()};
    if (_fading) {
        float alpha = _timer < FADE_FRAMES ? 1.0f - _timer / FADE_FRAMES : 0.0f;
        // The fade covers just the letters that were reached, so one cut short by a skip does not
        // light up the rest of the line.
        for (int k = 0; k < 2; ++k)
            if (_fadeCount[k] >= 0)
                fields[k]->setColour(1.0f, 1.0f, 1.0f, alpha, _fadeCount[k]);
        if (_timer > FADE_FRAMES) {
            // Laying out an empty text clears the voice flag and then returns early without
            // touching the fields, which is why they are emptied separately below.
            _text = eString();
            _wideText = eWString();
            _converted = false;
            layoutText();
            _fading = false;
            _fadeCount[0] = _fadeCount[1] = -1;
            for (eTextField* field : fields) {
                field->setTextW(eWString(), false);
                field->setEnabled(false);
            }
            theShared.rewind->setVisible(false);
            _done = true;
        }
        return;
    }
    // A finished page that stays on screen is read: it is not finished again at each step.
    if (_finished)
        return;
    // The current letter grows from clear to opaque over its own time: after 1 of 3 frames its
    // alpha is a third.
    if (_timer < _letterTime) {
        float c = std::clamp(_timer / _letterTime, 0.0f, 1.0f);
        fields[_line]->setCharColour(_letterIndex, 1.0f, 1.0f, 1.0f, c);
        return;
    }
    fields[_line]->setCharColour(_letterIndex, 1.0f, 1.0f, 1.0f, 1.0f);
    // Two more than the index takes in the letter just completed and the one after it, which may
    // be half visible when a fade begins.
    _fadeCount[_line] = _letterIndex + 2;
    _letterIndex += 1;
    // A line ends one step after its last glyph, so 11 glyphs take 12 steps. The lower line ends
    // this way just when more text follows, since otherwise the page has to be held.
    bool lineDone = (_line == 0 && _letterIndex > _lineGlyphs[0]) ||
                    (_line == 1 && _letterIndex > _lineGlyphs[1] && !_allLaidOut);
    if (_allLaidOut && _letterIndex > _lineGlyphs[_line]) {
        // Pinning the index makes the next step pass this test again, so each further step adds to
        // the hold time until it goes over HOLD_FRAMES.
        _letterIndex = _lineGlyphs[_line];
        _holdTime += dt;
    }
    bool overTime = _holdTime > HOLD_FRAMES;
    if (lineDone || overTime) {
        _line += 1;
        // Leaving the upper line needs no more than the step to the lower one. Past the lower
        // line, or after the hold, the page either finishes or scrolls.
        if (overTime || _line > 1) {
            _line = 1;
            _letterIndex = 0;
            if (_allLaidOut) {
                if (hideLastLine)
                    _fading = true;
                if (owner())
                    sendMsg(owner(), "textFinished");
                _finished = true;
                _letterIndex = 0;
                return;
            }
            // Drops the upper line from the text and lays out the rest, so the former lower line
            // moves up and typing goes on in the line below.
            _wideText = _wideText.mid(_lineCut, _wideText.length() - _lineCut);
            // The subtraction after this block leaves -0.001, so the first letter of the new line
            // starts its fade from about zero whatever time was left over.
            _timer = _letterTime - 0.001f;
            layoutText();
        }
        _letterIndex = 0;
    }
    // Subtracting and not zeroing carries the surplus into the next letter. With a pace of 3 and a
    // clock of 3.5, the next one starts at 0.5.
    _timer -= _letterTime;
    // Within the field's capacity: after the last glyph of a full 60-glyph line the index must
    // reach 61 to end the line, so wrapping at 60 would start the line over for ever.
    _letterIndex %= FIELD_CAPACITY;
}

void eTextWriterEx::update(eAnimate*) {
    if (isVoiceMode)
        handleSkip(isPadButtonDown(SKIP_BUTTON));
}

// Acts once when the button goes down and needs to see it released before it acts again, even if a
// new text has begun since.
void eTextWriterEx::handleSkip(bool buttonDown) {
    if (!buttonDown) {
        _skipLatch = false;
        return;
    }
    if (_skipLatch)
        return;
    _skipLatch = true;
    _fading = true;
    // The page is marked finished directly, so advance goes on with the fade and the owner gets no
    // textFinished.
    _finished = true;
    eSpeaking* speaker = currentSpeaker();
    if (_hasVoice && speaker)
        speaker->stopSpeaking();
}

void eTextWriterEx::onPostDraw(eDrawContext* context) {
    if (!_icon || !context)
        return;
    context->setMaterial(_iconMaterial.get(), 0);
    // A 480-unit-high screen with y running down, as the other overlays draw.
    context->begin2D(0.0f, uiScreenWidth(), ICON_SCREEN_HEIGHT, 0.0f);
    // The side scales in screen units: a scale of 0.5 draws the icon 32 units wide and high,
    // whatever size its picture has.
    const float side = ICON_SIDE * iconScl;
    drawColoredRect(ePoint3(1.0f, 1.0f, 1.0f), 1.0f, iconPosX, iconPosY, side, side);
    context->end2D();
}

int eTextWriterEx::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    // Stays null for an object of another class or for none at all. Listing the properties works
    // without it, so that case is handled before the check.
    auto* self = object && object->isKindOf(&typeInfo) ? static_cast<eTextWriterEx*>(object) : nullptr;
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("topMargin", propertyOffset(&eTextWriterEx::topMargin), 300.0f);
        e->enumFloatProp("leftMargin", propertyOffset(&eTextWriterEx::leftMargin), 50.0f);
        e->enumFloatProp("textSize", propertyOffset(&eTextWriterEx::textSize), 0.5f);
        e->enumFloatProp("lineSpacing", propertyOffset(&eTextWriterEx::lineSpacing), 30.0f);
        e->enumFloatProp("iconPosX", propertyOffset(&eTextWriterEx::iconPosX), 10.0f);
        e->enumFloatProp("iconPosY", propertyOffset(&eTextWriterEx::iconPosY), 400.0f);
        e->enumFloatProp("iconScl", propertyOffset(&eTextWriterEx::iconScl), 1.0f);
        e->enumFloatProp("colorR", propertyOffset(&eTextWriterEx::colorR), 0.8f);
        e->enumFloatProp("colorG", propertyOffset(&eTextWriterEx::colorG), 0.8f);
        e->enumFloatProp("colorB", propertyOffset(&eTextWriterEx::colorB), 0.8f);
        static const char* const ACTOR_PROPS[MAX_ACTORS] = {"actor1Name", "actor2Name", "actor3Name",
                                                            "actor4Name"};
        // The names are stored in an array, so the offset of each is that of the first plus i
        // strings, and the property list has to match MAX_ACTORS.
        for (int i = 0; i < MAX_ACTORS; ++i)
            e->enumStringProp(ACTOR_PROPS[i],
                              propertyOffset(&eTextWriterEx::actorName) + i * int(sizeof(eString)), ".");
        e->enumFloatProp("numInterpolationFrames", propertyOffset(&eTextWriterEx::numInterpolationFrames),
                         0.0f);
        e->enumBoolProp("isVoiceMode", propertyOffset(&eTextWriterEx::isVoiceMode), false);
        e->enumBoolProp("hideLastLine", propertyOffset(&eTextWriterEx::hideLastLine), true);
        e->enumBoolProp("centerText", propertyOffset(&eTextWriterEx::centerText), false);
        e->enumFloatProp("rightMargin", propertyOffset(&eTextWriterEx::rightMargin), 16.0f);
        e->enumStringProp("variableName", propertyOffset(&eTextWriterEx::variableName), "");
        e->enumMessage("setTag", &eString2::typeInfo);
        e->enumMessage("setAnim", &eString2::typeInfo);
        e->enumMessage("setActor", &eFloat::typeInfo);
        e->enumMessage("startMovie", nullptr);
        e->enumMessage("endMovie", nullptr);
        e->enumMessage("setText", &eString2::typeInfo);
        e->enumMessage("hideIcon", nullptr);
        e->enumMessage("addText", &eString2::typeInfo);
        e->enumMessage("setLetterTime", &eFloat::typeInfo);
        e->enumMessage("setVarValue", &eFloat::typeInfo);
        e->enumStatus("isWorking", nullptr);
        e->enumEvent("textFinished", nullptr);
        enumNativeMethod<eTextWriterEx>(e, "setIcon", &eTextWriterEx::setIcon, ST_VOID,
                                        {scriptTypeWord(&eTextureStorage::typeInfo)});
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (!self)
        return Gadget::typeInfo.handler()(object, msg);
    float value = 0.0f;
    eString text;
    // The type is tested at both levels before the casts. A message that carries no string leaves
    // the text empty, so setTag and setText then start a fade.
    bool hasText = msg->isKindOf(&eRefMsg::typeInfo) && static_cast<eRefMsg*>(msg)->object() &&
                   static_cast<eRefMsg*>(msg)->object()->isKindOf(&eString2::typeInfo);
    if (hasText)
        text = static_cast<eString2*>(static_cast<eRefMsg*>(msg)->object())->getValue();
    if (name == "setTag") {
        self->setTag(text);
        return 1;
    }
    if (name == "startMovie" || name == "endMovie") {
        self->sendToActors(name == "startMovie" ? "movieStarted" : "movieFinished");
        return 1;
    }
    if (name == "setActor") {
        carriedFloat(msg, value);
        self->setActor(value);
        return 1;
    }
    if (name == "setAnim") {
        self->setAnim(text);
        return 1;
    }
    if (name == "setVarValue") {
        carriedFloat(msg, value);
        // The fraction is cut off, so 7.9 shows as 7. A text that is already laid out keeps its
        // old number until the next setText or setTag.
        self->_varValue = int(value);
        return 1;
    }
    if (name == "setLetterTime") {
        carriedFloat(msg, value);
        self->_letterTime = value;
        return 1;
    }
    if (name == "setText") {
        self->setText(text);
        return 1;
    }
    // Names not handled above go on to Gadget, so a message added here must return before this
    // point if the base is not to see it too.
    return Gadget::typeInfo.handler()(object, msg);
}
