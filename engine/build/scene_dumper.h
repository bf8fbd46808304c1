// The scene dump: a node tree as indented text with per-class statistics, so a level's structure,
// flags, cell masks, geometry sizes and lights can be read and compared. The 'j' key writes the
// running scene to "c:/scene_dump.esd" through the hook installSceneDumper puts in place. Options
// come from the debug keys at the start of each dump ('v' pass disabled nodes, 'A' skip hidden
// ones, 'g' transforms, 'J' collision-box details, '"' local boxes, ':' bounding spheres) and from
// the draw-switch word (bit 0x4 clear: proxies' content left out). Main thread only.
#pragma once

#include "lang/math/point.h"

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

class eActionTable;
class eNode;
class eLight;
class eScene;
class eTypeInfo;

class eSceneDumperBase {
public:
    virtual ~eSceneDumperBase() = default;
    virtual void changeIndent(int) {}
    virtual void beginLine() {}
    virtual void endLine() {}

    // The environments below root that use the light, one line each.
    void dumpEnvsByLight(std::ostream& os, eNode* root, eLight* light);
};

class eSceneDumper : public eSceneDumperBase {
public:
    explicit eSceneDumper(std::ostream& os);

    void changeIndent(int amount) override { _indent += amount; }
    void beginLine() override;
    void endLine() override;

    // Writes the whole dump of root.
    void dump(eNode* root);
    // One statistics line: the nodes below root whose flags hold all of mask.
    void countNodes(eNode* root, std::uint32_t mask, const char* label);

    bool skipHidden = false;
    bool passDisabled = false;
    bool lightingConnections = true;
    bool dumpTransformations = false;
    bool dumpActions = true;
    bool alBoxInfo = false;
    bool skipProxies = false;
    // The header's "created:" line (tests leave it out to compare whole files).
    bool writeCreated = true;

private:
    std::ostream& text();
    void line(const char* text);
    void writeHeader(eScene& scene);
    void writeKinds();
    void writeTree(eNode* node);
    void writeNodeLine(eNode* node);
    void writeExtraLines(eNode* node);
    void writeActions(const char* name, const eActionTable& table);
    void countKind(const eTypeInfo* type);

    std::ostream& _os;
    int _indent = 0;
    bool _atLineStart = true;
    eNode* _root = nullptr;
    int _nodesWritten = 0;
    std::vector<std::pair<const eTypeInfo*, int>> _kinds;
};

// A fresh dumper over root.
void dumpSceneText(eNode* root, std::ostream& os);
// Puts the dumper behind the application's 'j' key.
void installSceneDumper();
