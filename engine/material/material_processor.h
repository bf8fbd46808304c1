// eMaterialProcessor: one step applied to materials wherever they are held (scene geometry, the
// mesh entries of shared models, mesh-instance prototypes). process answers the material to use in
// the given one's place, the same pointer when nothing changes; the holder takes the answer and
// moves its reference. Main thread only.
#pragma once

class eMaterial;

class eMaterialProcessor {
public:
    virtual eMaterial* process(eMaterial* material) = 0;

protected:
    ~eMaterialProcessor() = default;
};
