// What the back end's tests share: scripts served from the sample media (with in-memory
// overrides and '?' sources), a fixture that prepares the classes and empties the script cache
// and the type system after each test, and a small scene runner for compiled scripts.
#pragma once

#include "engine/scene/core/scene.h"
#include "lang/ref.h"
#include "script/compiler/script_source.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

class Script;
class ScriptTypeServices;
class eScene;

// Files from the sample media folder, or from the overrides first.
class MediaSource : public ScriptSource {
public:
    MediaSource();
    ~MediaSource() override;
    bool readFile(const char* path, std::string& contents) override;
    std::map<std::string, std::string> files;

private:
    ScriptSource* _previous;
};

// The outcome of a compile run with the error manager throwing.
struct CompileOutcome {
    Script* script = nullptr; // one reference, released by the fixture
    std::string stage;        // the failed stage's report line, "" when it compiled
    std::string firstMessage;
    int errors = 0;
    std::string report;
};

class CompilerTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Compiles a name (a media path or a '?' source); errors come back in the outcome.
    CompileOutcome compile(const std::string& name);
    // A scene of actors (node name, script) under a group "level", started and run for frames;
    // returns what the scripts printed.
    std::string runScene(const std::vector<std::pair<std::string, Script*>>& actors, int frames);

    MediaSource source;

private:
    std::vector<eRef<Script>> _scripts;
    eRef<eScene> _scene;
    ScriptTypeServices* _previousServices = nullptr;
};
