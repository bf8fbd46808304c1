// The bytecode interpreter: it runs compiled code for Fnct::exec and Fnct::runAfter through
// the link the code layer declares (interpreter_link.h). installInterpreter makes it the
// installed interpreter; the runtime's class binding does so at start-up. Main thread only.
#pragma once

void installInterpreter();
