// Fuzzed quiz records run through a whole quiz and the notes book. The first bytes give the
// number of questions (0..15), the questions to ask (0..31) and the information collected
// (0..31); then per question a right-answer index (0..255) and a byte whose bits leave the
// question's text or its answers empty. The rest drives the screens: during the quiz each byte is
// an action ("yes", a letter, "ok", "skip", "notes", "no") or an idle frame, and once the bytes
// run out "yes" and "ok" alternate; afterwards each three
// bytes are a pointer position over the book and pad button 0. A run must end (the quiz within
// its frame budget), and the book's spread must stay within its records.
#include "data/lang.h"

#include "game/screens/book.h"
#include "game/screens/quiz.h"
#include "game/screens/tests/quiz_screens_support.h"
#include "game/screens/tests/screen_test_classes.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"
#include "ui/ui_drawer.h"
#include "ui/ui_fonts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quizkit;

const char* const ACTIONS[] = {"yes", "a", "b", "c", "d", "ok", "skip", "notes", "no"};

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    bool more() const { return _at < _size; }
    std::uint8_t next() { return _at < _size ? _data[_at++] : 0; }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    registerScreenTestClasses();
    loadFonts(1);
    MediaFolder& media = fuzzFolder();
    media.put("ui/quiz_answer.exui", answerAsset());
    media.put("ui/quiz.exui", quizAsset());
    media.put("ui/notes_page.exui", pageAsset());
    media.put("ui/book.exui", bookAsset());
    for (const char* picture :
         {"ui/quiz/material.tga", "ui/quiz/shadow.tga", "ui/quiz/notes_alpha_clean.tga"})
        putPicture(media, picture);
    theLang.tolerateMissingTags = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    Input in(data, size);
    const int count = in.next() % 16;
    const int toAsk = in.next() % 32;
    const int information = in.next() % 32;
    std::vector<Question> list;
    for (int i = 0; i < count; ++i) {
        Question q{"Q" + std::to_string(i), in.next()};
        const std::uint8_t empty = in.next();
        if (empty & 1)
            q.text.clear();
        for (int k = 0; k < 4; ++k)
            if (empty & (2 << k))
                q.answers[std::size_t(k)].clear();
        list.push_back(q);
    }
    clearPersistentFloats();
    makeQuiz(list, toAsk, 200);
    theGame.setPersistentFloat(eQuizManager::INFORMATION_FLOAT, float(information));

    eRef<eUIQuiz> quiz = new eUIQuiz;
    quiz->_rootAssetFilename = "ui\\quiz.exui";
    eRef<eUIBook> book = new eUIBook;
    book->_rootAssetFilename = "ui\\book.exui";
    try {
        quiz->begin(nullptr, nullptr);
        quiz->restart();
        quiz->playQuiz(0);
        // Every question takes at most the clock's 1350 ticks and its effects' few frames, once the
        // input has run out and "yes" and "ok" come by themselves.
        const int budget = 40 + (toAsk + 1) * 1500 + int(size);
        int frame = 0;
        for (; quiz->isWorking() && frame < budget; ++frame) {
            const std::uint8_t pick = in.more() ? in.next() : 0;
            if (pick < 2 * std::size(ACTIONS))
                quiz->processAction(eString(ACTIONS[pick % std::size(ACTIONS)]));
            else if (!in.more() && frame % 7 == 0)
                quiz->processAction(eString(frame % 14 == 0 ? "yes" : "ok"));
            quiz->update(nullptr);
        }
        check(!quiz->isWorking());

        book->begin(nullptr, nullptr);
        book->restart();
        book->show();
        for (int frame = 0; frame < 300 && (frame < 60 || in.more()); ++frame) {
            const float x = float(in.next()) * 3.0f - 100.0f;
            const float y = float(in.next()) * 2.0f - 50.0f;
            const bool down = (in.next() & 1) != 0;
            book->update(nullptr);
            book->interact(ePoint2(x, y), down, 1.0f);
            check(book->firstPage() >= 0 && book->firstPage() <= int(book->records().size()) + 2);
        }
    } catch (const eException&) {
    }
    try {
        quiz->end(nullptr, nullptr);
        book->end(nullptr, nullptr);
    } catch (const eException&) {
    }
    theUIDrawer.end(nullptr, nullptr);
    return 0;
}
