// What the quiz, browser and book tests share: a quiz of theQuizManager made from language tags
// ("quiz1.<i>$?", answers "a".."d"), theGame's persistent floats cleared, and ".exui" builders
// for the answer buttons, browser entries and page slots that embed assets of their own.
#pragma once

#include "data/lang.h"

#include "game/framework/progress/level_list.h"
#include "game/framework/progress/progress_links.h"
#include "game/rules/quiz_manager.h"
#include "game/screens/tests/hud_screen_support.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "script/runtime/code/script_objects.h"
#include "testing/output_capture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quizkit {

using namespace exui;

inline std::string narrow(const eWString& text) {
    return text.toNarrow().c_str();
}

// A question's four answers; an empty one is not offered.
struct Question {
    std::string text;
    int right;
    std::vector<std::string> answers{"A", "B", "C", "D"};
};

inline void addTag(const std::string& tag, const std::string& text) {
    theLang.removeTagsStartingWith(tag.c_str());
    theLang.addTag(tag.c_str(), eWString(text.c_str()), 0);
}

// Quiz 0 of theQuizManager with these questions, asking toAsk, scoring into slot.
inline void makeQuiz(const std::vector<Question>& questions, int toAsk, int slot) {
    theLang.removeTagsStartingWith("quiz1");
    addTag("quiz1$title", "Quiz");
    eRef<TArray> answers = new TArray(int(questions.size()), 1);
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const std::string q = "quiz1." + std::to_string(i);
        addTag(q + "$?", questions[i].text);
        addTag(q + "$info", "info " + std::to_string(i));
        const char* letters[4] = {"$a", "$b", "$c", "$d"};
        for (int k = 0; k < 4; ++k)
            addTag(q + letters[k], questions[i].answers[std::size_t(k)]);
        answers->items()[i] = ScriptWord(questions[i].right);
    }
    theQuizManager.begin(nullptr, nullptr);
    theQuizManager.resetQuizzes();
    theQuizManager.addQuiz(toAsk, answers.get(), slot);
    // The manager's mirrors of the progress floats, as a level's start reads them.
    theQuizManager.getActiveQuiz();
    theQuizManager.getInfoInActiveQuiz();
}

// n questions "Q<i>" whose right answer is i % 4.
inline std::vector<Question> questions(int n) {
    std::vector<Question> list;
    for (int i = 0; i < n; ++i)
        list.push_back({"Q" + std::to_string(i), i % 4});
    return list;
}

// Also hands theGame's floats to the managers below it, as the program does at start-up.
inline void clearPersistentFloats() {
    installProgressLinks();
    for (int i = 0; i < 256; ++i)
        theGame.setPersistentFloat(i, 0.0f);
}

// A small grey picture at name.
inline void putPicture(const MediaFolder& media, const std::string& name) {
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
    ImageView view;
    view.width = 4;
    view.height = 4;
    view.format = ImageFormat::RGBA8;
    view.pixels = pixels.data();
    media.put(name, "");
    tgaSave(media.pathOf(name).c_str(), view);
}

inline std::string sized(const char* kind, const char* name, const char* leftTop, const char* space,
                         const std::string& inner = "") {
    return std::string("<item value=\"") + kind + "\">" + prop("_name", "string", name) +
           prop("_leftTop", "float2", leftTop) + prop("_maxSpace", "float2", space) + inner + "</item>";
}

inline std::string xref(const char* name, const std::string& file, const char* leftTop = "0,0",
                        const char* space = "100,30") {
    return sized("eUIXrefNode", name, leftTop, space, prop("_asset", "objectRef", file));
}

// A blend effect on root node index.
inline std::string blendOn(const std::string& name, int index, float duration) {
    return "<item value=\"eUIBlendEffect\">" + prop("_name", "string", name.c_str()) +
           prop("_duration", "float", std::to_string(duration)) +
           prop("_node", "weakPtr", "$._nodes[" + std::to_string(index) + "]") +
           prop("_start", "float", "0") + prop("_end", "float", "1") + "</item>";
}

// The quiz screen's asset: root nodes "qtext", "a".."d" (embedding answerFile), the texts, the icon
// and clock areas, then "ready" (11) and "question" (12) faded by "show_ready" and "show_question",
// then a picture per progress mark "v<n>t"/"v<n>f" for n = 1..5 from index 13.
inline constexpr int MARKS = 13;

inline std::string answerAsset(bool withText = true) {
    const std::string page = area("page", image("bg") + (withText ? text("label") : image("notText")));
    return asset(page + hidden("ok") + hidden("wrong") + hidden("up"),
                 blendOn("show", 3, 1) + blendOn("verified_true", 1, 1) + blendOn("verified_false", 2, 1));
}

inline std::string quizAsset(const std::string& answerFile = "ui\\quiz_answer.exui") {
    std::string roots = text("qtext");
    for (const char* letter : {"a", "b", "c", "d"})
        roots += xref(letter, answerFile);
    roots += text("qTitle") + text("points") + text("maxPoints") + text("grade");
    roots += area("icoQuiz", image("icon"));
    roots +=
        area("zegar", image("zegar.bg") + image("zegar.progress") + image("zegar.indicator") + image("top"));
    roots += hidden("ready") + hidden("question");
    std::string effects = blendOn("show_ready", 11, 3) + blendOn("show_question", 12, 2);
    for (int n = 1; n <= 5; ++n) {
        for (const char* verdict : {"t", "f"}) {
            const std::string name = "v" + std::to_string(n) + verdict;
            roots += hidden(("mark_" + name).c_str());
            effects += blendOn(name, MARKS + 2 * (n - 1) + (verdict[0] == 't' ? 0 : 1), 1);
        }
    }
    return asset(roots, effects);
}

// The notes book's asset: "left", "right", "pages" at (100, 50) with six 200 by 300 slots
// embedding "ui\\notes_page.exui" (slots 0, 1, 5 on the left page, 2, 3, 4 on the right) and "show".
inline std::string pageAsset() {
    const std::string texts =
        sized("eUITextArea", "q1", "10,10", "180,60") + sized("eUITextArea", "a1", "60,80", "130,40") +
        sized("eUITextArea", "q2", "10,150", "180,60") + sized("eUITextArea", "a2", "60,220", "130,40");
    return asset(sized("eUIArrayArea", "page", "0,0", "200,300",
                       nodes(image("paper") + image("corner") +
                             sized("eUIArrayArea", "texts", "0,0", "200,300", nodes(texts)) + image("mark") +
                             image("picture"))),
                 "");
}

inline std::string bookAsset() {
    std::string slots;
    const char* places[6] = {"0,0", "0,0", "200,0", "200,0", "200,0", "0,0"};
    for (int i = 0; i < 6; ++i)
        slots += xref(("slot" + std::to_string(i)).c_str(), "ui\\notes_page.exui", places[i], "200,300");
    return asset(image("left") + image("right") +
                     sized("eUIArrayArea", "pages", "100,50", "400,300", nodes(slots)) + hidden("panel"),
                 blendOn("show", 3, 2));
}

} // namespace quizkit
