/*
 * Gives the node-graph objects their behaviour. Input handlers such as compare, set and choose do
 * their work and fire an output, while timers and questions act in update, once started or asked.
 * reset returns run state to its beginning, and postEdit brings fields back into line after an
 * edit. The connector, caption and description methods tell which connectors apply and supply
 * display text. Questions share one asking flag and, with exits, one dialogue handler.
 */
#include "game/rules/ng_kinds.h"

#include "data/lang.h"
#include "data/persistent_values.h"
#include "data/pfa_pool.h"

#include "lang/random.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

eNgExternalHandler* theDialogueHandler = nullptr;
eNgExternalHandler* theMessageHandler = nullptr;
// One flag for all questions: if the handler updates the graph while it is being asked, no second
// question is put inside the first.
bool theAsking = false;

// Indexed by the relation's bits: 3 is 1 + 2, less or equal, and 5 is 1 + 4, not equal. The order
// must match the masks in compare.
const char* const RELATION_NAMES[] = {"NEVER", "<", "=", "<=", ">", "!=", ">=", "ALWAYS"};

const char* relationName(std::int32_t relation) {
    return relation >= 0 && relation <= eNgCondition::ALWAYS ? RELATION_NAMES[relation] : "?";
}

} // namespace

E_TABLE_CLASS_RECORD(eNgStarter, eNgObject, eCreate<eNgStarter>, noMsgHandler);
E_TABLE_CLASS_RECORD(eNgAnimatable, eNgObject, eCreateNothing, noMsgHandler);
E_TABLE_CLASS_RECORD(eNgTimer, eNgAnimatable, eCreate<eNgTimer>, noMsgHandler);
E_TABLE_CLASS_RECORD(eNgBarrier, eNgObject, eCreate<eNgBarrier>, noMsgHandler);
E_TABLE_CLASS_RECORD(eNgCondition, eNgObject, eCreate<eNgCondition>, noMsgHandler);
E_TABLE_CLASS_RECORD(eNgSetPFA, eNgObject, eCreate<eNgSetPFA>, noMsgHandler);
E_TABLE_CLASS_RECORD(eNgRandomizer, eNgObject, eCreate<eNgRandomizer>, noMsgHandler);
E_TABLE_CLASS_RECORD(eNgQuestion, eNgObject, eCreate<eNgQuestion>, noMsgHandler);
E_TABLE_CLASS_RECORD(eNgLog, eNgObject, eCreate<eNgLog>, noMsgHandler);
E_TABLE_CLASS_RECORD(eNgExternalSend, eNgObject, eCreate<eNgExternalSend>, noMsgHandler);
E_TABLE_CLASS_RECORD(eNgExit, eNgObject, eCreate<eNgExit>, noMsgHandler);

void setNgDialogueHandler(eNgExternalHandler* handler) {
    theDialogueHandler = handler;
}

void setNgMessageHandler(eNgExternalHandler* handler) {
    theMessageHandler = handler;
}

bool isNgAsking() {
    return theAsking;
}

void eNgAnimatable::begin() {
    if (_isAutoStart)
        start();
}

// _remaining is filled only here, and reset gets here through the virtual stop; reset must
// therefore come before the first start for _count to limit the ticks.
void eNgTimer::stop() {
    eNgAnimatable::stop();
    _remaining = _count;
}

void eNgTimer::update(float dt) {
    if (!_running)
        return;
    _elapsed += dt;
    if (!(_elapsed > _period))
        return;
    // The surplus is kept for later updates. With period 1, a step of 2.5 ticks once and leaves
    // 1.5; a next step of 0.1 makes 1.6, ticks again and leaves 0.6.
    _elapsed -= _period;
    // FOREVER is not counted down, so such a timer does not reach the stop below.
    if (_remaining != FOREVER)
        --_remaining;
    _onTick.fire();
    if (_remaining == 0)
        stop();
}

void eNgBarrier::execute(int input) {
    // input indexes the array unchecked and must be 0..4. Marks stay set until reset.
    _executed[input] = true;
    // Clamped here too, so that the loop stays inside _executed whatever _count holds: 0 counts as
    // 1, and 9 as 5.
    int count = _count < 1 ? 1 : _count > INPUTS ? INPUTS : _count;
    for (int i = 0; i < count; ++i)
        if (!_executed[i])
            return;
    _onAllExecuted.fire();
}

void eNgBarrier::reset() {
    for (bool& executed : _executed)
        executed = false;
}

bool eNgBarrier::postEdit() {
    std::int32_t count = _count < 1 ? 1 : _count > INPUTS ? INPUTS : _count;
    bool changed = count != _count;
    _count = count;
    return changed;
}

bool eNgBarrier::isConnectorActive(const eTypeProperty& property) const {
    if (property.kind != PROPERTY_INPUT || property.name.length() != 3 || !property.name.startsWith("in"))
        return true;
    // The digit of "in1".."in5" is compared with _count: with a count of 2, "in3" is inactive.
    return property.name[2] - '0' <= _count;
}

void eNgCondition::compare() {
    float left = getPersistentFloat(_leftItem);
    float right = _rightValue;
    int mask = 0;
    if (left < right)
        mask = 1;
    else if (left == right)
        mask = 2;
    else if (left > right)
        mask = 4;
    // Then is taken when the outcome's bit is in the relation. For 3 against 5 the mask is 1:
    // relation 5 (not equal) contains it, relation 6 (greater or equal) does not. Values that do
    // not compare, such as NaN, leave the mask 0 and go to else.
    if (_relation & mask)
        _onThen.fire();
    else
        _onElse.fire();
}

bool eNgCondition::postEdit() {
    // NEVER and ALWAYS do not depend on the item's value, so they are kept even for a yes/no item.
    if (!pfaPool.isBoolIndex(_leftItem) || _relation == NEVER || _relation == ALWAYS)
        return false;
    _relation = NOT_EQUAL;
    _rightValue = 0.0f;
    return true;
}

eWString eNgCondition::getDescription() const {
    if (_relation == ALWAYS)
        return eWString("always");
    if (_relation == NEVER)
        return eWString("never");
    eString item = pfaPool.getNameOfIndex(_leftItem);
    if (pfaPool.isBoolIndex(_leftItem))
        return eWString::format("%s?", item.c_str());
    // Whole numbers are shown without decimals, 3 as "3", and others with two, 2.5 as "2.50".
    const char* format = _rightValue == std::floor(_rightValue) ? "%s %s %.0f" : "%s %s %.2f";
    return eWString::format(format, item.c_str(), relationName(_relation), double(_rightValue));
}

void eNgSetPFA::set() {
    // The value is stored before the output fires, so the objects that follow find it in place.
    setPersistentFloat(_item, _value);
    _next.fire();
}

eWString eNgSetPFA::getDescription() const {
    eString item = pfaPool.getNameOfIndex(_item);
    if (pfaPool.isBoolIndex(_item))
        return eWString::format("%s = %s", item.c_str(), _value != 0.0f ? "true" : "false");
    return eWString::format("%s = %.0f", item.c_str(), double(_value));
}

eNgRandomizer::~eNgRandomizer() {
    for (eNgOutput& output : _outputs)
        output.clear();
}

void eNgRandomizer::start() {
    // Also keeps the modulo below from dividing by zero.
    if (_total <= 0)
        return;
    choose(randomInt15() % _total);
}

void eNgRandomizer::choose(int r) {
    for (int i = 0; i < OUTPUTS; ++i) {
        // Each share is taken off the draw until it falls below zero. With shares 2, 1, 0, 0, 0,
        // draws 0 and 1 choose output 0 and draw 2 chooses output 1; an output with share 0 is
        // passed over.
        r -= _probabilities[i];
        if (r < 0) {
            _outputs[i].fire();
            return;
        }
    }
}

// _total is derived from the shares and sets the range start draws from, so this must run after a
// share changes.
bool eNgRandomizer::postEdit() {
    std::int32_t total = 0;
    for (std::int32_t probability : _probabilities)
        total += probability;
    bool changed = total != _total;
    _total = total;
    return changed;
}

int eNgRandomizer::outputIndex(const eTypeProperty* property) const {
    if (!property || property->kind != PROPERTY_OUTPUT)
        return -1;
    for (int i = 0; i < OUTPUTS; ++i)
        if (property->fieldIn(const_cast<eNgRandomizer*>(this)) == &_outputs[i])
            return i;
    return -1;
}

bool eNgRandomizer::isConnectorActive(const eTypeProperty& property) const {
    int i = outputIndex(&property);
    return i < 0 || _probabilities[i] != 0;
}

eWString eNgRandomizer::getPropertyDisplayName(const eTypeProperty* property) const {
    int i = outputIndex(property);
    if (i < 0)
        return eNgObject::getPropertyDisplayName(property);
    return eWString::format("%i (of %i)", _probabilities[i], _total);
}

eNgQuestion::~eNgQuestion() {
    for (eNgOutput eNgQuestion::*output : OUTPUT_FIELDS)
        (this->*output).clear();
}

int eNgQuestion::outputIndex(const eTypeProperty* property) const {
    if (!property || property->kind != PROPERTY_OUTPUT)
        return -1;
    auto* self = const_cast<eNgQuestion*>(this);
    for (int i = 0; i < ANSWERS; ++i)
        if (property->fieldIn(self) == &(self->*OUTPUT_FIELDS[i]))
            return i;
    return -1;
}

bool eNgQuestion::hasAnswers() const {
    for (eString eNgQuestion::*text : ANSWER_FIELDS)
        if (!(this->*text).isEmpty())
            return true;
    return false;
}

void eNgQuestion::update(float) {
    // _asked stays set while the handler answers -1, so the question is put again on each update
    // until it is settled.
    if (!_asked || theAsking)
        return;
    theAsking = true;
    int answer = theDialogueHandler ? theDialogueHandler->ask(this) : -1;
    // A cancelled question is dropped without being marked answered, and no output fires.
    if (answer == -2) {
        _asked = false;
        eWarningf("Canceled by user.");
    } else if (answer >= 0 && answer < ANSWERS) {
        _asked = false;
        _answered = true;
        // Visits are recorded only where there are answer texts to choose from and visited choices
        // can become inactive.
        if (hasAnswers() && !_areVisitedChoicesAlwaysActive)
            _visited[answer] = true;
        (this->*OUTPUT_FIELDS[answer]).fire();
    } else if (answer != -1) {
        _asked = false;
        eWarningf("eNgQuestion '%s': answer %i is not one of its seven; nothing follows.", _name.c_str(),
                  answer);
    }
    theAsking = false;
}

void eNgQuestion::reset() {
    _asked = false;
    _answered = false;
    for (bool& visited : _visited)
        visited = false;
}

bool eNgQuestion::isConnectorActive(const eTypeProperty& property) const {
    int i = outputIndex(&property);
    if (i < 0)
        return true;
    // With answer texts, the outputs that have one are active; without any, only the first is, as
    // the single way on.
    return hasAnswers() ? !answer(i).isEmpty() : i == 0;
}

eWString eNgQuestion::getPropertyDisplayName(const eTypeProperty* property) const {
    int i = outputIndex(property);
    if (i < 0)
        return eNgObject::getPropertyDisplayName(property);
    if (i == 0 && !hasAnswers())
        return eWString("...");
    // The letter comes from the index, so answer 2 is shown as "c) " and its text.
    return eWString::format("%c) ", 'a' + i) + theLang.convert(answer(i).c_str());
}

eWString eNgQuestion::getDescription() const {
    eWString text = theLang.convert(_question.c_str());
    // A bar in the question text stands for a line break.
    text.replace(u'|', u'\n');
    return text;
}

eWString eNgQuestion::getCaption() const {
    eWString caption = eNgObject::getCaption();
    if (!_areVisitedChoicesAlwaysActive && !_hasNegativeMeaning)
        return caption;
    // The marks come out as " (V)", " (-)" or " (V, -)".
    eString marks = " (";
    if (_areVisitedChoicesAlwaysActive)
        marks += "V";
    if (_areVisitedChoicesAlwaysActive && _hasNegativeMeaning)
        marks += ", ";
    if (_hasNegativeMeaning)
        marks += "-";
    marks += ")";
    return caption + eWString(marks);
}

void eNgLog::start() {
    std::fprintf(stderr, "eNgLog::start(): \"%s\"\n", _text.c_str());
    std::fflush(stderr);
}

eWString eNgLog::getDescription() const {
    return eWString("log: " + _text);
}

void eNgExternalSend::sendMessage() {
    if (theMessageHandler)
        theMessageHandler->sendMessage(this);
}

eWString eNgExternalSend::getDescription() const {
    return eWString("message: " + _text);
}

void eNgExit::exit() {
    if (theDialogueHandler)
        theDialogueHandler->exited(this);
}

eWString eNgExit::getDescription() const {
    if (_score == 0)
        return eWString();
    // The sign is written separately, so the number goes in without its own: -3 gives " [-3]" and
    // 3 gives " [+3]".
    return eWString::format(" [%c%i]", _score < 0 ? '-' : '+', std::abs(_score));
}
