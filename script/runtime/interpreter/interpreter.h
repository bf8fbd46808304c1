// The bytecode interpreter: it runs compiled code for Fnct::exec and Fnct::runAfter through
// the link the code layer declares (interpreter_link.h). installInterpreter makes it the
// installed interpreter; the runtime's class binding does so at start-up. Main thread only.
// A step (one outermost run with the runs nested in it) that takes more than a bound of processor
// time without yielding ends the program with a report naming the actor, its state, script,
// function and the instruction's offset.
#pragma once

void installInterpreter();
// For tests: the bound of one step in seconds of processor time (ten unless set).
void setScriptStepBound(double seconds);
