// The game's answers to the pad gadget: the player an actor belongs to (by its "$name" on the
// multiplayer level list, then by its net slot in a network game), this machine's net hero and
// the application's hero. installPadPlayerLink makes them the ones the pad gadget asks.
#pragma once

void installPadPlayerLink();
