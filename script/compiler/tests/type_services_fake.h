// A stand-in for the feature importer and the script cache: scripts are small records with a path
// and a base, member lists are tags that remember their class. Handles are passed to the type
// model as opaque pointers and only ever read back here.
#pragma once

#include "lang/type_info.h"
#include "script/compiler/script_type.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Counts what the type model takes and gives back, so a test can compare liveFeatureLists and a
// script's references before and after. The object has to outlive the handles it gave out.
class FakeTypeServices : public ScriptTypeServices {
public:
    struct FakeScript {
        std::string path; // with ".def"
        const FakeScript* base = nullptr;
        int references = 0;
    };
    struct FakeFeatures {
        const eTypeInfo* owner;
    };

    // Installs itself as the current services on construction and puts the former ones back on
    // destruction, so nested fakes must end in reverse order.
    FakeTypeServices() : _previous(setScriptTypeServices(this)) {}
    ~FakeTypeServices() override { setScriptTypeServices(_previous); }

    // The new script starts with no references, and the returned handle does not count as one. A
    // base has to be a handle from a fake as well; null means no base.
    Script* addScript(const std::string& path, Script* base = nullptr) {
        auto script = std::make_unique<FakeScript>();
        script->path = path;
        script->base = fake(base);
        _scripts.push_back(std::move(script));
        return handle(_scripts.back().get());
    }
    static FakeScript* fake(Script* script) { return reinterpret_cast<FakeScript*>(script); }
    static const FakeScript* fake(const Script* script) {
        return reinterpret_cast<const FakeScript*>(script);
    }
    static Script* handle(FakeScript* script) { return reinterpret_cast<Script*>(script); }

    // Each call makes a separate list, even for the same class, and each one needs its own
    // releaseFeatures().
    FeatureList* classFeatures(const eTypeInfo* typeInfo) override { return newFeatures(typeInfo); }
    // Ignores which script is asked for: the features belong to actorClass, which a test sets
    // beforehand if it needs a class here.
    FeatureList* scriptFeatures(Script*) override { return newFeatures(actorClass); }
    void releaseFeatures(FeatureList* features) override {
        --liveFeatureLists;
        delete reinterpret_cast<FakeFeatures*>(features);
    }
    const eTypeInfo* featuresClass(const FeatureList* features) override {
        return reinterpret_cast<const FakeFeatures*>(features)->owner;
    }
    // Notes the path before searching, so failed requests show up in obtained too. A hit adds a
    // reference that the caller gives back through releaseScript(); a miss returns null.
    Script* obtainScript(const eString& path) override {
        obtained.push_back(path.c_str());
        for (auto& script : _scripts)
            if (script->path == path.c_str()) {
                ++script->references;
                return handle(script.get());
            }
        return nullptr;
    }
    void addScriptRef(Script* script) override { ++fake(script)->references; }
    // Reaching zero deletes nothing: the record stays in _scripts, so a test can still read its
    // count.
    void releaseScript(Script* script) override { --fake(script)->references; }
    eString scriptPath(const Script* script) override { return eString(fake(script)->path.c_str()); }
    // A script counts as inheriting from itself. A null script or a null base gives false.
    bool scriptInherits(const Script* script, const Script* base) override {
        for (const FakeScript* s = fake(script); s; s = s->base)
            if (s == fake(base))
                return true;
        return false;
    }

    const eTypeInfo* actorClass = nullptr;
    int liveFeatureLists = 0;
    std::vector<std::string> obtained;

private:
    FeatureList* newFeatures(const eTypeInfo* owner) {
        ++liveFeatureLists;
        return reinterpret_cast<FeatureList*>(new FakeFeatures{owner});
    }

    // Held through pointers, so the handles stay valid when the vector grows.
    std::vector<std::unique_ptr<FakeScript>> _scripts;
    ScriptTypeServices* _previous;
};
