#include "game/rules/rules_classes.h"

#include "game/rules/actor_time_tex_transform.h"
#include "game/rules/butterflies.h"
#include "game/rules/figure_recognition.h"
#include "game/rules/grass_replicator.h"
#include "game/rules/hall_of_fame.h"
#include "game/rules/horse_boids.h"
#include "game/rules/horse_opponent.h"
#include "game/rules/horse_stroking.h"
#include "game/rules/jumping_ground_indicator.h"
#include "game/rules/layer_texture_modifier.h"
#include "game/rules/meta_game.h"
#include "game/rules/mirror_actor.h"
#include "game/rules/mission_manager.h"
#include "game/rules/mouse_selection_gadget.h"
#include "game/rules/ng_event_sys.h"
#include "game/rules/ng_kinds.h"
#include "game/rules/quest_tracker.h"
#include "game/rules/quiz_manager.h"
#include "game/rules/results_manager.h"
#include "game/rules/stars_manager.h"
#include "game/rules/ui_icon_manager.h"
#include "game/rules/water_stream_effect.h"
#include "lang/registration.h"

namespace {

// Wraps a member function as a plain function taking an eObject, the form in which inputs are
// stored in the placement tables. The operation is a template argument, so each one gets its own
// function and needs no stored state. The cast is unchecked: the target must really be a Kind.
template <class Kind, void (Kind::*operation)()>
void input(eObject* target) {
    (static_cast<Kind*>(target)->*operation)();
}

// The input number is fixed at compile time, so five table entries can share one execute method
// and still tell it which input fired.
template <int INPUT>
void barrierInput(eObject* target) {
    static_cast<eNgBarrier*>(target)->execute(INPUT);
}

// The arrays are constants at namespace scope and so live as long as the program, which lets the
// binding rows refer to them without copying.
const ePropertyPlacement OBJECT_PLACES[] = {
    E_PLACE_FIELD(eNgObject, _name),
};
const ePropertyPlacement INTERACTION_PLACES[] = {
    E_PLACE_FIELD(eNgInteraction, _objects),
};
// Input names count from 1 while execute counts from 0, so "in1" passes 0 and "in5" passes 4. A
// further input needs both a name and the matching number here.
const ePropertyPlacement BARRIER_PLACES[] = {
    E_PLACE_INPUT("in1", barrierInput<0>),     E_PLACE_INPUT("in2", barrierInput<1>),
    E_PLACE_INPUT("in3", barrierInput<2>),     E_PLACE_INPUT("in4", barrierInput<3>),
    E_PLACE_INPUT("in5", barrierInput<4>),     E_PLACE_FIELD(eNgBarrier, _count),
    E_PLACE_FIELD(eNgBarrier, _onAllExecuted),
};
// The extra parentheses around input<...> are needed: without them the preprocessor would split
// the macro argument at the comma between the template arguments.
const ePropertyPlacement CONDITION_PLACES[] = {
    E_PLACE_INPUT("compare", (input<eNgCondition, &eNgCondition::compare>)),
    E_PLACE_FIELD(eNgCondition, _onThen),
    E_PLACE_FIELD(eNgCondition, _onElse),
    E_PLACE_FIELD(eNgCondition, _leftItem),
    E_PLACE_FIELD(eNgCondition, _relation),
    E_PLACE_FIELD(eNgCondition, _rightValue),
};
const ePropertyPlacement EXIT_PLACES[] = {
    E_PLACE_INPUT("exit", (input<eNgExit, &eNgExit::exit>)),
    E_PLACE_FIELD(eNgExit, _meaning),
    E_PLACE_FIELD(eNgExit, _score),
};
const ePropertyPlacement LOG_PLACES[] = {
    E_PLACE_INPUT("start", (input<eNgLog, &eNgLog::start>)),
    E_PLACE_FIELD(eNgLog, _text),
};
const ePropertyPlacement EXTERNAL_SEND_PLACES[] = {
    E_PLACE_INPUT("sendMessage", (input<eNgExternalSend, &eNgExternalSend::sendMessage>)),
    E_PLACE_FIELD(eNgExternalSend, _text),
};
// Each choice's answer field needs its own line, as the table has no notion of a repeated group.
// Adding a choice to the node means extending this list as well.
const ePropertyPlacement QUESTION_PLACES[] = {
    E_PLACE_INPUT("ask", (input<eNgQuestion, &eNgQuestion::ask>)),
    E_PLACE_FIELD(eNgQuestion, _a),
    E_PLACE_FIELD(eNgQuestion, _b),
    E_PLACE_FIELD(eNgQuestion, _c),
    E_PLACE_FIELD(eNgQuestion, _d),
    E_PLACE_FIELD(eNgQuestion, _e),
    E_PLACE_FIELD(eNgQuestion, _f),
    E_PLACE_FIELD(eNgQuestion, _g),
    E_PLACE_FIELD(eNgQuestion, _question),
    E_PLACE_FIELD(eNgQuestion, _answerA),
    E_PLACE_FIELD(eNgQuestion, _answerB),
    E_PLACE_FIELD(eNgQuestion, _answerC),
    E_PLACE_FIELD(eNgQuestion, _answerD),
    E_PLACE_FIELD(eNgQuestion, _answerE),
    E_PLACE_FIELD(eNgQuestion, _answerF),
    E_PLACE_FIELD(eNgQuestion, _answerG),
    E_PLACE_FIELD(eNgQuestion, _actorID),
    E_PLACE_FIELD(eNgQuestion, _areVisitedChoicesAlwaysActive),
    E_PLACE_FIELD(eNgQuestion, _hasNegativeMeaning),
};
// Array elements are placed one by one, with the name written out and the index included, such as
// "_outputs[2]". The string and the member beside it are separate arguments, so a slip between
// them would bind a name to the wrong element without a compile error.
const ePropertyPlacement RANDOMIZER_PLACES[] = {
    E_PLACE_INPUT("start", (input<eNgRandomizer, &eNgRandomizer::start>)),
    E_PLACE_FIELD_NAMED("_outputs[0]", eNgRandomizer, _outputs[0]),
    E_PLACE_FIELD_NAMED("_outputs[1]", eNgRandomizer, _outputs[1]),
    E_PLACE_FIELD_NAMED("_outputs[2]", eNgRandomizer, _outputs[2]),
    E_PLACE_FIELD_NAMED("_outputs[3]", eNgRandomizer, _outputs[3]),
    E_PLACE_FIELD_NAMED("_outputs[4]", eNgRandomizer, _outputs[4]),
    E_PLACE_FIELD_NAMED("_probabilities[0]", eNgRandomizer, _probabilities[0]),
    E_PLACE_FIELD_NAMED("_probabilities[1]", eNgRandomizer, _probabilities[1]),
    E_PLACE_FIELD_NAMED("_probabilities[2]", eNgRandomizer, _probabilities[2]),
    E_PLACE_FIELD_NAMED("_probabilities[3]", eNgRandomizer, _probabilities[3]),
    E_PLACE_FIELD_NAMED("_probabilities[4]", eNgRandomizer, _probabilities[4]),
};
const ePropertyPlacement STARTER_PLACES[] = {
    E_PLACE_FIELD(eNgStarter, _onStart),
};
// start, pause and stop are placed for eNgAnimatable itself; the timer's table below lists just
// the timer's own fields.
const ePropertyPlacement ANIMATABLE_PLACES[] = {
    E_PLACE_FIELD(eNgAnimatable, _isAutoStart),
    E_PLACE_INPUT("start", (input<eNgAnimatable, &eNgAnimatable::start>)),
    E_PLACE_INPUT("pause", (input<eNgAnimatable, &eNgAnimatable::pause>)),
    E_PLACE_INPUT("stop", (input<eNgAnimatable, &eNgAnimatable::stop>)),
};
const ePropertyPlacement TIMER_PLACES[] = {
    E_PLACE_FIELD(eNgTimer, _onTick),
    E_PLACE_FIELD(eNgTimer, _count),
    E_PLACE_FIELD(eNgTimer, _period),
};
// The value to set, the item it goes to and the _next output are fields, while "set" is the input
// that runs the node.
const ePropertyPlacement SET_PFA_PLACES[] = {
    E_PLACE_INPUT("set", (input<eNgSetPFA, &eNgSetPFA::set>)),
    E_PLACE_FIELD(eNgSetPFA, _item),
    E_PLACE_FIELD(eNgSetPFA, _value),
    E_PLACE_FIELD(eNgSetPFA, _next),
};

// A row with one member leaves the places empty. A node kind that has an array above must name it
// in its row, because an array that no row refers to has no effect. The array must also belong to
// the class in the same row, since its entries name that class's members.
const eClassBinding RULES_BINDINGS[] = {
    {eRegistrationOf<eMetaGame>()},
    {eRegistrationOf<eUIIconManager>()},
    {eRegistrationOf<eQuestTracker>()},
    {eRegistrationOf<eMissionManager>()},
    {eRegistrationOf<eQuizManager>()},
    {eRegistrationOf<eResultsManager>()},
    {eRegistrationOf<eHOF>()},
    {eRegistrationOf<eNgEventSys>()},
    {eRegistrationOf<eNgObject>(), OBJECT_PLACES},
    {eRegistrationOf<eNgInteraction>(), INTERACTION_PLACES},
    {eRegistrationOf<eNgBarrier>(), BARRIER_PLACES},
    {eRegistrationOf<eNgCondition>(), CONDITION_PLACES},
    {eRegistrationOf<eNgExit>(), EXIT_PLACES},
    {eRegistrationOf<eNgLog>(), LOG_PLACES},
    {eRegistrationOf<eNgExternalSend>(), EXTERNAL_SEND_PLACES},
    {eRegistrationOf<eNgQuestion>(), QUESTION_PLACES},
    {eRegistrationOf<eNgRandomizer>(), RANDOMIZER_PLACES},
    {eRegistrationOf<eNgStarter>(), STARTER_PLACES},
    {eRegistrationOf<eNgAnimatable>(), ANIMATABLE_PLACES},
    {eRegistrationOf<eNgTimer>(), TIMER_PLACES},
    {eRegistrationOf<eNgSetPFA>(), SET_PFA_PLACES},
    {eRegistrationOf<eHorseOpponent>()},
    {eRegistrationOf<eStarsManager>()},
    {eRegistrationOf<eStarsManagerStatus>()},
    {eRegistrationOf<eJumpingGroundIndicator>()},
    {eRegistrationOf<eMirrorActor>()},
    {eRegistrationOf<eFigureRecognition>()},
    {eRegistrationOf<eHorseStroking>()},
    {eRegistrationOf<eBoidsBase>()},
    {eRegistrationOf<eHorseBoids>()},
    {eRegistrationOf<eButterflies>()},
    {eRegistrationOf<eGrassReplicator>()},
    {eRegistrationOf<eMouseSelectionGadget>()},
    {eRegistrationOf<eActorTimeTexTransformCtrl>()},
    {eRegistrationOf<eInstallActorTimeTexTransformCtrl>()},
    {eRegistrationOf<eLayerTextureModifier>()},
    {eRegistrationOf<eTextCordTracer>()},
    {eRegistrationOf<eWaterStreamEffect>()},
};

} // namespace

void bindGameRulesClasses() {
    // The span is spelled out so that the array is passed as a range of rows that carry places.
    ClassTable::bind(std::span<const eClassBinding>(RULES_BINDINGS));
    // These rows are bare registrations without places, so they are bound in a separate call.
    ClassTable::bind(standInSingletonRegistrations());
}
