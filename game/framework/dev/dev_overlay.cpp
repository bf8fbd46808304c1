/*
 * Lays developer text out on a virtual screen for a sink to draw, prints diagnostics to standard
 * output or the log, and carries a camera over a reload. The camera half is a pair: the save
 * records the '*' count with the observer's view, and the restore uses that count to decide
 * whether to move the observer at all. The chart keeps one piece of state between frames, its
 * print flag, which the first drawn chart clears. Timing and instance reports keep nothing and
 * work from values read at the call.
 */
#include "game/framework/dev/dev_overlay.h"

#include "engine/anim/ctrl.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "platform/debug_keys.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/property.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"

#include <cstdio>
#include <string>

namespace {

constexpr float CHART_LEFT = 40.0f;
constexpr float CHART_TOP = 40.0f;
constexpr float CHART_RIGHT = 580.0f;
constexpr float CHART_SCALE = 0.5f;
// Pen movement per glyph unit, separate from CHART_SCALE, which sizes the drawn text; changing one
// does not respace or resize with the other.
constexpr float CHART_ADVANCE = 0.28f;
constexpr int CHART_MAX_GLYPHS = 255;

// The parentheses matter: with braces, std::string would take 75 and '=' as two characters, giving
// "K=" instead of a rule of 75 signs.
const std::string CODE_RULE(75, '=');

} // namespace

const eArray<eGlyphInfo>& debugFontGlyphs() {
    // Built once, on the first call, and alive until the program exits, so callers may keep the
    // reference. It holds 95 printable codes plus the terminator, 96 entries.
    static const eArray<eGlyphInfo> table = [] {
        eArray<eGlyphInfo> glyphs;
        for (std::uint32_t code = 32; code <= 126; ++code)
            glyphs.push(eGlyphInfo{code, 8.0f, 14.0f, 1.0f, 1.0f});
        glyphs.push(eGlyphInfo{});
        return glyphs;
    }();
    return table;
}

void CameraKeep::saveCamera(eObserver* observer) {
    starCount = getDebugKeyCount('*');
    if (!observer)
        return;
    position = observer->getPosition();
    direction = observer->getForward();
    up = observer->getUp();
    view = observer->getFov();
}

void CameraKeep::restoreCamera(eObserver* observer) {
    // Without a '*' counted at save time the observer stays where the reload put it, and presses
    // counted since are dropped so they cannot trigger a later keep.
    if (starCount == 0) {
        setDebugKeyCount('*', 0);
        return;
    }
    // Cleared before the observer check, so one save serves at most one restore, even when there
    // is no observer to move.
    starCount = 0;
    if (!observer)
        return;
    observer->setPosition(position);
    observer->setViewDir(direction);
    // A view of 0 means none was ever saved; the observer then keeps its own field of view.
    if (view > 0.0f)
        observer->setFov(view);
}

void FontChartOverlay::drawFontChart(const eArray<eGlyphInfo>& glyphs, const eString& debugText,
                                     const eOverlayTextSink& sink) {
    if (!chart)
        return;
    // Read once so that the whole chart is either printed or not. While the chart is switched off
    // the flag stays set, and the codes come out when it is first shown.
    bool print = printCodes;
    if (print)
        std::printf("%s\n", CODE_RULE.c_str());
    float x = CHART_LEFT;
    float y = CHART_TOP;
    for (int i = 0; i < glyphs.count() && i < CHART_MAX_GLYPHS; ++i) {
        const eGlyphInfo& glyph = glyphs[i];
        // A zero code in the first entry does not end the chart, so a table starting with code 0
        // still shows what follows. The 255 limit bounds a table that has no terminator.
        if (i > 0 && glyph.code == 0)
            break;
        char text[2] = {char(glyph.code), 0};
        sink(eOverlayText{x, y, CHART_SCALE, 640.0f, 448.0f, eString(text)});
        if (print)
            std::printf("0x%X ", glyph.code);
        x += glyph.width * glyph.widthFactor * CHART_ADVANCE;
        // Tested after drawing, so a glyph may start at up to 580 and reach past it. The debug
        // font advances 8 * 0.28 = 2.24 per glyph, so its 95 glyphs end near 253 and stay on one
        // row. The row step uses the height of the glyph that caused the wrap.
        if (x > CHART_RIGHT) {
            x = CHART_LEFT;
            y += glyph.height * glyph.heightFactor * CHART_ADVANCE;
            if (print)
                std::printf("\n");
        }
    }
    sink(eOverlayText{CHART_LEFT, 350.0f, CHART_SCALE, 640.0f, 448.0f, debugText});
    if (print) {
        std::printf("\n%s\n", CODE_RULE.c_str());
        std::fflush(stdout);
        printCodes = false;
    }
}

void eDevOverlay::drawHeroPosition(Actor* hero, const eString& text, const eOverlayTextSink& sink) {
    if (!hero)
        return;
    // The casts below cut towards zero: -3.7 shows as -3.
    const ePoint3& at = hero->getWorldSRP().position;
    sink(eOverlayText{
        80.0f, 5.0f, 0.6f, 640.0f, 480.0f,
        eString::format("Hero at %i, %i, %i   %s", int(at.x), int(at.y), int(at.z), text.c_str())});
}

eString formatFpsInfo(const char* label, float fps, float desiredRate, const eFrameTimes& times) {
    // Turns seconds into per cent of one frame's budget. At 60 frames per second, 0.002 s of GPU
    // wait, 0.005 s of update and 0.003 s of draw give a load of 0.010 * 60 * 100 = 60%.
    // Animation, k and c are listed but not added to the load.
    auto share = [desiredRate](float seconds) { return seconds * desiredRate * 100.0f; };
    return eString::format(
        "FPSINFO: %30s: load:%4.0f%% | gpu_bound:%4.0f%% | average-fps:%4.0f (desired %.1f) | d:%3.0f%% | "
        "u(w a+k+c):%3.0f%%, a(w k):%3.0f%%, k:%.1f%%, c:%.1f%%\n",
        label, share(times.gpuWait + times.update + times.draw), share(times.gpuWait), fps, desiredRate,
        share(times.draw), share(times.update), share(times.animation), share(times.k), share(times.c));
}

void printFpsInfo(const char* label, float fps, float desiredRate, const eFrameTimes& times) {
    // The finished line contains per cent signs, so it is passed as an argument and not as the
    // format.
    eLogf("%s", formatFpsInfo(label, fps, desiredRate, times).c_str());
}

void printInstanceCounts() {
    struct Row {
        const char* name;
        const std::int32_t* count;
        int size;
    };
    // The scene graph's counts are read through functions.
    const std::int32_t geoSets = eGeoSet::liveCount();
    // These counts arrive by value; the locals give the rows below an address to point at and must
    // outlive the table.
    const std::int32_t groups = eGroup::instanceCount();
    const std::int32_t nodes = eNode::instanceCount();
    const std::int32_t transforms = eTransform::instanceCount();
    const std::int32_t meshes = eTriMesh::liveCount();
    // Classes that keep no count of their own yet (or do not exist yet) show 0.
    const Row rows[] = {
        {"Actor", &Actor::liveCount(), int(sizeof(Actor))},
        {"Gadget", &Gadget::liveCount(), int(sizeof(Gadget))},
        {"Script", nullptr, int(sizeof(Script))},
        {"State", &State::liveCount(), int(sizeof(State))},
        {"Property", nullptr, int(sizeof(Property))},
        {"eALBox", nullptr, int(sizeof(eALBox))},
        {"eBezierSplineNode", nullptr, 0},
        {"eBitmap", &eBitmap::liveCount(), int(sizeof(eBitmap))},
        {"eCtrlBase", &eCtrlBase::liveCount(), int(sizeof(eCtrlBase))},
        {"eGeoSet", &geoSets, int(sizeof(eGeoSet))},
        {"eGroup", &groups, int(sizeof(eGroup))},
        {"eMaterial", &eMaterial::liveCount(), int(sizeof(eMaterial))},
        {"eObject", &eObject_InstanceCount, int(sizeof(eObject))},
        {"eMorpherMod", nullptr, 0},
        {"eNode", &nodes, int(sizeof(eNode))},
        // The object table's slots: one pointer per live object.
        {"eObject*", &eObject_InstanceCount, int(sizeof(void*))},
        {"eParticleEmiter", nullptr, 0},
        {"eParticleSet", nullptr, 0},
        {"eTexture", &eTexture::liveCount(), int(sizeof(eTexture))},
        {"eTransform", &transforms, int(sizeof(eTransform))},
        {"eTriMesh", &meshes, int(sizeof(eTriMesh))},
        {"eZone", nullptr, 0},
    };
    for (const Row& row : rows) {
        // The product covers the objects themselves, not memory they own elsewhere. A class of
        // size 0 shows 0 whatever its count.
        int count = row.count ? *row.count : 0;
        std::printf("%20s: instanceCount=%10i, sizeof=%10i, sizeof*instanceCount=%10i\n", row.name, count,
                    row.size, count * row.size);
    }
}
