// eMarks: a fading ribbon behind a moving bone (the swish of a swung object). While it records it
// samples the bone's world transform once per world sub-step; its eMarkModifier turns the samples
// into one textured triangle strip between the bone and a point offset from it (or a second bone),
// four steps per segment, faded by age and, once recording has ended, at its head. "reset" starts
// recording again; at most numSegments samples are kept. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "engine/material/material.h"
#include "engine/scene/nodes/modifier.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/math/point.h"
#include "lang/math/srp.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class eGeoSet;
class eMarks;
class eTransform;

struct eMarkRecord {
    ePoint3 near{0.0f, 0.0f, 0.0f};
    ePoint3 far{0.0f, 0.0f, 0.0f};
    eSRP bone = eSRP::identity();
    float time = 0.0f;
};

class eMarkModifier : public eModifier {
    E_CLASS(eMarkModifier)

    // The ribbon's set: 8 vertices per segment with positions, colours and one set of texture
    // coordinates, one strip through all of them.
    static eGeoSet* makeRibbon(int numSegments);

    // Shows the mesh; appends the record while fewer than the capacity are kept.
    void addRecord(const eMarkRecord& record);
    void clearRecords() { records.clear(); }
    // The strip for the records at drawTime (frames); the mesh is hidden without records.
    void fill(eGeoSet* set, float drawTime, bool recordingEnded);
    // fill at the scene's time.
    void apply(eGeoSet* set) override;
    bool sharesGeometry() const override { return true; }

    std::vector<eMarkRecord> records;
    int capacity = 20;
    float innerAlpha = 1.0f;
    float outerAlpha = 1.0f;
    eTriMesh* mesh = nullptr;
    ePoint3 offset2{0.0f, -100.0f, 0.0f};
    eMarks* marks = nullptr;
    bool animateTexCoord = false;
    float blendOffset = 3.0f;
    float blendTime = 4.0f;
};

class eMarks : public Gadget, public ePostUpdateCallback {
    E_CLASS(eMarks)

    static constexpr float NEVER = 1000000000.0f;

    eMarks() = default;
    ~eMarks() override;

    // The ribbon's mesh under the scene's "$markGroup", its materials and the bones; a bone name
    // that names no transform of the actor is fatal.
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate*) override {}
    // No records, recording over, the first material on.
    void restart() override;
    void onPostUpdate() override;

    // The mesh and its modifier for numSegments samples, without materials.
    void prepareRibbon(int numSegments);
    // One sample when inside the recording window, then elapsed moves on by step frames.
    void record(float step);
    // Outside startFrame..endFrame (half a step of slack either way).
    bool isRecording(float step) const;
    void reset();

    static int meta(eObject* object, eMsg* msg);

    eRef<eTriMesh> mesh;
    eRef<eMarkModifier> modifier;
    float elapsed = 0.0f;
    eRef<eMaterial> material1;
    eRef<eMaterial> material2;
    std::uint8_t animateTexCoord = 0;
    float startFrame = 0.0f;
    float endFrame = 30.0f;
    float innerAlpha = 1.0f;
    float outerAlpha = 1.0f;
    eTransform* bone1 = nullptr;
    eTransform* bone2 = nullptr;
    std::int32_t blendMode = 2;
    float visibility = 0.0f;
    ePoint3 offset2{0.0f, -100.0f, 0.0f};
    std::uint8_t isActive = 1;
    float blendOffset = 3.0f;
    float blendTime = 4.0f;
    std::uint8_t following = 0;

private:
    eRef<eMaterial> makeMaterial(const eString& textureName);
};
