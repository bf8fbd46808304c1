// The singleton gadgets the game's units put into the static pool before the application
// exists: the rule managers (metagame, results, quizzes, missions, quests, the icon stack) and,
// until their subsystems are built, stand-ins under their real names and class rows for the
// group manager, the object-thrower pool and the autonomous-agent manager; the slow-motion
// control is the actor gadgets' own. installGameSingletons hands the game framework its links
// to them and to the hall of fame, and makes node-graph outputs post to the event queue. Main
// thread only.
#pragma once

// The metagame, game-units and hall-of-fame links, and the node-graph event poster.
void installGameSingletons();
