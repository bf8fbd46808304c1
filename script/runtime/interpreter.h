// The parts of the interpreter the state machine and the actor use besides Fnct::exec: the
// unwinding of suspended calls, and the guard that counts the runs executing on an actor's
// execution area (a shift that happens while a run waits for a native call defers the reset
// of the area to the end of the outermost run, so the waiting runs find their values intact
// and give them up when they are abandoned).
#pragma once

class Actor;

namespace Interpreter {

// Pops the actor's frames down to `count`, releasing each call's locals, parameters and
// receiver by their types.
void unwindFrames(Actor* actor, int count);
// Empties the actor's execution area: every frame unwound, the stack top at its start. With
// runs executing on the area, the reset happens when the outermost of them ends.
void resetArea(Actor* actor);

} // namespace Interpreter
