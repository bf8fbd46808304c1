// What the scene tests share: the classes registered once, fatal reports thrown quietly, a node
// that draws like a mesh, a node that records its messages, and archive round trips in memory.
#pragma once

#include "engine/scene/node.h"
#include "lang/archive.h"
#include "lang/msg.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class eGeoSet;
class eMaterial;

// Registers the class table (once per process).
void registerSceneClasses();

// Fatal reports throw quietly; the current scene, the debug keys and the drawn layers are put back.
class SceneTest : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The archive bytes of object written at a version.
std::vector<std::uint8_t> archiveBytes(eObject* object, int version, bool stateOnly = false);
// The root read back from archive bytes (a counted reference for the caller).
eRef<eRefCounter> readArchive(const std::vector<std::uint8_t>& bytes, int oldest = 139, int newest = 177);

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
