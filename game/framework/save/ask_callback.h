// eAskCallback: how the memory card puts a question to the player. The screens implement it
// (with an infobox); the card asks once and then polls for the answer. Main thread only.
#pragma once

#include "lang/string.h"

class eAskCallback {
public:
    virtual ~eAskCallback() = default;
    // Four localisation tags: the question and up to three answers (the third may be empty).
    virtual void ask(const eString& question, const eString& answer1, const eString& answer2,
                     const eString& answer3) = 0;
    // 0 while the player has not answered, else the 1-based number of the chosen answer.
    virtual int getAnswer() = 0;
};
