#include "game/framework/progress/progress_links.h"

#include "data/persistent_values.h"

#include "game/framework/progress/level_list.h"

namespace {

// The data layer's persistent values are the level list's.
class LevelListValues : public ePersistentValueLink {
public:
    float getPersistentFloat(int index) override { return theGame.getPersistentFloat(index); }
    void setPersistentFloat(int index, float value) override { theGame.setPersistentFloat(index, value); }
    void setGameProgressField(int index, float value) override { theGame.setGameProgressField(index, value); }
};

} // namespace

void installProgressLinks() {
    static LevelListValues values;
    setPersistentValueLink(&values);
}
