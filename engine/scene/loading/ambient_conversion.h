// Baking the ambient light into vertex colours: every lit triangle mesh gets the current scene's
// ambient plus the ambient of the lights of every environment above it added to its colours, once
// (the set is marked). Shared sets are cloned, and a process-wide cache hands the same converted
// set to every mesh sharing a source set under the same ambient. The cache holds its sets, so an
// address reused after a set died never answers for another. Main thread only.
#pragma once

#include "engine/scene/core/traverse_action2.h"
#include "lang/math/point.h"
#include "lang/object.h"
#include "lang/ref.h"

class eGeoSet;

// One cache record: the ambient (alpha 0), the source set and the set converted from it.
class eGeoSetInfo : public eRefCounter {
public:
    eGeoSetInfo(const ePoint4& ambient, eGeoSet* source, eGeoSet* converted);

    ePoint4 ambient;
    eRef<eGeoSet> source;
    eRef<eGeoSet> converted;
};

class eConvertAmbientToVertexColor final : public eTraverseAction2 {
public:
    int visit(eNode* node) override;
};

void convertAmbientToVertexColor(eNode* root);
// Empties the cache and sets the current scene's ambient to (0, 0, 0, 1).
void resetAmbientConversion();
// Records in the cache, for tests and reports.
int ambientConversionCacheSize();
