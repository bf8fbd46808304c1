/*
 * Runs a three-word countdown from a single timer and sends the owner a message near its end.
 * start resets the timer and blanks the words; each update then passes the scene's frame step to
 * advance, which calls runPhase for every word with that word's own time, 25 frames behind the
 * word before it. The text fields are only the drawing side: the timer, the message and the stop
 * work without them. end drops the fields, and a later begin can make new ones.
 */
#include "game/story/ready_steady_go.h"

#include "data/lang.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/net/net_mgr.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "sound/sample.h"
#include "sound/sample_cache.h"
#include "ui/font.h"
#include "ui/ortho_2d.h"
#include "ui/text_field.h"
#include "ui/ui_fonts.h"
#include "ui/ui_screen.h"

#include <algorithm>
#include <cstdio>

E_TABLE_CLASS_RECORD(eReadySteadyGo, Gadget, eCreate<eReadySteadyGo>, eReadySteadyGo::meta);

namespace {

const char* const SAMPLES[eReadySteadyGo::WORDS] = {"ready.wav", "steady.wav", "go.wav"};

} // namespace

eReadySteadyGo::eReadySteadyGo() = default;
eReadySteadyGo::~eReadySteadyGo() = default;

Actor* eReadySteadyGo::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _warned = false;
    attachWords();
    for (int i = 0; i < WORDS; ++i)
        _samples[i] = loadSample((eString("_sound//rsg//") + SAMPLES[i]).c_str());
    // The tags are converted once here, so a tag changed after begin has no effect on the words
    // until the next begin.
    const eString* tags[WORDS] = {&readyTag, &steadyTag, &goTag};
    for (int i = 0; i < WORDS; ++i)
        _texts[i] = theLang.convert(tags[i]->c_str());
    return result;
}

bool eReadySteadyGo::attachWords() {
    // The three fields are made together, so the first stands for all. This makes the call cheap
    // to repeat at each start and keeps it from attaching a second set.
    if (_words[0])
        return true;
    eScene* scene = eScene::current();
    auto* root = static_cast<eOrtho2D*>(scene ? findNode(scene, &eOrtho2D::typeInfo) : nullptr);
    if (!root)
        return false;
    for (int i = 0; i < WORDS; ++i) {
        _words[i] = new eTextField(WORD_CAPACITY);
        _words[i]->setName(eString("eReadySteadyGoTextfield"));
        _words[i]->origin = ePoint2(0.0f, 20.0f * float(i));
        _words[i]->size = 0.5f;
        root->attachChild(_words[i].get(), 0);
        _words[i]->setTextW(eWString(), false);
        _words[i]->setEnabled(false);
    }
    return true;
}

void eReadySteadyGo::end(Actor* owner, State* state) {
    for (eRef<eTextField>& word : _words) {
        // A field may no longer have a parent by now, so the parent is tested before the detach.
        // Clearing the reference afterwards lets attachWords build new fields.
        if (word && word->getParent())
            word->getParent()->detachChild(word.get());
        word = nullptr;
    }
    Gadget::end(owner, state);
}

void eReadySteadyGo::restart() {
    _running = false;
    disableWords();
}

void eReadySteadyGo::disableWords() {
    for (eRef<eTextField>& word : _words)
        if (word)
            word->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
}

bool eReadySteadyGo::isVisible() const {
    // A negative viewMode draws every countdown. From here on, a countdown is drawn only in a
    // network game and only if its owner is the hero of the local slot's player; a slot without a
    // valid player index draws nothing.
    if (theMPGame.viewMode < 0)
        return true;
    // In a network game the words belong to this machine's player alone.
    if (!theNetMgr.isNetGameOn())
        return false;
    int player = theNetMgr.getSlotPlayerIdx(theNetMgr.localSlot());
    if (player < 0 || player >= eMPGame::MAX_PLAYERS)
        return false;
    return owner() && theMPGame.player(player).hero.get() == owner();
}

void eReadySteadyGo::start() {
    std::printf("rsg.start()\n");
    _timer = 0.0f;
    _running = true;
    // Cleared so that a start during a running countdown sends "go" again at its own end.
    _goSent = false;
    // The game's UI root joins the scene after the level's actors begin: the words hang under it
    // from the first start that finds it.
    if (!attachWords() && !_warned) {
        _warned = true;
        warningf("no eOrtho2D in the scene: the countdown is not drawn");
    }
    if (isVisible())
        for (eRef<eTextField>& word : _words)
            if (word) {
                // The old text is blanked before the field is enabled, since the second and third
                // words get their text only when their phases begin, 25 and 50 frames later.
                word->setTextW(eWString(), false);
                word->setEnabled(true);
            }
}

void eReadySteadyGo::update(eAnimate*) {
    eScene* scene = eScene::current();
    advance(scene ? scene->animation()->frameStep() : 0.0f);
}

void eReadySteadyGo::advance(float frames) {
    // Time stands still during a resimulation, so steps that are run again neither advance the
    // countdown nor send "go" a second time.
    if (!_running || theNetMgr.isResimulating())
        return;
    _timer += frames;
    bool visible = isVisible();
    for (int i = 0; i < WORDS; ++i)
        runPhase(i, _timer - PHASE_FRAMES * float(i), visible);
}

void eReadySteadyGo::runPhase(int index, float t, bool visible) {
    if (t < 0.0f)
        return;
    eTextField* word = _words[index].get();
    bool drawn = visible && word;
    if (drawn) {
        // The size grows from 0 by 0.2 a frame, reaching 5 at t = 25. The width is measured again
        // at each size to keep the word centred, while y goes from half the screen height at t = 0
        // to 0 at t = 25.
        float scale = t * 0.2f;
        eFont* font = word->font() ? word->font() : uiTextFont.get();
        float width = font ? font->getTextWidth(_texts[index].c_str(), scale) : 0.0f;
        word->size = scale;
        word->origin = ePoint2((uiScreenWidth() - width) / 2.0f,
                               uiScreenHeight() * 0.5f - uiScreenHeight() * 0.1f * scale);
        word->setTextW(_texts[index], false);
    }
    // Starting at 1.2 keeps a word fully opaque for its first 5 frames after clamping; it reaches
    // 0 at t = 30, so it still fades for 5 frames while the next word appears.
    float alpha = 1.2f - t / PHASE_FRAMES;
    // Only the last word drives the end. Its alpha passes below 0.8 after t = 10, which is timer
    // 60, and below 0 after t = 30, which is timer 80. This part does not depend on drawn, so a
    // machine that shows nothing still sends the message.
    if (index == WORDS - 1) {
        // "go" is tested before the end, so a step over the whole fade still sends it.
        if (alpha < 0.8f && !_goSent) {
            _goSent = true;
            if (owner())
                sendMsg(owner(), "go");
        } else if (alpha < 0.0f) {
            _running = false;
            disableWords();
        }
    }
    if (drawn)
        word->setColour(1.0f, 1.0f, 1.0f, std::clamp(alpha, 0.0f, 1.0f), -1);
}

int eReadySteadyGo::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("start", nullptr);
        e->enumEvent("go", nullptr);
        e->enumStringProp("ready_tag", propertyOffset(&eReadySteadyGo::readyTag), "misc_ready");
        e->enumStringProp("steady_tag", propertyOffset(&eReadySteadyGo::steadyTag), "misc_steady");
        e->enumStringProp("go_tag", propertyOffset(&eReadySteadyGo::goTag), "misc_go");
        return Gadget::typeInfo.handler()(object, msg);
    }
    // The kind is checked before the cast, and the message is consumed here with 1; other messages
    // go on to the Gadget handler.
    if (name == "start" && object && object->isKindOf(&eReadySteadyGo::typeInfo)) {
        static_cast<eReadySteadyGo*>(object)->start();
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
