// The navigation sample level's world generated from its source meshes beside the same world read
// from its file, as a level load does one or the other. The source is the level's "naviMesh" quads
// and jump point, read from its description (two triangles a quad, as the archiver makes them); the
// file is the generated world's own bytes. Both sides run in process from memory; the figure is the
// time ratio (generation / reading), with no goal: it says what a missing file costs a load.
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/material/material_classes.h"
#include "engine/navi/navi_world.h"
#include "engine/scene/geometry/geometry_classes.h"
#include "engine/scene/nodes/mesh_classes.h"
#include "engine/scene/nodes/node_classes.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "xml/xml_document.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

constexpr const char* LEVEL = "media/levels/navi01/scene.xml";

ePoint3 pointOf(const eXmlNode* element, const char* name) {
    ePoint3 p(0, 0, 0);
    std::sscanf(element->getAttribute(name, eString("0,0,0")).c_str(), "%f,%f,%f", &p.x, &p.y, &p.z);
    return p;
}

// The source meshes and links of the level, as collection finds them in its scene.
NaviGenSource readSource() {
    NaviGenSource source;
    eRef<eXmlDocument> document(new eXmlDocument);
    if (!document->load(LEVEL, "windows-1250") || !document->getRoot())
        return source;
    std::vector<std::pair<eString, ePoint3>> starts, targets;
    auto visit = [&](auto& self, const eXmlNode* element) -> void {
        for (const eXmlNode* child = element->firstChild; child; child = child->next) {
            if (child->type != eXmlNode::ELEMENT)
                continue;
            const eString name = child->getAttribute("name", eString(""));
            if (child->name == "quad" && strStartsWithNoCase(name.c_str(), "naviMesh")) {
                const ePoint3 c = pointOf(child, "corner"), e1 = pointOf(child, "edge1"),
                              e2 = pointOf(child, "edge2");
                const ePoint3 corners[4] = {c, c + e1, c + e1 + e2, c + e2};
                for (int k : {0, 1, 2, 0, 2, 3}) {
                    source.indices.push_back(std::uint16_t(source.positions.size()));
                    source.positions.push_back(corners[k]);
                }
                float kind = 0;
                std::sscanf(child->getAttribute("surface", eString("0")).c_str(), "%f", &kind);
                for (int t = 0; t < 2; ++t) {
                    source.kinds.push_back(std::uint8_t(kind));
                    source.sources.push_back(std::uint8_t(source.names.size()));
                }
                source.names.push_back(name);
            } else if (child->name == "transform") {
                (strEndsWithNoCase(name.c_str(), ".Target") ? targets : starts)
                    .push_back({name, pointOf(child, "position")});
            }
            self(self, child);
        }
    };
    visit(visit, document->getRoot());
    for (const auto& [name, at] : starts)
        for (const auto& [targetName, to] : targets)
            if (targetName == name + ".Target") {
                NaviJumpLink link{};
                link.name = name;
                link.kind = 1;
                link.sourcePoint = at;
                link.targetPoint = to;
                source.links.push_back(link);
            }
    return source;
}

struct World : eNaviWorld {};

bench::PairedFigure figure("navi01 navigation world", "generation", "reading its file",
                           bench::RatioKind::TIME, std::nullopt);

void GenerateAgainstRead(benchmark::State& state) {
    const NaviGenSource source = readSource();
    World world;
    // Generation's progress line is not part of the figure's output.
    std::ostringstream quiet;
    std::streambuf* console = std::cout.rdbuf(quiet.rdbuf());
    NaviGenSource copy = source;
    world.generate(copy, false);
    const std::vector<std::uint8_t> file = world.saveToMemory();
    if (world.getNumMeshes() != 3)
        state.SkipWithError("the level's source did not give its three meshes");
    figure.clear();
    for (auto _ : state)
        figure.runPair(
            [&] {
                return bench::timed([&] {
                    NaviGenSource input = source;
                    world.generate(input, false);
                    benchmark::DoNotOptimize(world.getNumMeshes());
                });
            },
            [&] {
                return bench::timed([&] {
                    Archive archive;
                    archive.openRead(file.data(), int(file.size()));
                    archive.beginRead(eNaviWorld::OLDEST_ARCHIVE_VERSION, eNaviWorld::ARCHIVE_VERSION, false);
                    world.serialize(archive);
                    archive.endRead();
                    benchmark::DoNotOptimize(world.getNumMeshes());
                });
            });
    std::cout.rdbuf(console);
    figure.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bindScriptRuntimeClasses();
    bindNaviClasses();
    bindScriptVocabularyClasses();
    bindSceneNodeClasses();
    ClassTable::bind(materialClassRegistrations());
    ClassTable::bind(geometryClassRegistrations());
    ClassTable::bind(meshClassRegistrations());
    ClassTable::registerAll();
    bench::registerSampled("GenerateAgainstRead", bench::isSmokeRun() ? 2 : 30, GenerateAgainstRead);
    return bench::runAndPrint(argc, argv, {&figure});
}
