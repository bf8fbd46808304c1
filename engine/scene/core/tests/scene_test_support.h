// What the tests of the scene core and the libraries above it share: a fixture that puts the
// scene's switches back, a node that draws like a mesh and a node that records its messages (the
// class table and archive round trips come from the geometry tests' support).
#pragma once

#include "engine/scene/core/node.h"
#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "lang/msg.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class eGeoSet;
class eMaterial;

// Fatal reports throw quietly; the current scene, the debug keys and the drawn layers are put back.
class SceneTest : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Records the names of the messages it receives and the objects that reference messages carry.
class MessageRecorder : public eNode {
public:
    explicit MessageRecorder(const char* name) : eNode(eString(name)) {}
    int handleMsg(eMsg* msg) override {
        received.push_back(std::string(msg->name().c_str()));
        if (msg->isKindOf(&eRefMsg::typeInfo))
            parameters.push_back(static_cast<eRefMsg*>(msg)->object());
        return 1;
    }
    std::vector<std::string> received;
    std::vector<eRefCounter*> parameters;
};

// A leaf that draws a geometry set with its material, as a mesh does, with a fixed bound.
class TestMesh : public eNode {
public:
    TestMesh(const char* name, eMaterial* material, eGeoSet* geoSet, float radius);
    void draw(eSceneDraw& context) override;

private:
    eMaterial* _material;
    eGeoSet* _geoSet;
};
