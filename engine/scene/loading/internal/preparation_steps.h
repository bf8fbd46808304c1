// The steps of the scene preparations announce themselves by name before they run, so their
// fixed order can be watched. Null: nobody watches.
#pragma once

using ePreparationStepObserver = void (*)(const char* step);
void setPreparationStepObserver(ePreparationStepObserver observer);
void notePreparationStep(const char* step);
