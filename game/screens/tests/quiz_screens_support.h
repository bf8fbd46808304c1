// What the quiz, browser and book tests share: a quiz of theQuizManager made from language tags
// ("quiz1.<i>$?", answers "a".."d"), theGame's persistent floats cleared, and ".exui" builders
// for the answer buttons, browser entries and page slots that embed assets of their own.
#pragma once

#include "data/lang.h"

#include "game/framework/progress/level_list.h"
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
    theQuizManager.addQuiz(toAsk, answers.get(), slot);
}

// n questions "Q<i>" whose right answer is i % 4.
inline std::vector<Question> questions(int n) {
    std::vector<Question> list;
    for (int i = 0; i < n; ++i)
        list.push_back({"Q" + std::to_string(i), i % 4});
    return list;
}

inline void clearPersistentFloats() {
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

} // namespace quizkit
