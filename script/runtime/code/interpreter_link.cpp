/*
 * Keeps the pointer to the installed interpreter and answers a base object when it is null, so
 * callers get a link without testing for one.
 */
#include "script/runtime/code/interpreter_link.h"

namespace {

eInterpreterLink theNullInterpreter;
eInterpreterLink* theInstalledInterpreter = nullptr;

} // namespace

eInterpreterLink::~eInterpreterLink() = default;

int eInterpreterLink::exec(ShiftRecord&, Fnct*, Actor*, State*, bool, int) {
    // RUN_ENDED is -1, so it cannot be taken for a shift's parameter count.
    return RUN_ENDED;
}

int eInterpreterLink::runAfter(Fnct*, Actor*, int) {
    return RUN_ENDED;
}

eInterpreterLink& interpreterLink() {
    return theInstalledInterpreter ? *theInstalledInterpreter : theNullInterpreter;
}

void setInterpreterLink(eInterpreterLink* link) {
    theInstalledInterpreter = link;
}
