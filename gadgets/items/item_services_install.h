// The item gadgets' answers to what the movement gadgets ask of a hero (gadgets/hero's item
// services): its power-up manager's pushable list, push gadget and immortality, partner kinds and
// where collected items go; and what a computer player's tracker asks of its multiplayer manager.
// Installed once at start-up. Main thread only.
#pragma once

class Actor;
class ePowerUpManager;

// The hero's energy manager (the multiplayer one included), or null.
ePowerUpManager* powerUpManagerOf(const Actor* hero);
void installItemServices();
