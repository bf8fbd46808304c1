/*
 * Carries a triangle mesh from the archive to the screen. Reading restores the set and the
 * modifier and picks an effect, prepareForDrawing has the renderer build the buffers, and each
 * draw passes a view test, then either joins an instance batch or runs the modifier and draws
 * directly. The set may be shared with other meshes, so flags, colours and vertices changed
 * through one mesh show in all its sharers unless the set was cloned first. Most methods accept a
 * mesh without a set and do nothing.
 */
#include "engine/scene/nodes/tri_mesh.h"

#include "engine/material/material.h"
#include "engine/material/shader_data.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/geometry/tri_action.h"
#include "engine/scene/geometry/tri_stripifier.h"
#include "engine/scene/nodes/geometry_statistics.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "engine/scene/nodes/morpher_mod.h"
#include "engine/world/al_box.h"
#include "lang/archive.h"
#include "lang/archive_creation_log.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "script/vocabulary/native_adapter.h"

#include <iostream>
#include <ostream>

E_TABLE_CLASS_RECORD(eTriMesh, eGeometry, eCreate<eTriMesh>, eTriMesh::meta);

namespace {

constexpr int MODIFIER_VERSION = 158;
constexpr int COLOR_ALPHA_VERSION = 161;
// The draw-switch bit that lets sets of multi-transform nodes draw as instances.
constexpr std::uint32_t DRAW_SWITCH_INSTANCING = 0x80000;

bool startsWith(const eString& text, const char* prefix) {
    return std::string_view(text.c_str()).starts_with(prefix);
}

} // namespace

namespace {

// Raised in each of the three constructors and lowered in the destructor; another constructor must
// raise it too or the count drifts.
std::int32_t liveMeshes = 0;

} // namespace

std::int32_t eTriMesh::liveCount() noexcept {
    return liveMeshes;
}

bool isSkinningModifier(const eModifier* modifier) {
    if (!modifier)
        return false;
    // The type is looked up by name at each call. While no such type is registered, no modifier
    // counts as skinning.
    const eTypeInfo* skinning = TypeInfo::getTypeInfoByName("ePhyTriMesh");
    return skinning && modifier->isKindOf(skinning);
}

// Meshes note themselves so that the loaded-scene preparation finds them without walking the tree.
eTriMesh::eTriMesh() {
    ++liveMeshes;
    noteArchiveCreation(this);
    setNoCollideFlags(0);
}

eTriMesh::eTriMesh(const eString& name, eGroup* parent, eMaterial* newMaterial, float minX, float minY,
                   float minZ, float maxX, float maxY, float maxZ)
    : eGeometry(name, parent, newMaterial) {
    ++liveMeshes;
    noteArchiveCreation(this);
    setNoCollideFlags(0);
    const float bounds[6] = {minX, minY, minZ, maxX, maxY, maxZ};
    setALBox(new eALBox(this, bounds));
}

eTriMesh::eTriMesh(const eTriMesh& source, eCloner& cloner) : eGeometry(source, cloner) {
    ++liveMeshes;
    noteArchiveCreation(this);
    // The modifier is cloned before the set because the copy's own modifier decides below whether
    // the set can be shared.
    if (source.modifier)
        modifier = static_cast<eModifier*>(cloner.clone(source.modifier.get()));
    if (!source.geoSet || !modifier || modifier->sharesGeometry()) {
        geoSet = source.geoSet;
    } else {
        // The flag has to be on the set before it is cloned, and it stays on the source's set
        // afterwards.
        source.geoSet->flags |= eGeoSet::PRIVATE_POINTS;
        geoSet = static_cast<eGeoSet*>(cloner.clone(source.geoSet.get()));
    }
}

eTriMesh::~eTriMesh() {
    modifier = nullptr;
    geoSet = nullptr;
    effect = nullptr;
    --liveMeshes;
}

void eTriMesh::serialize(Archive& archive) {
    eGeometry::serialize(archive);
    // The value read back is not examined, but it must be read to keep the following fields in
    // step.
    std::int32_t marker = 1;
    archive.serialize(marker);
    archive.serializeRef(geoSet);
    // An archive of version 157 holds no modifier; asking for one would consume the data that
    // comes next.
    if (archive.version() >= MODIFIER_VERSION)
        archive.serializeRef(modifier);
    if (!archive.isReading())
        return;
    if (modifier && modifier->isKindOf(&eMorpherMod::typeInfo)) {
        // A mesh without a set counts as having 0 vertices. A negative answer from the check below
        // means that no target mismatches.
        const int vertices = geoSet ? geoSet->numVertices : 0;
        const int bad = static_cast<eMorpherMod*>(modifier.get())->mismatchedTarget(vertices);
        if (bad >= 0)
            eErrorf("%s: mesh \"%s\": morph target %d does not hold the set's %d vertices.", archive.name(),
                    getName().c_str(), bad, vertices);
    }

    // The word may stand anywhere in the bitmap's name, in lower case. The flag is kept beside the
    // visibility so that debugDraw can tell these meshes from ones hidden for another reason.
    if (material && material->layers.count() > 0) {
        eTexture* first = material->layers[0];
        if (first && first->bitmap &&
            std::string_view(first->bitmap->getName().c_str()).find("invisible") != std::string_view::npos) {
            setFlags(HIDDEN_BY_MATERIAL, true);
            setVisible(false);
        }
    }
    // An archive of version 160 gets opaque vertex colours here, one of version 161 keeps what it
    // stored. The colours belong to the set, so every mesh sharing it sees the change.
    if (archive.version() < COLOR_ALPHA_VERSION && !hasFlags(KEEP_COLOR_ALPHA) && geoSet && geoSet->colors)
        for (int i = 0; i < geoSet->colors->count; ++i)
            (*geoSet->colors)[i].w = 1.0f;
    if (material && material->shaderData && material->shaderData->description) {
        const eShaderDesc* shader = material->shaderData->description;
        // Depends on the modifier, so this has to follow its reading. When the shader lacks the
        // wanted variant, effect stays as it was and only a message is printed.
        bool skinned = isSkinned();
        eRefCounter* chosen = skinned ? shader->skinnedEffect : shader->staticEffect;
        if (chosen)
            effect = chosen;
        else
            std::cout << eString::format(skinned ? "%s: Skinned shader '%s' not found. Using default..."
                                                 : "%s: Static shader '%s' not found. Using default...",
                                         getName().c_str(), shader->name.c_str())
                      << std::endl;
    }
}

eString eTriMesh::describe() const {
    return eNode::describe();
}

void eTriMesh::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "+ TriMesh" << describe();
    if (modifier)
        os << " mod: " << modifier->getTypeInfo()->name();
    os << "\n";
    if (isDebugKeyToggled('A')) {
        if (geoSet)
            geoSet->writeSummary(os, indent + 4);
        if (material)
            material->dump(indent + 4, os);
        else
            os << eString(' ', indent + 4) << " NULL material \n";
    }
}

void eTriMesh::draw(eSceneDraw& context) {
    // INSIDE means that something above was already found wholly in view, so the box test can be
    // spared.
    if (context.cullState == eSceneDraw::INSIDE) {
        drawGeometry(context, modifier);
    } else if (int code = context.testBox(getLocalBox()); code != eSceneDraw::OUTSIDE) {
        std::int32_t saved = context.cullState;
        // The result holds only while this mesh draws; the old state is put back for the nodes
        // drawn after it.
        context.cullState = code;
        drawGeometry(context, modifier);
        context.cullState = saved;
    }
    // Under the wireframe view only world-space groups draw as wireframes; a mesh of its own
    // leaves the solid fill behind it.
    if (context.wireframe)
        context.setFillMode(false);
}

void eTriMesh::drawGeometry(eSceneDraw& context, eModifier* deformer) {
    if (!geoSet)
        return;
    if ((geoSet->flags & eGeoSet::INSTANCED) && (drawSwitches() & DRAW_SWITCH_INSTANCING)) {
        // A batch entry carries the set and the material but no alpha, so a faded mesh, say at
        // 0.5, must be drawn directly.
        float alpha = context.multiplyFade(1.0f);
        if (alpha == 1.0f) {
            context.addInstance(geoSet, material);
            return;
        }
    }
    drawDirect(context, deformer);
}

void eTriMesh::drawDirect(eSceneDraw& context, eModifier* deformer) {
    if (!geoSet)
        return;
    context.syncWorldMatrix();
    if (deformer) {
        // The frame number is set before the modifier runs, so that apply can see which frame it
        // works for.
        setModifierDrawFrame(context.frameNumber);
        deformer->apply(geoSet);
    }
    bool textured = (geoSet->flags & eGeoSet::TEXCOORDS) && geoSet->numTexCoordArrays > 0;
    // The count serves only as a test: a textured set whose material has no layers gives 0 and is
    // not drawn, while a set without texture coordinates always gives 1.
    int passes = material && textured ? material->layers.count() : 1;
    if (passes < 1)
        return;
    // Only the first pass is drawn; the effect does the layers.
    context.setMaterial(material, 0);
    // The box the view test trusts holds a plain set's vertices; a deformed, skinned or instanced
    // one may leave it.
    const bool boxed = !deformer && !modifier && !(geoSet->flags & eGeoSet::INSTANCED);
    // Both modifiers are tested because the caller may pass a deformer other than the mesh's own.
    // The bounds are cleared after the pass, or the next draw would be judged by this mesh's box.
    if (boxed)
        context.setDrawBounds(&getLocalBox());
    meshDrawLink().drawPass(context, geoSet, effect, 0);
    if (boxed)
        context.setDrawBounds(nullptr);
}

void eTriMesh::drawEdges(eSceneDraw& context) {
    if (!geoSet)
        return;
    context.syncWorldMatrix();
    context.setMaterial(nullptr, 0);
    // A packed set without float positions has no edges to show (the action skips them).
    eDrawEdgesAction edges;
    geoSet->forEachTriangle(edges);
    if (!edges.vertices.empty())
        context.drawPrimitives(eSceneDraw::LINES, edges.vertices.data(), int(edges.vertices.size()),
                               ePoint4(0.0f, 1.0f, 0.0f, 1.0f));
    context.resetStateCache();
}

void eTriMesh::debugDraw(eSceneDraw& context) {
    eGeometry::debugDraw(context);
    // The key count cycles through three views. At 0 nothing is added; at 1 meshes hidden by their
    // material are drawn; at 2 they are drawn as well and collidable meshes, hidden or not, show
    // their edges. A count of 5 gives 2.
    int m = getDebugKeyCount('O') % 3;
    if (hasFlags(HIDDEN_BY_MATERIAL)) {
        if (m == 2 && isCollidable())
            drawEdges(context);
        if (m == 1 || m == 2)
            draw(context);
    } else if (m == 2 && isCollidable()) {
        drawEdges(context);
    }
}

int eTriMesh::accept(eIsectAction& visitor) {
    return visitor.visitTriMesh(this);
}

// The sphere is built around the box rather than the vertices, so it is only as tight and as
// current as the local box.
void eTriMesh::computeBound() {
    const eBox3& box = getLocalBox();
    eSphere sphere = eSphere::fromBox(box);
    setBoundSphere(sphere.centre, sphere.radius);
}

void eTriMesh::prepareForDrawing() {
    if (!geoSet)
        return;
    eMeshModifierKind kind = !modifier                      ? eMeshModifierKind::NONE
                             : isSkinningModifier(modifier) ? eMeshModifierKind::SKINNING
                                                            : eMeshModifierKind::CPU;
    meshDrawLink().prepareBuffers(geoSet, effect, kind);
}

void eTriMesh::releaseDrawingResources() {}

void eTriMesh::computeLocalBox() {
    // The box comes from the position copy now in use; without one, eGeometry's answer is taken.
    if (geoSet && geoSet->points[geoSet->currentCopy])
        geoSet->computeBox(localBox);
    else
        eGeometry::computeLocalBox();
}

int eTriMesh::getMemorySize() const {
    return geoSet ? geoSet->getMemorySize() : 0;
}

bool eTriMesh::queryTrue() const {
    return true;
}

void eTriMesh::bakeParentTransform() {
    eTransform* transform = getParentTransform();
    if (!transform || !geoSet)
        return;
    eRef<eGeoSet> set = geoSet;
    // Held here, by the mesh and by somebody else: that holder keeps the old vertices.
    if (set->refCount() > 2) {
        eCloner cloner;
        set = static_cast<eGeoSet*>(cloner.clone(set.get()));
    }
    // The vertices end up in world space. A vertex at x 1 under a transform moved by 10 becomes
    // 11, and would show at 21 if the transform were left in place.
    set->transform(transform->getWorldSRP());
    // The tree was built from the old positions and would misplace hits; a set that had none gets
    // none.
    if (set->aabbTree)
        set->buildAABBTree();
    geoSet = set;
    invalidateBox();
    setFlags(WORLD_MOVED, true);
}

void eTriMesh::expandIndices() {
    if (!geoSet || !geoSet->indices || (geoSet->flags & eGeoSet::SHADOW_VOLUME) ||
        startsWith(getName(), "shadow"))
        return;
    // The modifier must see the index list before the set is expanded along it, so that its own
    // vertex data can follow the same order.
    if (modifier)
        modifier->remapVertices(geoSet->indices);
    geoSet->expandIndices();
}

void eTriMesh::stripify() {
    if (geoSet)
        stripifyGeoSet(*geoSet);
}

void eTriMesh::releaseGeoSet() {
    geoSet = nullptr;
}

void eTriMesh::setModifier(eModifier* newModifier) {
    // The flag below goes on the set held now. With no set the modifier is stored but nothing is
    // flagged, and setGeoSet does not make up for it, so the set should be in place first.
    modifier = newModifier;
    if (!geoSet)
        return;
    bool privatePoints = newModifier && !isSkinningModifier(newModifier);
    geoSet->flags =
        privatePoints ? geoSet->flags | eGeoSet::PRIVATE_POINTS : geoSet->flags & ~eGeoSet::PRIVATE_POINTS;
}

bool eTriMesh::isSkinned() const {
    return isSkinningModifier(modifier);
}

void eTriMesh::setLighting(bool on) {
    // The flag lives in the set, so lighting changes for every mesh that shares it.
    if (geoSet)
        geoSet->flags = on ? geoSet->flags | eGeoSet::LIGHTING : geoSet->flags & ~eGeoSet::LIGHTING;
}

void eTriMesh::dumpContentToLog() {
    linearTrianleStripSet(std::clog, this);
    // Flushed before the log is reopened, so that no part of the dump is still waiting in the
    // stream.
    std::clog << std::flush;
    reopenLogFile();
}

int eTriMesh::meta(eObject* object, eMsg* msg) {
    // The name and the type are both checked before the cast. The message still goes on to
    // eGeometry, so that its methods are listed too.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        enumNativeMethod<eTriMesh>(static_cast<eEnumMsg*>(msg), "dumpContentToLog",
                                   &eTriMesh::dumpContentToLog, ST_VOID, {});
    return eGeometry::meta(object, msg);
}
