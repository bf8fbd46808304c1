// The kinds of node-graph objects: an entry point (eNgStarter), timers, barriers, branches on
// and writes of the game's persistent floats, random choices, questions put to the player, log
// lines, messages to the outside and exits. Each input is a handler the event queue calls; each
// output fires with zero delay. Questions and exits go to the dialogue handler, outside messages
// to the message handler; a host installs both (none is installed by the game), and without one
// a question waits, an exit and a message do nothing. Main thread only.
#pragma once

#include "game/rules/ng_object.h"

#include <cstdint>

class eNgQuestion;
class eNgExit;
class eNgExternalSend;

class eNgExternalHandler {
public:
    // -1 while the player has not answered, -2 when the player cancelled, else the answer 0..6.
    virtual int ask(eNgQuestion* question) = 0;
    virtual void exited(eNgExit* exit) = 0;
    virtual void sendMessage(eNgExternalSend* send) = 0;

protected:
    ~eNgExternalHandler() = default;
};

// Not owned; null takes the handler away.
void setNgDialogueHandler(eNgExternalHandler* handler);
void setNgMessageHandler(eNgExternalHandler* handler);
// Set while a question is being put to the dialogue handler.
bool isNgAsking();

class eNgStarter : public eNgObject {
    E_CLASS(eNgStarter)

    ~eNgStarter() override { _onStart.clear(); }
    void begin() override { _onStart.fire(); }

    eNgOutput _onStart;
};

class eNgAnimatable : public eNgObject {
    E_CLASS(eNgAnimatable)

    virtual void start() { _running = true; }
    virtual void pause() { _running = false; }
    virtual void stop() { _running = false; }
    void reset() override { stop(); }
    void begin() override;
    bool isRunning() const noexcept { return _running; }

    bool _isAutoStart = false;

protected:
    bool _running = false;
};

class eNgTimer : public eNgAnimatable {
    E_CLASS(eNgTimer)

    static constexpr std::int32_t FOREVER = 2147483647;

    ~eNgTimer() override { _onTick.clear(); }
    // Also refills the ticks to go.
    void stop() override;
    // At most one tick per update: a long step is caught up one tick per update.
    void update(float dt) override;
    int remaining() const noexcept { return _remaining; }

    eNgOutput _onTick;
    std::int32_t _count = 3;
    float _period = 1.0f;

private:
    float _elapsed = 0.0f;
    std::int32_t _remaining = 0;
};

class eNgBarrier : public eNgObject {
    E_CLASS(eNgBarrier)

    static constexpr int INPUTS = 5;

    ~eNgBarrier() override { _onAllExecuted.clear(); }
    // Input 0..4 ("in1".."in5"): marks it; once inputs 1.._count are all marked, every input fires.
    void execute(int input);
    void reset() override;
    bool postEdit() override;
    bool isConnectorActive(const eTypeProperty& property) const override;

    std::int32_t _count = 2;
    eNgOutput _onAllExecuted;

private:
    bool _executed[INPUTS] = {};
};

class eNgCondition : public eNgObject {
    E_CLASS(eNgCondition)

    // The relation is a bit set: 1 less, 2 equal, 4 greater.
    static constexpr std::int32_t NEVER = 0;
    static constexpr std::int32_t NOT_EQUAL = 5;
    static constexpr std::int32_t ALWAYS = 7;

    ~eNgCondition() override {
        _onThen.clear();
        _onElse.clear();
    }
    void compare();
    // A yes/no item is tested for being true: "!=" 0.
    bool postEdit() override;
    eWString getDescription() const override;

    eNgOutput _onThen;
    eNgOutput _onElse;
    std::int32_t _leftItem = 0;
    std::int32_t _relation = NOT_EQUAL;
    float _rightValue = 0.0f;
};

class eNgSetPFA : public eNgObject {
    E_CLASS(eNgSetPFA)

    ~eNgSetPFA() override { _next.clear(); }
    void set();
    eWString getDescription() const override;

    std::int32_t _item = 0;
    float _value = 0.0f;
    eNgOutput _next;
};

class eNgRandomizer : public eNgObject {
    E_CLASS(eNgRandomizer)

    static constexpr int OUTPUTS = 5;

    ~eNgRandomizer() override;
    // Draws from the 15-bit generator and fires the output whose share the draw falls in.
    void start();
    // Fires the output that a draw r (0 <= r < total) chooses.
    void choose(int r);
    bool postEdit() override;
    bool isConnectorActive(const eTypeProperty& property) const override;
    eWString getPropertyDisplayName(const eTypeProperty* property) const override;
    int total() const noexcept { return _total; }

    eNgOutput _outputs[OUTPUTS];
    std::int32_t _probabilities[OUTPUTS] = {2, 1, 0, 0, 0};

private:
    // Which of the outputs a property entry is, -1 for none.
    int outputIndex(const eTypeProperty* property) const;

    std::int32_t _total = 3;
};

class eNgQuestion : public eNgObject {
    E_CLASS(eNgQuestion)

    static constexpr int ANSWERS = 7;

    ~eNgQuestion() override;
    void ask() { _asked = true; }
    void update(float dt) override;
    void reset() override;
    bool isConnectorActive(const eTypeProperty& property) const override;
    eWString getPropertyDisplayName(const eTypeProperty* property) const override;
    eWString getDescription() const override;
    eWString getCaption() const override;

    bool isAsked() const noexcept { return _asked; }
    bool isAnswered() const noexcept { return _answered; }
    bool isVisited(int answer) const noexcept { return _visited[answer]; }
    const eString& question() const noexcept { return _question; }
    const eString& answer(int i) const { return this->*ANSWER_FIELDS[i]; }
    bool hasAnswers() const;

    eNgOutput _a, _b, _c, _d, _e, _f, _g;
    eString _question;
    eString _answerA, _answerB, _answerC, _answerD, _answerE, _answerF, _answerG;
    std::int32_t _actorID = 0;
    bool _areVisitedChoicesAlwaysActive = false;
    bool _hasNegativeMeaning = false;

private:
    static constexpr eString eNgQuestion::*ANSWER_FIELDS[ANSWERS] = {
        &eNgQuestion::_answerA, &eNgQuestion::_answerB, &eNgQuestion::_answerC, &eNgQuestion::_answerD,
        &eNgQuestion::_answerE, &eNgQuestion::_answerF, &eNgQuestion::_answerG};
    static constexpr eNgOutput eNgQuestion::*OUTPUT_FIELDS[ANSWERS] = {
        &eNgQuestion::_a, &eNgQuestion::_b, &eNgQuestion::_c, &eNgQuestion::_d,
        &eNgQuestion::_e, &eNgQuestion::_f, &eNgQuestion::_g};

    int outputIndex(const eTypeProperty* property) const;

    bool _asked = false;
    bool _answered = false;
    bool _visited[ANSWERS] = {};
};

class eNgLog : public eNgObject {
    E_CLASS(eNgLog)

    // "eNgLog::start(): \"<text>\"" on the standard error stream.
    void start();
    eWString getDescription() const override;

    eString _text;
};

class eNgExternalSend : public eNgObject {
    E_CLASS(eNgExternalSend)

    void sendMessage();
    eWString getDescription() const override;

    eString _text;
};

class eNgExit : public eNgObject {
    E_CLASS(eNgExit)

    void exit();
    eWString getDescription() const override;

    // -1 negative, 0 neutral, 1 positive.
    std::int32_t _meaning = 0;
    std::int32_t _score = 0;
};
