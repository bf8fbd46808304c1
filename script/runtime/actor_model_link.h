// The seam through which an actor's frame reaches its model cache, whose library lies above the
// runtime: the model library installs the hook at start-up; without it nothing runs. Main thread.
#pragma once

class eModelCache;

// Run first in the frame of an actor that has a model cache.
extern void (*actorModelCacheFrame)(eModelCache* cache, float step);
