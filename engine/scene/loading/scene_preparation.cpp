/*
 * Readies a scene subtree for its first draw through a series of traversals, each a small action
 * class behind its own free function. prepareSceneForDrawing fixes the order, and one step feeds
 * the next: with the PS2 setting, skinned meshes lose their colour arrays first, so the conversion
 * that follows finds them empty and fills them from the emission just averaged. Reshaping of the
 * geometry comes after that, then textures, and drawing data last, when the geometry no longer
 * changes. The steps share no state beyond the scene and one observer pointer, which hears the
 * name of a step as it starts.
 */
#include "engine/scene/loading/scene_preparation.h"

#include "engine/material/material.h"
#include "engine/material/material_settings.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/geometry/geo_set_cow.h"
#include "engine/scene/loading/internal/preparation_steps.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/mesh_actions.h"
#include "engine/scene/nodes/mesh_colour.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"
#include "lang/math/print.h"
#include "platform/memory_tracker.h"

#include <cstring>
#include <iostream>

namespace {

// One observer at a time; null means that steps are announced to nobody.
ePreparationStepObserver stepObserver = nullptr;

// A memory-tracker scope around one step, which is announced by its name; the deindex scope
// announces its steps itself.
class StepScope {
public:
    explicit StepScope(const char* name) {
        MemoryTrackerTag* tag = nullptr;
        eMemoryTracker::push(name, &tag);
        if (std::strchr(name, '/') == nullptr)
            notePreparationStep(name);
    }
    ~StepScope() { eMemoryTracker::pop(); }
    // A copy would pop the tracker a second time for a single push.
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;
};

class ConvertOverallColor final : public eTraverseAction2 {
public:
    int visit(eNode* node) override {
        eTraverseAction2::visit(node);
        if (!node->isKindOf(&eTriMesh::typeInfo))
            return TRAVERSE_CONTINUE;
        auto* mesh = static_cast<eTriMesh*>(node);
        eGeoSet* set = mesh->getGeoSet();
        // Colours already present are kept. When two meshes hold the same set, the first one
        // visited decides its colour, since the second finds the array filled.
        if (set && set->vertexFormat == 0 && !set->colors)
            fillColours(*set, meshBaseColour(*mesh));
        return TRAVERSE_CONTINUE;
    }
};

// Skinned meshes lose their vertex colours; their average becomes the emission of a copy of
// their material, whose line tells the old colour and the new.
class DumpPhysique final : public eTraverseAction2 {
public:
    int visit(eNode* node) override {
        eTraverseAction2::visit(node);
        if (!node->isKindOf(&eTriMesh::typeInfo))
            return TRAVERSE_CONTINUE;
        auto* mesh = static_cast<eTriMesh*>(node);
        eModifier* modifier = mesh->getModifier();
        eGeoSet* set = mesh->getGeoSet();
        // The kind check also guards the cast to ePhyTriMesh below, and a mesh that is already
        // without colours leaves here with its material untouched.
        if (!modifier || !modifier->isKindOf(&ePhyTriMesh::typeInfo) || !set || !set->colors)
            return TRAVERSE_CONTINUE;
        std::cout << mesh->getName() << " -- " << static_cast<ePhyTriMesh*>(modifier)->getBones().count()
                  << ": ";
        ePoint4 average(0.0f, 0.0f, 0.0f, 0.0f);
        const eGeoArray<ePoint4>& colours = *set->colors;
        for (int i = 0; i < colours.count; ++i) {
            const ePoint4& c = colours.data[i];
            average = ePoint4(average.x + c.x, average.y + c.y, average.z + c.z, average.w + c.w);
        }
        // An empty array gives a share of 0, not a division by zero, and the average stays
        // (0,0,0,0). Two colours with x of 0.2 and 0.6 sum to 0.8, and a share of 0.5 brings that
        // to 0.4.
        float share = colours.count > 0 ? 1.0f / float(colours.count) : 0.0f;
        average = ePoint4(average.x * share, average.y * share, average.z * share, average.w * share);
        if (eMaterial* material = mesh->getMaterial()) {
            // The text may stand anywhere in the name. Such a mesh skips the new material but
            // still loses its colours below.
            if (std::strstr(mesh->getName().c_str(), "Zub-shadow")) {
                std::cout << mesh->getName() << " HACK" << std::endl;
            } else {
                // The material may serve other meshes, so the emission is changed on a clone with
                // a state of its own. That state starts from defaults and takes over only a3d.
                eCloner cloner;
                eRef<eMaterial> copy(static_cast<eMaterial*>(cloner.clone(material)));
                eRef<eMaterialState> state(new eMaterialState());
                if (material->materialState)
                    state->a3d = material->materialState->a3d;
                copy->materialState = state;
                std::cout << "new color: ";
                printPoint4(std::cout, average) << ", old color: ";
                printPoint4(std::cout,
                            material->materialState ? material->materialState->emissive : state->emissive)
                    << std::endl;
                // This has to follow the printing: for a material without a state, the old colour
                // printed is the fresh state's emission, which is overwritten here.
                state->emissive = average;
                mesh->setMaterial(copy);
            }
        }
        // This also runs for a mesh without a material, whose colour then comes from its
        // surface-material word in the conversion step.
        set->setColors(nullptr);
        return TRAVERSE_CONTINUE;
    }
};

class UploadTextures final : public eTraverseAction2 {
public:
    int visit(eNode* node) override {
        eTraverseAction2::visit(node);
        // A material shared by several geometry nodes gets one prepare() call for each of them.
        if (node->isKindOf(&eGeometry::typeInfo))
            if (eMaterial* material = static_cast<eGeometry*>(node)->getMaterial())
                material->prepare();
        return TRAVERSE_CONTINUE;
    }
};

class DlistScene final : public eTraverseAction2 {
public:
    int visit(eNode* node) override {
        eTraverseAction2::visit(node);
        if (node->isKindOf(&eGeometry::typeInfo))
            static_cast<eGeometry*>(node)->prepareForDrawing();
        return TRAVERSE_CONTINUE;
    }
};

} // namespace

// Emission wins over the surface word, and alpha is 1 either way. The word holds red in its lowest
// byte and its top byte is ignored: 0x123456 gives 0x56, 0x34 and 0x12 over 255, about (0.34,
// 0.20, 0.07).
ePoint4 meshBaseColour(const eTriMesh& mesh) {
    const eMaterial* material = mesh.getMaterial();
    if (material && material->materialState) {
        ePoint4 colour = material->materialState->emissive;
        colour.w = 1.0f;
        return colour;
    }
    std::uint32_t word = mesh.getSurfaceMaterial();
    return ePoint4(float(word & 0xFF) / 255.0f, float((word >> 8) & 0xFF) / 255.0f,
                   float((word >> 16) & 0xFF) / 255.0f, 1.0f);
}

void fillColours(eGeoSet& set, const ePoint4& colour) {
    // The array has to be requested before it can be written. If there is still none, the loop's
    // test on the pointer ends it at once.
    set.addArrays(eGeoSet::COLORS);
    eGeoArray<ePoint4>* colours = writableArray(set.colors);
    for (int i = 0; colours && i < colours->count; ++i)
        colours->data[i] = colour;
}

void convertOverallColorToPerVertexColor(eNode* root, const ePoint4&) {
    ConvertOverallColor action;
    root->traverse(action);
}

void dumpPhysiqueAndRemoveColorArrays(eNode* root) {
    DumpPhysique action;
    root->traverse(action);
}

void uploadTextures(eNode* root) {
    UploadTextures action;
    root->traverse(action);
}

void dlistScene(eNode* root) {
    DlistScene action;
    root->traverse(action);
}

void setPreparationStepObserver(ePreparationStepObserver observer) {
    stepObserver = observer;
}

void notePreparationStep(const char* step) {
    if (stepObserver)
        stepObserver(step);
}

void prepareSceneForDrawing(eNode* root) {
    // Without a root no step is announced.
    if (!root)
        return;
    // Read once, so that both PS2 blocks of a run follow the same setting.
    const bool ps2 = materialSettings().ps2;
    if (ps2) {
        notePreparationStep("dumpPhysiqueAndRemoveColorArrays");
        dumpPhysiqueAndRemoveColorArrays(root);
    }
    {
        StepScope scope("convertOverallColorToPerVertexColor");
        convertOverallColorToPerVertexColor(root, ePoint4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    if (ps2) {
        // One tracker scope spans three runs, and the observer hears deindexGeometry once and
        // normalizeTexCoords twice.
        StepScope scope("deindex/normalize");
        notePreparationStep("deindexGeometry");
        deindexGeometry(root);
        notePreparationStep("normalizeTexCoords");
        normalizeTexCoords(root);
        notePreparationStep("normalizeTexCoords");
        normalizeTexCoords(root);
    }
    {
        StepScope scope("uploadTextures");
        uploadTextures(root);
    }
    {
        StepScope scope("dlistScene");
        dlistScene(root);
    }
}
