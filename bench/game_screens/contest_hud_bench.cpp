// One frame of the contest's heads-up display updated and drawn through the UI drawer, beside the
// same quads and glyphs drawn straight through the draw layer: the running clock, two counters (the
// faults and a count out of a maximum), the place, and the radar over contest01's map with 32 target
// dots around an avatar that rides down the course and turns. Ours updates the five screens as the
// scene does (their effects, the clock's text, the counters' numbers, the radar's zoom, map window
// and dots) and draws them through theUIDrawer with their node trees' clipping, blends and turns.
// The peer has every panel's quad and the static texts worked out beforehand from the screens'
// trees; each frame it works out the clock's text, the counters' numbers, the radar's heading, map
// window and dot places and fades inline from the same avatar and targets, and sends the same
// material switches, colours, turns, quads and text lines through the same layer, the same number
// of device draws. Both wait for the device at the end of a frame. The figure is the time ratio,
// goal at most 1.5x. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"
#include "data/global_settings.h"
#include "data/lang.h"
#include "data/misc_ini.h"

#include "engine/material/bitmap.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "game/screens/counter.h"
#include "game/screens/position.h"
#include "game/screens/radar.h"
#include "game/screens/screen_classes.h"
#include "game/screens/timer.h"
#include "testing/media_folder.h"
#include "ui/font.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

// After the draw layer's names: OpenGL's own headers would take them over. The names this file
// calls on the layer are taken back from libepoxy's macros.
#include "bench/support/ui_bench_setup.h"
#undef glColor4f
#undef glMatrixMode
#undef glPushMatrix
#undef glPopMatrix
#undef glTranslatef
#undef glRotatef
#undef GL_MODELVIEW

namespace {

constexpr int DOTS = 32;
constexpr float RAD_TO_DEG = 57.2957795f;

bench::PairedFigure& figure() {
    static bench::PairedFigure made(
        "A contest HUD (clock, two counters, place, radar with 32 dots), one frame",
        "screens through the drawer", "the same quads and glyphs through the draw layer",
        bench::RatioKind::TIME, 1.5);
    return made;
}

// The avatar's place and heading (degrees) at frame n: down the course along -y, weaving.
ePoint3 avatarAt(int frame) {
    return ePoint3(200.0f * std::sin(float(frame) * 0.01f), 1500.0f - 12.0f * float(frame % 2000), 0.0f);
}
float headingAt(int frame) {
    return 20.0f * std::sin(float(frame) * 0.013f);
}

// A turn the tree pushes around a node: its centre and degrees.
struct Turn {
    ePoint2 centre;
    float degrees;
};

// One draw of the plan, in the trees' order.
struct Item {
    enum Role { STATIC, CLOCK, COUNTER, RADAR_TURNED, MAP, DOT } role = STATIC;
    int index = 0; // the counter, or the dot's target
    bool text = false;
    std::vector<Turn> turns;
    // An image.
    eMaterial* material = nullptr;
    ePoint4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    eUIRect area{};
    ePoint2 uv[4];
    // A text line.
    eFont* font = nullptr;
    eWString line;
    float x = 0.0f, y = 0.0f, size = 0.0f;
    // A dot's quad centre less its place on the radar.
    ePoint2 anchor{0.0f, 0.0f};
};

struct Hud {
    Hud() {
        context = bench::startUIBench([] { ClassTable::bind(gameScreenClassRegistrations()); });
        registerBitmapAssetType();
        registerUIAssetType();
        paths = std::make_unique<ScopedCommonPaths>(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
        scene = new eScene;
        scene->step = 1.0f;
        eScene::setCurrent(scene.get());
        theMiscINI.load("levels\\contest01");
        theGlobalSettings.levelPathB = "levels\\contest01";
        // The place's ending, as the game's language file gives it.
        theLang.addTag("place1", eWString("st"), 0);

        clock = new eUITimer;
        clock->_rootAssetFilename = "ui\\test\\timer.exui";
        clock->begin(nullptr, nullptr);
        for (int i = 0; i < 2; ++i) {
            counters[i] = new eUICounter;
            counters[i]->_rootAssetFilename = "ui\\test\\counter.exui";
            counters[i]->_icoPath = "ui\\backpack\\jumping.tga";
            counters[i]->begin(nullptr, nullptr);
        }
        counters[1]->setMaxValue(20);
        place = new eUIPosition;
        place->_rootAssetFilename = "ui\\test\\position.exui";
        place->begin(nullptr, nullptr);
        radar = new eUIRadar;
        radar->_rootAssetFilename = "ui\\test\\radar.exui";
        radar->begin(nullptr, nullptr);

        clock->startTimer();
        clock->show(true);
        for (const eRef<eUICounter>& counter : counters)
            counter->show(true);
        place->setPosition(1, 1);
        place->rootAsset()->playEffect("show", true, true);
        radar->setAvatar(&avatar);
        for (int i = 0; i < DOTS; ++i) {
            targets.push_back(eRef<eTransform>(new eTransform(eString("target"))));
            // Obstacles down the course and a ring of markers beside it.
            const float y = 1500.0f - 700.0f * float(i);
            targets.back()->placeAt(ePoint3(i % 2 == 0 ? 0.0f : 600.0f * float(i % 3 - 1), y, 0.0f),
                                    eQuat::identity());
            radar->addTarget(targets.back().get(), "kropka", false);
        }
        radar->rootAsset()->playEffect("show", true, true);
        // The screens' "show" effects run their course.
        for (int i = 0; i < 30; ++i)
            ours();
    }

    ~Hud() {
        for (eUIRoot* screen : {static_cast<eUIRoot*>(clock.get()), static_cast<eUIRoot*>(counters[0].get()),
                                static_cast<eUIRoot*>(counters[1].get()), static_cast<eUIRoot*>(place.get()),
                                static_cast<eUIRoot*>(radar.get())})
            screen->end(nullptr, nullptr);
        theUIDrawer.end(nullptr, nullptr);
        eUIRadar::clearMapCache();
        eScene::setCurrent(nullptr);
        releaseFonts();
    }

    void moveAvatar(int frame) {
        const float half = headingAt(frame) / RAD_TO_DEG * 0.5f;
        avatar.placeAt(avatarAt(frame), eQuat(0.0f, 0.0f, std::sin(half), std::cos(half)));
    }

    double ours() {
        return bench::timed([&] {
            ++ourFrame;
            moveAvatar(ourFrame);
            counters[0]->setValue(ourFrame / 40 % 4);
            counters[1]->setValue(ourFrame / 25 % 21);
            for (eUIRoot* screen :
                 {static_cast<eUIRoot*>(clock.get()), static_cast<eUIRoot*>(counters[0].get()),
                  static_cast<eUIRoot*>(counters[1].get()), static_cast<eUIRoot*>(place.get()),
                  static_cast<eUIRoot*>(radar.get())})
                screen->update(nullptr);
            context->begin2D(0.0f, uiScreenWidth(), uiScreenHeight(), 0.0f);
            theUIDrawer.draw(*context);
            context->end2D();
            DXRDR->waitForGPU();
        });
    }

    // The plan: every image and text line the trees draw now, with the turns around it.
    void planPeer() {
        plan.clear();
        std::vector<Turn> turns;
        walk(clock.get(), clock->rootAsset(), turns);
        walk(counters[0].get(), counters[0]->rootAsset(), turns);
        walk(counters[1].get(), counters[1]->rootAsset(), turns);
        walk(place.get(), place->rootAsset(), turns);
        walk(radar.get(), radar->rootAsset(), turns);
        radarSize = radar->_radarSize;
        range = radar->_maxRadarRange;
        mapMin = radar->mapMin();
        mapMax = radar->mapMax();
        peerTime = clock->getTime();
        peerFrame = ourFrame;
    }

    void walk(eUIRoot* screen, eUIAsset* asset, std::vector<Turn>& turns) {
        if (!asset)
            return;
        for (int i = 0; i < asset->rootCount(); ++i)
            if (eUINode* node = asset->root(i))
                walkNode(screen, node, turns, -1);
    }

    void walkNode(eUIRoot* screen, eUINode* node, std::vector<Turn>& turns, int dot) {
        const ePoint2 ws = node->getWorldScale();
        const ePoint2 box = node->getMaxSpace();
        const float degrees = node->_rotationDegrees + node->getRuntimeRotation();
        if (screen == radar.get())
            for (int i = 0; i < radar->targetCount(); ++i)
                if (radar->dotAt(i) == node)
                    dot = i;
        const bool turned = degrees != 0.0f;
        if (turned) {
            const ePoint2 at = node->getWorldLeftTop();
            turns.push_back({ePoint2(at.x + ws.x * box.x * 0.5f, at.y + ws.y * box.y * 0.5f), degrees});
        }
        Item::Role role = Item::STATIC;
        int index = 0;
        if (dot >= 0)
            role = Item::DOT, index = dot;
        else if (node->_name == "map")
            role = Item::MAP;
        else if (screen == radar.get() && turned)
            role = Item::RADAR_TURNED;
        if (node->isKindOf(&eUIImage::typeInfo)) {
            auto* image = static_cast<eUIImage*>(node);
            const float alpha = image->getGlobalBlend();
            const eUIImage::Quad quad = image->quadFor(eUIRect{0.0f, 0.0f, box.x * ws.x, box.y * ws.y});
            // A dot hidden only by its rim fade is planned too: the fade, worked out each frame,
            // decides whether it is drawn.
            const bool faded = role == Item::DOT && radar->dotAt(dot)->_blend == 0.0f;
            if (image->getMaterial() && (alpha != 0.0f || faded) && quad.visible) {
                Item item;
                item.role = role;
                item.index = index;
                item.turns = turns;
                item.material = image->getMaterial();
                item.colour =
                    ePoint4(image->_color.x, image->_color.y, image->_color.z, std::min(alpha, 1.0f));
                item.area = quad.area;
                for (int k = 0; k < 4; ++k)
                    item.uv[k] = quad.uv[k];
                if (role == Item::DOT) {
                    const ePoint2 placed = radar->dotAt(dot)->_leftTop;
                    item.anchor = ePoint2((quad.area.x0 + quad.area.x1) * 0.5f - placed.x,
                                          (quad.area.y0 + quad.area.y1) * 0.5f - placed.y);
                }
                plan.push_back(item);
            }
        } else if (node->isKindOf(&eUITextArea::typeInfo)) {
            auto* area = static_cast<eUITextArea*>(node);
            const float alpha = area->getGlobalBlend();
            const ePoint2 at = node->getWorldLeftTop();
            for (int i = 0; i < area->lines().count() && alpha != 0.0f && ws.y != 0.0f; ++i) {
                Item item;
                item.text = true;
                item.role = screen == clock.get() ? Item::CLOCK : Item::STATIC;
                if (screen == counters[0].get() || screen == counters[1].get()) {
                    item.role = Item::COUNTER;
                    item.index = screen == counters[0].get() ? 0 : 1;
                }
                item.turns = turns;
                item.font = screen == clock.get() ? uiDigitalFont.get() : uiTextFont.get();
                item.line = area->lines()[i].text;
                item.colour = ePoint4(area->_fontColor.x, area->_fontColor.y, area->_fontColor.z, alpha);
                item.size = ws.y * area->fittedSize();
                item.x = at.x + area->getContentOffset().x;
                item.y = at.y + area->getContentOffset().y + ws.y * area->lineHeight() * float(i);
                plan.push_back(item);
            }
        }
        for (int i = 0; i < node->childCount(); ++i)
            if (eUINode* child = node->child(i))
                walkNode(screen, child, turns, dot);
        if (node->isKindOf(&eUIXrefNode::typeInfo))
            if (eUIAsset* asset = static_cast<eUIXrefNode*>(node)->asset())
                for (int i = 0; i < asset->rootCount(); ++i)
                    if (eUINode* root = asset->root(i))
                        walkNode(screen, root, turns, dot);
        if (turned)
            turns.pop_back();
    }

    static void turn(const Turn& t) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslatef(t.centre.x, t.centre.y, 0.0f);
        glRotatef(t.degrees, 0.0f, 0.0f, 1.0f);
        glTranslatef(-t.centre.x, -t.centre.y, 0.0f);
    }

    // The clock's text as minutes, seconds and hundredths.
    static void clockText(float time, char16_t* out) {
        const int t = int(time);
        const int m = t / 1800, s = (t - 1800 * m) / 30, h = (t - 1800 * m - 30 * s) * 100 / 30;
        const int digits[6] = {m / 10, m % 10, s / 10, s % 10, h / 10, h % 10};
        int k = 0;
        for (int i = 0; i < 6; ++i) {
            out[k++] = char16_t('0' + digits[i]);
            if (i == 1)
                out[k++] = u':';
            if (i == 3)
                out[k++] = u'.';
        }
        out[k] = 0;
    }

    static void numberText(int value, int maximum, char16_t* out) {
        char text[32];
        const int n = maximum != 0 ? std::snprintf(text, sizeof text, "%i/%i", value, maximum)
                                   : std::snprintf(text, sizeof text, "%i", value);
        for (int i = 0; i <= n; ++i)
            out[i] = char16_t(text[i]);
    }

    double peer() {
        return bench::timed([&] {
            ++peerFrame;
            peerTime += 1.0f;
            const ePoint3 c = avatarAt(peerFrame);
            const float heading = headingAt(peerFrame);
            const int values[2] = {peerFrame / 40 % 4, peerFrame / 25 % 21};
            const float half = radarSize * 0.5f;
            char16_t clockLine[16];
            char16_t counterLines[2][32];
            clockText(peerTime, clockLine);
            numberText(values[0], 0, counterLines[0]);
            numberText(values[1], 20, counterLines[1]);
            context->begin2D(0.0f, uiScreenWidth(), uiScreenHeight(), 0.0f);
            for (Item& item : plan) {
                eUIRect area = item.area;
                ePoint4 colour = item.colour;
                ePoint2 uv[4] = {item.uv[0], item.uv[1], item.uv[2], item.uv[3]};
                // The radar's turned layers follow the heading; a dot also turns back by it.
                for (std::size_t k = 0; k < item.turns.size(); ++k) {
                    Turn t = item.turns[k];
                    if (item.role != Item::STATIC && item.role != Item::CLOCK && item.role != Item::COUNTER)
                        t.degrees = k + 1 == item.turns.size() && item.role == Item::DOT ? 180.0f - heading
                                                                                         : heading - 180.0f;
                    turn(t);
                }
                if (item.role == Item::MAP) {
                    const float w = mapMax.x - mapMin.x, h = mapMax.y - mapMin.y;
                    const float u0 = (c.x - range - mapMin.x) / w, u1 = (c.x + range - mapMin.x) / w;
                    const float v0 = (mapMax.y - (c.y + range)) / h, v1 = (mapMax.y - (c.y - range)) / h;
                    uv[0] = ePoint2(u0, v0), uv[1] = ePoint2(u1, v0), uv[2] = ePoint2(u1, v1),
                    uv[3] = ePoint2(u0, v1);
                } else if (item.role == Item::DOT) {
                    const ePoint3& p = targets[std::size_t(item.index)]->getWorldSRP().position;
                    float rx = p.x - c.x, ry = p.y - c.y;
                    const float length = std::sqrt(rx * rx + ry * ry);
                    if (length > range)
                        rx *= range / length, ry *= range / length;
                    const float px = rx * half / range, py = -(ry * half / range);
                    const float e = std::fabs(half - std::sqrt(px * px + py * py));
                    colour.w = e < 1.0f ? 0.0f : std::min(e / 10.0f, 1.0f);
                    if (colour.w == 0.0f) {
                        for (std::size_t k = 0; k < item.turns.size(); ++k) {
                            glMatrixMode(GL_MODELVIEW);
                            glPopMatrix();
                        }
                        continue;
                    }
                    const float w = area.x1 - area.x0, h = area.y1 - area.y0;
                    area.x0 = item.anchor.x + px - w * 0.5f, area.y0 = item.anchor.y + py - h * 0.5f;
                    area.x1 = area.x0 + w, area.y1 = area.y0 + h;
                }
                if (item.text) {
                    const char16_t* line = item.line.c_str();
                    if (item.role == Item::CLOCK)
                        line = clockLine;
                    else if (item.role == Item::COUNTER)
                        line = counterLines[item.index];
                    context->setMaterial(item.font, 0);
                    item.font->drawText(line, item.x, item.y, item.size, true, colour.x, colour.y, colour.z,
                                        0.0f, colour.w, false, true, true, 0.0f);
                } else {
                    context->setMaterial(item.material, 0);
                    glColor4f(colour.x, colour.y, colour.z, colour.w);
                    drawTexturedRectCorners(area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0, uv[0],
                                            uv[1], uv[2], uv[3]);
                }
                for (std::size_t k = 0; k < item.turns.size(); ++k) {
                    glMatrixMode(GL_MODELVIEW);
                    glPopMatrix();
                }
            }
            context->end2D();
            DXRDR->waitForGPU();
        });
    }

    std::unique_ptr<ScopedCommonPaths> paths;
    eRef<eDrawContext> context;
    eRef<eScene> scene;
    eRef<eUITimer> clock;
    eRef<eUICounter> counters[2];
    eRef<eUIPosition> place;
    eRef<eUIRadar> radar;
    eTransform avatar;
    std::vector<eRef<eTransform>> targets;
    std::vector<Item> plan;
    ePoint2 mapMin{0.0f, 0.0f}, mapMax{0.0f, 0.0f};
    float radarSize = 0.0f;
    float range = 0.0f;
    float peerTime = 0.0f;
    int ourFrame = 0;
    int peerFrame = 0;
};

} // namespace

int main(int argc, char** argv) {
    Hud hud;
    hud.planPeer();
    // Like with like: both sides send the device the same number of draws for the same frame.
    const auto [result, ourDraws, peerDraws] = bench::runDrawPairs("ContestHud", hud, figure(), argc, argv);
    std::size_t texts = 0;
    for (const Item& item : hud.plan)
        texts += item.text;
    std::printf("per frame: %zu images and %zu text lines (%d radar dots); device draws %lld (ours) and %lld "
                "(peer)\n",
                hud.plan.size() - texts, texts, DOTS, ourDraws, peerDraws);
    return result;
}
