/*
 * Shows a hint box under the scene's OrthoNode: background pictures, a portrait and lines of
 * converted text, spoken when the tag has a voice. begin finds or builds the node tree, and
 * writers that find the same tree share it as they share the text fields. setText fills the fields
 * and enables the root, while show makes it visible and starts the opening; both are needed,
 * because advance does nothing while the root is disabled. update drives advance, which turns
 * elapsed frames into the root's scale. hide plays the same curve backwards and ends by disabling
 * the root, so the next tip needs a new setText.
 */
#include "game/story/tips_writer.h"

#include "data/lang.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/procedural_quads.h"
#include "gadgets/actor/speaking.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "ui/font.h"
#include "ui/text_field.h"
#include "ui/ui_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

E_TABLE_CLASS_RECORD(eTipsWriter, Gadget, eCreate<eTipsWriter>, eTipsWriter::meta);

namespace {

constexpr eErrorSite NO_SPEAKER{"tipsWriter", 166};
constexpr float DEGREES = 3.14159265f / 180.0f;

// Shared by all writers: begin fills only the empty slots, and the fields show the text of
// whichever writer laid out last.
eRef<eTextField> theFields[eTipsWriter::FIELDS];
int theInstances = 0;

eRef<eTransform> transformAt(const char* name, float x, float y) {
    eRef<eTransform> t(new eTransform);
    t->setName(eString(name));
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(x, y, 0.0f);
    t->setSRP(srp);
    return t;
}

// A picture of w x h UI units centred on its origin. Two-sided: the UI's projection mirrors the
// view, so a one-sided plane would face away and be culled.
eRef<eNode> iconNode(const char* file, float w, float h, const char* name) {
    return eRef<eNode>(createIconRect(file, w, h, name).get());
}

// Reads the transform first and changes only the scale, so position and rotation survive the
// frame-by-frame animation.
void setUniformScale(eTransform* t, float scale) {
    eSRP srp = t->getLocalSRP();
    srp.scale = scale;
    t->setSRP(srp);
}

// Keeps the current scale: show relies on this when it moves a root it has just shrunk to zero.
void setPosition(eTransform* t, float x, float y) {
    eSRP srp = t->getLocalSRP();
    srp.position = ePoint3(x, y, 0.0f);
    t->setSRP(srp);
}

} // namespace

eTipsWriter::eTipsWriter() {
    ++theInstances;
}

// The fields outlive a single writer. Only the last one to go detaches them from the tree and
// drops the references, so that a later begin creates new ones.
eTipsWriter::~eTipsWriter() {
    if (--theInstances <= 0) {
        theInstances = 0;
        for (eRef<eTextField>& f : theFields) {
            if (f)
                f->detach();
            f = nullptr;
        }
    }
}

bool eTipsWriter::speaksWith(const char* messageName) const {
    return !std::strcmp(messageName, "setText");
}

// The index must lie in 0..FIELDS-1, as it is not checked. The result is null before the first
// begin and after the last writer is gone.
eTextField* eTipsWriter::field(int index) {
    return theFields[index].get();
}

Actor* eTipsWriter::begin(Actor* owner, State* state) {
    _centreWidth = 500.0f;
    _boxHeight = 96.0f;
    Actor* result = Gadget::begin(owner, state);
    eScene* scene = eScene::current();
    eNode* ortho = scene ? findNode(scene, eString("OrthoNode")) : nullptr;
    if (!ortho || !ortho->isKindOf(&eGroup::typeInfo))
        errorf("Cannot find ortho node in actor %s", owner ? owner->getName().c_str() : "");
    _ortho = static_cast<eGroup*>(ortho);
    // A tree built by an earlier writer is used again, with its pieces looked up by the names
    // given in the branch below. Renaming a piece there means renaming it here too.
    eNode* existing = findNode(_ortho, eString("tipsWriterRoot"));
    if (existing && existing->isKindOf(&eTransform::typeInfo)) {
        _root = static_cast<eTransform*>(existing);
        _portrait = findNode(_root, eString("samFishour"));
        _leftPiece = findNode(_root, eString("backgroundL"));
        _helmetPiece = findNode(_root, eString("backgroundLHelmet"));
        eNode* left = findNode(_root, eString("xformL"));
        _xformL = left && left->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(left) : nullptr;
    } else {
        eRef<eTransform> root = transformAt("tipsWriterRoot", 464.0f, 128.0f);
        eRef<eNode> portrait =
            iconNode("menu\\UserInterface\\hint\\samFishorHead.tga", 128.0f, 96.0f, "samFishour");
        eRef<eNode> left = iconNode("menu\\UserInterface\\hint\\left.tga", 32.0f, 96.0f, "backgroundL");
        eRef<eNode> centre = iconNode("menu\\UserInterface\\hint\\center.tga", _centreWidth, 96.0f, nullptr);
        eRef<eNode> right = iconNode("menu\\UserInterface\\hint\\right.tga", 32.0f, 96.0f, nullptr);
        eRef<eNode> helmet =
            iconNode("menu\\UserInterface\\hint\\right.tga", 32.0f, 96.0f, "backgroundLHelmet");
        // The offsets put the pieces side by side. With a centre 500 wide its left edge is at
        // -250; the 32-wide left piece sits at -266 and spans -282 to -250, and the 128-wide
        // portrait sits at -362, ending at -298, 16 units clear of it.
        eRef<eTransform> samF = transformAt("tipsWriterSamF", -_centreWidth / 2.0f - 48.0f - 64.0f, 0.0f);
        samF->attachChild(portrait.get());
        eRef<eTransform> xformL = transformAt("tipsWriterXformL", -_centreWidth / 2.0f - 16.0f, 0.0f);
        xformL->attachChild(left.get());
        xformL->attachChild(helmet.get());
        // This replaces the name given at creation. The lookup for an existing tree asks for
        // "xformL", and without it a second writer would have no transform to flip for helmet
        // tips.
        xformL->setName(eString("xformL"));
        eRef<eTransform> xformC = transformAt("tipsWriterXformC", 0.0f, 0.0f);
        xformC->attachChild(centre.get());
        eRef<eTransform> xformR = transformAt("tipsWriterXformR", _centreWidth / 2.0f + 16.0f, 0.0f);
        xformR->attachChild(right.get());
        root->attachChild(xformL.get());
        root->attachChild(xformC.get());
        root->attachChild(xformR.get());
        root->attachChild(samF.get());
        _ortho->attachChild(root.get());
        _root = root.get();
        _portrait = portrait.get();
        _leftPiece = left.get();
        _helmetPiece = helmet.get();
        _xformL = xformL.get();
    }
    _rootHold = _root;
    for (int i = 0; i < FIELDS; ++i) {
        if (theFields[i])
            continue;
        theFields[i] = new eTextField(FIELD_CAPACITY);
        theFields[i]->setName(eString("TFofTipsWritter"));
        theFields[i]->origin = ePoint2(-210.0f, float(i) * 25.0f - 40.0f);
        theFields[i]->size = 1.0f;
        theFields[i]->setTextW(eWString(), false);
        _root->attachChild(theFields[i].get());
    }
    Gadget* speaker = owner ? owner->findGadget(&eSpeaking::typeInfo) : nullptr;
    if (!speaker)
        eErrorfAt(NO_SPEAKER, "gadget eSpeaking is required for tips writer !");
    _speaker = static_cast<eSpeaking*>(speaker);
    runTagCheck(state);
    return result;
}

// Restarts the opening from zero, even when the box is already open or half closed. The scale is
// zeroed before the root becomes visible, so the box does not appear at its old size.
void eTipsWriter::show() {
    if (!_root)
        return;
    setUniformScale(_root, 0.0f);
    _root->setVisible(true);
    _openTime = 0.0f;
    _mode = 1;
    if (_portrait)
        _portrait->setEnabled(!isHelmetTip);
    if (_leftPiece)
        _leftPiece->setEnabled(!isHelmetTip);
    if (_helmetPiece)
        _helmetPiece->setEnabled(isHelmetTip);
    // The helmet piece uses the right end's picture. A scale of -1 negates both x and y, a half
    // turn in the plane, which makes it serve as the left end.
    if (_xformL)
        setUniformScale(_xformL, isHelmetTip ? -1.0f : 1.0f);
    if (isHelmetTip)
        setPosition(_root, 424.0f, 228.0f);
    else
        setPosition(_root, 464.0f, 128.0f);
}

// Leaves _openTime alone, so a box hidden while still opening shrinks from the size it has
// reached.
void eTipsWriter::hide() {
    _mode = 2;
}

void eTipsWriter::setText(const eString& tag) {
    _tipText = theLang.convert(tag.c_str(), &_hasVoice);
    // The prefix is converted without the voice flag, so _hasVoice still describes the tip's own
    // tag.
    if (isHelmetTip)
        _tipText = theLang.convert("22") + _tipText;
    std::printf("  _textToDisplay%s\n", _tipText.toNarrow().c_str());
    layout();
    // The speaker gets the tag itself, not the converted text with its prefix.
    if (_hasVoice && _speaker)
        _speaker->speakTag(tag);
    if (_root)
        _root->setEnabled(true);
}

void eTipsWriter::layout() {
    eFont* font = uiTextFont.get();
    if (!font || !theFields[0])
        return;
    // Each wrapText call takes the next line off its argument, so a copy is cut up and _tipText
    // stays whole. Text left over after the last field is not shown.
    eWString rest = _tipText;
    eWString lines[FIELDS];
    int n = 0;
    for (eWString& line : lines) {
        line = font->wrapText(rest, 120.0f, 120.0f, 1.0f, false, nullptr);
        n += line.isEmpty() ? 0 : 1;
    }
    int j = std::min(n, 2);
    // A single line starts lower to sit nearer the middle: 18.75 - 40 = -21.25. Two or more lines
    // start at -40 and follow 25 units apart.
    float y0 = float(2 - j) * 18.75f - 40.0f;
    for (int i = 0; i < FIELDS; ++i) {
        eTextField* f = theFields[i].get();
        if (i > j) {
            // A field the tip does not use keeps nothing of the tip before.
            f->setTextW(eWString(), false);
            f->setEnabled(false);
            continue;
        }
        // Centres the line by its measured width: 300 units give (500 - 300) * 0.5 - 245 = -145.
        // The width is measured at scale 1, which must match the size begin gives the fields.
        f->origin = ePoint2((_centreWidth - font->getTextWidth(lines[i].c_str(), 1.0f)) * 0.5f - 245.0f,
                            y0 + 25.0f * float(i));
        f->setTextW(lines[i], false);
        f->setEnabled(true);
    }
}

// The step comes from the owner's animation, not from the argument. Without an owner or animation
// it is 0 and the box holds its size.
void eTipsWriter::update(eAnimate*) {
    advance(owner() && owner()->animation() ? owner()->animation()->frameStep() : 0.0f);
}

// _mode is 0 at rest, 1 while opening and 2 while closing. At rest the last scale simply stays.
void eTipsWriter::advance(float s) {
    if (!_root || !_root->isEnabled() || _mode == 0)
        return;
    if (_mode == 1) {
        _openTime += s;
        // Clamped because the sine below would fall again past 90 degrees, and the box would come
        // to rest smaller than full size.
        if (_openTime >= OPEN_FRAMES) {
            _openTime = OPEN_FRAMES;
            _mode = 0;
        }
    } else {
        _openTime -= s;
        if (_openTime <= 0.0f) {
            _openTime = 0.0f;
            _mode = 0;
            _root->setVisible(false);
            _root->setEnabled(false);
        }
    }
    // Also runs in the step that ends a move, so the box finishes at exactly 1 or 0. Halfway
    // through, the angle is 45 degrees and the scale about 0.71: opening is fast at first and then
    // slows.
    setUniformScale(_root, std::sin(_openTime / OPEN_FRAMES * 90.0f * DEGREES));
}

bool eTipsWriter::status(const eString& name, eObject* argument) {
    // This reports the speech, not the box: a tip can be on the screen while the answer is false.
    if (name == "isWorking")
        return _speaker && _speaker->isSpeaking();
    if (name == "isTipVisible") {
        // True from show until the closing has finished, so also while the box is still growing or
        // shrinking.
        bool visible = _root && _root->hasFlags(eNode::VISIBLE);
        std::printf("isTipVisible %d\n", visible ? 1 : 0);
        return visible;
    }
    return Gadget::status(name, argument);
}

// Closes the box at once, without the animation. With the root disabled, a show alone will not
// open it; setText has to enable it first.
void eTipsWriter::restart() {
    if (_root) {
        _root->setVisible(false);
        setUniformScale(_root, 0.0f);
        _root->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
    }
    _openTime = 0.0f;
    _mode = 0;
}

int eTipsWriter::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    // Null for a missing object or one of another class; show, hide and setText then fall through
    // to Gadget's handler.
    auto* self = object && object->isKindOf(&typeInfo) ? static_cast<eTipsWriter*>(object) : nullptr;
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumBoolProp("isHelmetTip", propertyOffset(&eTipsWriter::isHelmetTip), false);
        e->enumMessage("show", nullptr);
        e->enumMessage("hide", nullptr);
        e->enumMessage("setText", &eString2::typeInfo);
        e->enumStatus("isWorking", nullptr);
        e->enumStatus("isTipVisible", nullptr);
        // Gadget's handler runs as well, so that it can add its own entries to the list.
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (self && name == "show") {
        self->show();
        return 1;
    }
    if (self && name == "hide") {
        self->hide();
        return 1;
    }
    if (self && name == "setText") {
        eString text;
        // An argument that is missing or not an eString2 leaves the text empty, and setText is
        // still called with it.
        if (msg->isKindOf(&eRefMsg::typeInfo)) {
            eRefCounter* arg = static_cast<eRefMsg*>(msg)->object();
            if (arg && arg->isKindOf(&eString2::typeInfo))
                text = static_cast<eString2*>(arg)->getValue();
        }
        self->setText(text);
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
