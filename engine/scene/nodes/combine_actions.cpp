/*
 * Finds equal rendering resources and redirects references to the first instance met. A run builds
 * one combiner, walks the scene with it, feeds it the shared materials and asks for its report.
 * The visit passes each geometry's material to process, which looks up the material or its parts
 * in the combiner's storage through findOrAdd and swaps in the kept instance. The four combiners
 * differ in what they look up and what counts as equal. Storage and count live for one run only.
 */
#include "engine/scene/nodes/combine_actions.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/material/texture.h"
#include "engine/scene/core/node.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/shared_materials.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "lang/text_utils.h"

#include <iostream>

namespace {

constexpr std::uint32_t DEPTHLESS_CLASS_ID = 0x443322EE;
// Bits outside this mask do not keep layers apart: flags 0x9 and 0x1 both reduce to 0x1 and match.
constexpr std::uint32_t COMPARED_LAYER_FLAGS = 0x1 | 0x2 | 0x4;

// Converting to a plain pointer makes the stream print the address, whatever the object's type.
const void* address(const void* object) {
    return object;
}

// The storage of distinct instances and the count of replaced references; a subclass says what
// equal means and how an instance is described in the log.
template <class T>
class eCombiner : public eCombineAction {
public:
    explicit eCombiner(bool verbose) : _verbose(verbose) {}

    int report() override {
        // The count is the same in both modes; verbose only adds the log.
        if (!_verbose)
            return _combined;
        std::clog << _combined << "   " << noun() << " combined\n" << separator() << "\n";
        for (const eRef<T>& stored : _storage) {
            std::clog << "[" << address(stored.get()) << "] -- <";
            writeReportEntry(stored.get());
            std::clog << "\n";
        }
        std::clog << std::flush;
        return _combined;
    }

protected:
    // The first stored instance equal to the candidate, or the candidate itself, then stored.
    T* findOrAdd(T* candidate) {
        // A linear search, so the first instance met wins and the cost grows with the number of
        // distinct ones. The identity test comes first so that meeting a kept instance again
        // neither runs equal nor logs a match.
        for (const eRef<T>& stored : _storage)
            if (stored.get() == candidate || equal(stored.get(), candidate))
                return stored.get();
        // The storage holds a reference, so a kept instance stays alive until the run ends, even
        // if the scene drops it.
        _storage.pushRef(candidate);
        if (_verbose)
            std::clog << addedLine(candidate) << "\n" << std::flush;
        return candidate;
    }

    void logMatch(const char* kind, const eString& stored, const void* storedAt, const eString& candidate,
                  const void* candidateAt) const {
        if (_verbose)
            std::clog << " " << kind << " " << stored << "[" << address(storedAt) << "] "
                      << " equals " << candidate << "[" << address(candidateAt) << "] \n";
    }

    // Called with the kept instance first and the candidate second; implementations also log the
    // match, so call it only where a true answer leads to a replacement.
    virtual bool equal(T* stored, T* candidate) = 0;
    virtual eString addedLine(T* added) const = 0;
    virtual void writeReportEntry(T* stored) const = 0;
    virtual const char* noun() const = 0;
    virtual const char* separator() const { return " ---------------------------------------- "; }

    int _combined = 0;
    bool _verbose;
    eArray<eRef<T>> _storage;
};

// Two unnamed bitmaps must not match each other merely because both names are empty, so both names
// are checked before the comparison.
bool sameBitmapName(eBitmap* stored, eBitmap* candidate) {
    return !stored->getName().isEmpty() && !candidate->getName().isEmpty() &&
           strEqualNoCase(stored->getName().c_str(), candidate->getName().c_str());
}

// Bitmap and transform are compared as objects, not by content. Two layers over separate copies of
// one image stay distinct until image combining has pointed both at the same bitmap.
bool sameLayer(eTexture* stored, eTexture* candidate) {
    return stored->bitmap == candidate->bitmap && stored->transform == candidate->transform &&
           (stored->flags & COMPARED_LAYER_FLAGS) == (candidate->flags & COMPARED_LAYER_FLAGS);
}

class ImgCombiner final : public eCombiner<eBitmap> {
public:
    using eCombiner::eCombiner;

    eMaterial* process(eMaterial* material) override {
        for (const eRef<eTexture>& layer : material->layers) {
            if (!layer || !layer->bitmap)
                continue;
            eBitmap* kept = findOrAdd(layer->bitmap);
            if (kept != layer->bitmap) {
                // The layer object itself is changed, so a layer shared by two materials is
                // counted once: at the second material it already holds the kept bitmap.
                layer->bitmap = kept;
                ++_combined;
            }
        }
        // The material object stays the same, so the visit has nothing to set on the geometry.
        return material;
    }

private:
    bool equal(eBitmap* stored, eBitmap* candidate) override {
        if (!sameBitmapName(stored, candidate))
            return false;
        logMatch("bitmap", stored->getName(), stored, candidate->getName(), candidate);
        return true;
    }
    eString addedLine(eBitmap* added) const override {
        return eString("adding bitmap to storage: ") + added->getName() + " -- size " +
               eString::format("%i", added->getMemorySize());
    }
    void writeReportEntry(eBitmap* stored) const override {
        std::clog << stored->getName() << ">  == " << stored->describe();
    }
    const char* noun() const override { return "bitmaps"; }
};

class TexCombiner final : public eCombiner<eTexture> {
public:
    using eCombiner::eCombiner;

    eMaterial* process(eMaterial* material) override {
        // Taken by non-const reference because the material's slot is replaced, not the layer's
        // content. If two materials share one duplicate layer, both slots are changed and the
        // count rises by 2.
        for (eRef<eTexture>& layer : material->layers) {
            if (!layer)
                continue;
            eTexture* kept = findOrAdd(layer);
            if (kept != layer) {
                layer = kept;
                ++_combined;
            }
        }
        return material;
    }

private:
    bool equal(eTexture* stored, eTexture* candidate) override {
        if (!sameLayer(stored, candidate))
            return false;
        logMatch("texture", stored->describe(), stored, candidate->describe(), candidate);
        return true;
    }
    eString addedLine(eTexture* added) const override {
        return eString("adding tex to storage: ") + added->describe();
    }
    void writeReportEntry(eTexture* stored) const override { std::clog << stored->describe() << ">  == "; }
    const char* noun() const override { return "textures"; }
};

class MaterialStateCombiner final : public eCombiner<eMaterialState> {
public:
    using eCombiner::eCombiner;

    eMaterial* process(eMaterial* material) override {
        if (!material->materialState)
            return material;
        eMaterialState* kept = findOrAdd(material->materialState);
        // The change is made in the material, so a material used by ten geometries adds at most 1
        // to the count.
        if (kept != material->materialState) {
            material->materialState = kept;
            ++_combined;
        }
        return material;
    }

private:
    bool equal(eMaterialState* stored, eMaterialState* candidate) override {
        if (!stored->equals(candidate))
            return false;
        logMatch("ms", stored->describe(), stored, candidate->describe(), candidate);
        return true;
    }
    eString addedLine(eMaterialState* added) const override {
        return eString("adding ms to storage: ") + added->describe();
    }
    void writeReportEntry(eMaterialState* stored) const override {
        std::clog << stored->describe() << ">  == ";
    }
    const char* noun() const override { return "material states"; }
};

bool sameMaterial(eMaterial* stored, eMaterial* candidate) {
    const std::uint32_t a = stored->flags, b = candidate->flags;
    if ((a & eMaterial::ALPHA_TEST) != (b & eMaterial::ALPHA_TEST))
        return false;
    // The reference value matters only with alpha testing on: materials without it match even if
    // their values are 10 and 200. The flags are already known to agree here, so testing one side
    // is enough.
    if ((a & eMaterial::ALPHA_TEST) && stored->alphaRef != candidate->alphaRef)
        return false;
    const std::uint32_t compared = eMaterial::BLEND_MASK | eMaterial::TWO_SIDED | eMaterial::ON_TOP;
    // Equal layer counts are settled here, which keeps the index loop below in range for both
    // materials.
    if ((a & compared) != (b & compared) || stored->layers.count() != candidate->layers.count())
        return false;
    if (stored->materialState && !stored->materialState->equals(candidate->materialState))
        return false;
    if (!(stored->surface == candidate->surface))
        return false;
    // Layers must be the same objects in the same order, so equal but separate layers match only
    // after texture combining.
    for (int i = 0; i < stored->layers.count(); ++i)
        if (stored->layers[i] != candidate->layers[i])
            return false;
    return true;
}

class MtlCombiner final : public eCombiner<eMaterial> {
public:
    using eCombiner::eCombiner;

    eMaterial* process(eMaterial* material) override {
        // The material is left untouched and the caller replaces its own reference. The count
        // therefore rises for each reference handed in: five geometries using one duplicate add 5.
        eMaterial* kept = findOrAdd(material);
        if (kept != material)
            ++_combined;
        return kept;
    }

private:
    bool equal(eMaterial* stored, eMaterial* candidate) override {
        if (!sameMaterial(stored, candidate))
            return false;
        logMatch("material", stored->name, stored, candidate->name, candidate);
        return true;
    }
    eString addedLine(eMaterial* added) const override {
        return eString("adding mtl to storage: ") + added->name;
    }
    void writeReportEntry(eMaterial* stored) const override { std::clog << stored->name << ">"; }
    const char* noun() const override { return "materials"; }
    const char* separator() const override { return " --------------------------------------- "; }
};

// One combiner serves both passes, so a shared material can be replaced by one first met in the
// scene. A null root skips the walk but still combines the shared materials.
template <class Combiner>
int runCombiner(eNode* root, bool verbose) {
    Combiner combiner(verbose);
    if (root)
        root->traverse(combiner);
    processSharedMaterials(combiner);
    return combiner.report();
}

} // namespace

// The class id is tested before the material, so the depthless node itself is left alone along
// with its children. The test is on the exact id, unlike the isKindOf test below, which also
// accepts classes derived from eGeometry.
int eCombineAction::visit(eNode* node) {
    eTraverseAction2::visit(node);
    if (node->getTypeInfo()->classId() == DEPTHLESS_CLASS_ID)
        return TRAVERSE_SKIP_CHILDREN;
    if (node->isKindOf(&eGeometry::typeInfo)) {
        auto* geometry = static_cast<eGeometry*>(node);
        // The geometry is written to only when process answers another material; combiners that
        // edit a material in place answer the same one.
        if (eMaterial* material = geometry->getMaterial())
            if (eMaterial* kept = process(material); kept != material)
                geometry->setMaterial(kept);
    }
    return TRAVERSE_CONTINUE;
}

int runImageCombiner(eNode* root, bool verbose) {
    return runCombiner<ImgCombiner>(root, verbose);
}

int runTextureCombiner(eNode* root, bool verbose) {
    return runCombiner<TexCombiner>(root, verbose);
}

int runMaterialStateCombiner(eNode* root, bool verbose) {
    return runCombiner<MaterialStateCombiner>(root, verbose);
}

int runMaterialCombiner(eNode* root, bool verbose) {
    return runCombiner<MtlCombiner>(root, verbose);
}
