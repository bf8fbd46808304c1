/*
 * Feeds scripts to the compiler, turns its errors into plain data and runs the results in a small
 * scene. A MediaSource makes itself the script source while it lives, so reads made during compile
 * go to its map first and to the media folder second. The fixture keeps each compiled script
 * referenced until TearDown, which takes things down in order: scene, script references, script
 * cache, then types.
 */
#include "script/compiler/tests/compiler_test_support.h"

#include "engine/scene/core/scene.h"
#include "engine/world/world_classes.h"
#include "io/resource_cache.h"
#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/script_type.h"
#include "script/compiler/tests/front_end_harness.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/interpreter/script_print.h"
#include "testing/golden_file.h"
#include "testing/output_capture.h"

#include <filesystem>

// Only the address is registered, so the object must stay in place while it is installed. Sources
// that overlap must be destroyed in reverse order, or the wrong one is put back.
MediaSource::MediaSource() : _previous(setScriptSource(this)) {}

MediaSource::~MediaSource() {
    setScriptSource(_previous);
}

// Backslashes are turned into slashes before the lookup, so keys in files must be written with
// forward slashes to be found. The media path is relative to the working directory. If neither
// place has the file, contents is left as it was.
bool MediaSource::readFile(const char* path, std::string& contents) {
    std::string name(path);
    for (char& c : name)
        if (c == '\\')
            c = '/';
    auto known = files.find(name);
    if (known != files.end()) {
        contents = known->second;
        return true;
    }
    std::filesystem::path file = "../../../media/" + name;
    if (!std::filesystem::is_regular_file(file))
        return false;
    contents = readWholeFile(file);
    return true;
}

void CompilerTest::SetUp() {
    _previousServices = scriptTypeServices();
    prepareTestClasses();
    // Registered classes outlive a single test, so those that already have an id, or whose name is
    // already known, are skipped.
    for (const eClassRegistration& registration : worldClassRegistrations())
        if (*registration.classId == 0 && !TypeInfo::getTypeInfoByName(registration.record->name()))
            Object::registerClass(registration);
    setRuntimeLink(nullptr);
    ScriptPrint::setLineStart(true);
    setBatchMode(false);
    setColumnOffset(0);
}

void CompilerTest::TearDown() {
    // The scene goes first, because its actors still use the scripts released below.
    if (_scene) {
        endScene(_scene);
        eScene::setCurrent(nullptr);
        _scene = nullptr;
    }
    _scripts.clear();
    releaseCompiledScripts();
    // The types built next must not hold member lists of the compiler's services.
    setScriptTypeServices(_previousServices);
    initTypeSystem();
}

// The returned script pointer is valid until TearDown. On failure it is null, and the report is
// split into stage, error count and first message.
CompileOutcome CompilerTest::compile(const std::string& name) {
    CompileOutcome outcome;
    try {
        outcome.script = getScript(name.c_str());
        // The eRef keeps the script alive; the release then gives back the reference that came
        // from getScript.
        _scripts.push_back(eRef<Script>(outcome.script));
        if (outcome.script)
            outcome.script->release();
    } catch (const eErrorfException& error) {
        outcome.report = error.getMessage().c_str();
        // Reads the closing line from the back. In "\n\nX - 8 error(s)" start is 0, dash 3 and end
        // 7, which gives the stage "X" and the count 8. A report without such a line is marked
        // "fatal" and its count stays 0.
        std::size_t end = outcome.report.rfind(" error(s)");
        std::size_t dash = outcome.report.rfind(" - ", end);
        std::size_t start = outcome.report.rfind("\n\n", dash);
        if (end != std::string::npos && dash != std::string::npos && start != std::string::npos) {
            outcome.stage = outcome.report.substr(start + 2, dash - start - 2);
            outcome.errors = std::stoi(outcome.report.substr(dash + 3, end - dash - 3));
        } else {
            outcome.stage = "fatal";
        }
        outcome.firstMessage = outcome.report.substr(0, outcome.report.find('\n'));
        // A failed compile leaves whatever the batch cached; start over.
        theFactory.clear();
    }
    return outcome;
}

// Scripts must not be null, as their paths are read here. Call it once per test, since TearDown
// ends just the scene held last.
std::string CompilerTest::runScene(const std::vector<std::pair<std::string, Script*>>& actors, int frames) {
    _scene = new eScene;
    _scene->setName(eString("scene"));
    eRef<eGroup> level(new eGroup(eString("level")));
    _scene->attachChild(level);
    for (const auto& [name, script] : actors) {
        eRef<Actor> actor(new Actor);
        actor->setName(eString(name.c_str()));
        actor->setDefName(script->path());
        actor->setScript(script);
        level->attachChild(actor);
    }
    // Capture starts after the nodes are built and covers the launch, so output of enter blocks
    // precedes the first frame marker.
    return stdoutOf([&] {
        eScene::setCurrent(_scene);
        beginScene(_scene);
        _scene->restoreInitialState(_scene->animation());
        launchScene(_scene);
        for (int frame = 1; frame <= frames; ++frame) {
            std::cout << "--- frame " << frame << std::endl;
            _scene->update(1.0f, _scene->time + 1.0f);
        }
    });
}
