// The effects of user shaders: one static-mesh and one skinned-mesh effect per shader of the
// shader list that names techniques for them. Each draws with its own table of ten techniques,
// filled from the list (eEffect::setTechniqueTable): entries 0 to 4 the plain technique by layer
// count, 5 to 9 the normal-mapped one, which per-pixel codes (mode 1) choose.
#pragma once

#include "engine/render/effects/fx_skinned_mesh.h"
#include "engine/render/effects/fx_static_mesh.h"

class eFXUserStaticMesh : public eFXStaticMesh {
public:
    eFXUserStaticMesh();
    void selectTechnique(int code) override;
    FxHandle* userTable() noexcept { return _userTechniques; }

private:
    FxHandle _userTechniques[eEffect::TECHNIQUE_TABLE_SIZE] = {};
};

class eFXUserSkinnedMesh : public eFXSkinnedMesh {
public:
    eFXUserSkinnedMesh() = default;
    void selectTechnique(int code) override;
    FxHandle* userTable() noexcept { return _userTechniques; }

private:
    FxHandle _userTechniques[eEffect::TECHNIQUE_TABLE_SIZE] = {};
};
