// The writer behind the 'j' key's "c:/scene_dump.esd": the level build installs its scene dumper at
// start-up; until then the key writes the tree's own debug dump. Main thread only.
#pragma once

#include <ostream>

class eNode;

using eSceneDumpWriter = void (*)(eNode* root, std::ostream& os);
void setSceneDumpWriter(eSceneDumpWriter writer) noexcept;
// The scene dump of root as the 'j' key writes it, for error logs that carry one.
void writeSceneDumpText(eNode* root, std::ostream& os);
