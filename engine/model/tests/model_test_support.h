// What the model tests share: the class table registered once, fatal reports thrown quietly, a
// builder of small model trees (transforms and meshes whose material is named after the mesh, so
// a recorded draw names what it drew) and a controller that counts its evaluations.
#pragma once

#include "engine/anim/ctrl.h"
#include "engine/model/model.h"
#include "engine/model/model_set.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

void registerModelTestClasses();

class ModelTest : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A model's node tree: the root pivot "xref-pivot", as a model archive holds it.
class RigBuilder {
public:
    RigBuilder();
    eTransform* xform(const char* name, eGroup* parent = nullptr, const ePoint3& position = ePoint3(0, 0, 0));
    eTriMesh* mesh(const char* name, eGroup* parent = nullptr, bool translucent = false);
    ePivot* root() const noexcept { return _root; }
    eRef<ePivot> take() { return _root; }

private:
    eRef<ePivot> _root;
};

// A constant SRP that counts how often it was asked.
class CountingSRPCtrl : public eCtrl<eSRP> {
public:
    explicit CountingSRPCtrl(const eSRP& value) : value(value) {}
    eSRP evaluate(const eAnimate&) override { return evaluate(0.0f); }
    eSRP evaluate(float) override {
        ++evaluations;
        return value;
    }
    eSRP value;
    int evaluations = 0;
};

// The archive of a scene holding the node (none when null) at the newest version; the current
// scene stays as it was.
std::vector<std::uint8_t> sceneArchiveBytes(eNode* pivot);

// The material names of the meshes a recorded draw drew, space-separated.
std::string drawnMeshes(const std::vector<std::string>& entries);
