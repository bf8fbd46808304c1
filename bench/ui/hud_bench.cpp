// A game HUD updated and drawn a frame at a time through the UI node tree, beside the same quads
// and triangles drawn straight through the draw layer: 100 buttons (a face and a centred label
// each), 50 vertical gauges rewritten by their mesh modifier every frame, and 20 blend effects
// running on the buttons, all under one array area on the 448-unit virtual screen. Ours advances
// the effects, updates the tree (the gauges take a new percentage, the modifier rewrites the
// strip) and draws it with its clipping and blends; the peer has each button's quads, colours and
// text lines worked out beforehand, works each gauge's corners and colours out inline from the
// same percentage, and sends the same material switches, colours, strips and text through the
// same layer, the same number of device draws. Both wait for the device at the end of a frame. The
// figure is the time ratio, goal at most 1.5x. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/material/bitmap.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/scene/geometry/geo_set.h"
#include "ui/font.h"
#include "ui/ui_button.h"
#include "ui/ui_effect.h"
#include "ui/ui_mesh_mod.h"
#include "ui/ui_node.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int BUTTONS = 100;
constexpr int GAUGES = 50;
constexpr int EFFECTS = 20;
constexpr float SCREEN_W = 448.0f * 4.0f / 3.0f;
constexpr float SCREEN_H = 448.0f;
constexpr float GAUGE_W = 8.0f;
constexpr float GAUGE_H = 60.0f;

// The percentage gauge k shows at frame n: each climbs 1 % a frame from its own start.
float gaugePercentage(int k, int frame) {
    return float((k * 7 + frame) % 101);
}

} // namespace

// After the draw layer's names: OpenGL's own headers would take them over. The names this file
// calls on the layer are taken back from libepoxy's macros.
#include "bench/support/ui_bench_setup.h"
#undef glBegin
#undef glEnd
#undef glColor4f
#undef glTexCoord2f
#undef glVertex2f

namespace {

bench::PairedFigure& figure() {
    static bench::PairedFigure made("A HUD of 100 buttons, 50 gauges and 20 running effects, one frame",
                                    "UI node tree", "the same quads and triangles through the draw layer",
                                    bench::RatioKind::TIME, 1.5);
    return made;
}

// A button that keeps the clip and blend it was last drawn with, so the peer can draw its plan.
class RecordedButton : public eUIButton {
public:
    eUIRect clip{};
    float blend = 1.0f;

protected:
    void drawContent(eDrawContext* context, const eUIRect& area, float drawBlend) override {
        clip = area;
        blend = drawBlend;
        eUIButton::drawContent(context, area, drawBlend);
    }
};

// A vertical gauge: a strip that its modifier rewrites from the percentage on the next draw.
class Gauge : public eUINode {
public:
    Gauge(int index, eMaterial* material) : _index(index), _material(material) {
        _bar = new eVerticalBarModifier;
        _bar->setSize(GAUGE_W, GAUGE_H);
        _bar->setAnchored(1);
        _bar->setMaximum(100.0f);
        _bar->setColorA(0.9f, 0.2f, 0.1f, 1.0f);
        _bar->setColorB(0.2f, 0.9f, 0.1f, 1.0f);
        _set = _bar->buildGeometry();
    }

    ePoint2 getContentSize() const override { return ePoint2(GAUGE_W, GAUGE_H); }

    void update(float dt) override {
        eUINode::update(dt);
        _bar->setPercentage(gaugePercentage(_index, ++_frame));
    }

    int frame() const noexcept { return _frame; }

protected:
    void drawContent(eDrawContext* context, const eUIRect&, float) override {
        _bar->apply(_set.get());
        // The anchored bar grows upwards from its origin: the gauge's bottom-left corner.
        const ePoint2 at = getWorldLeftTop();
        const e3fXArray& points = *_set->points[_set->currentCopy];
        const eGeoArray<ePoint4>& colors = *_set->colors;
        context->setMaterial(_material, 0);
        glBegin(GL_TRIANGLE_STRIP_CODE);
        for (int i = 0; i < 4; ++i) {
            glColor4f(colors[i].x, colors[i].y, colors[i].z, colors[i].w);
            glVertex2f(at.x + points[i].x, at.y + GAUGE_H + points[i].y);
        }
        glEnd();
    }

private:
    int _index;
    int _frame = 0;
    eMaterial* _material;
    eRef<eVerticalBarModifier> _bar;
    eRef<eGeoSet> _set;
};

struct ButtonPlan {
    eUIButton::DrawPlan plan;
    RecordedButton* button;
    float alpha;
};

struct Hud {
    Hud() {
        context = bench::startUIBench();

        face = new eBitmap(32, 16, eBitmap::RGBA8);
        std::fill(face->getPixels(), face->getPixels() + 32 * 16 * 4, std::uint8_t(0xA0));
        white = new eBitmap(4, 4, eBitmap::RGBA8);
        std::fill(white->getPixels(), white->getPixels() + 4 * 4 * 4, std::uint8_t(0xFF));
        // The gauges' material, as an image node builds it.
        whiteImage = new eUIImage;
        whiteImage->setBitmap(white.get());
        whiteImage->postEdit();

        root = new eUIArrayArea;
        root->_maxSpace = ePoint2(SCREEN_W, SCREEN_H);
        // Ten rows of ten buttons over the top two thirds, the gauges in a row beneath.
        const float bw = SCREEN_W / 10.0f, bh = SCREEN_H * 2.0f / 3.0f / 10.0f;
        for (int k = 0; k < BUTTONS; ++k) {
            eRef<RecordedButton> button(new RecordedButton);
            button->_normal = face.get();
            button->_leftTop = ePoint2(float(k % 10) * bw + 2.0f, float(k / 10) * bh + 2.0f);
            button->_size = ePoint2(bw - 4.0f, bh - 4.0f);
            eWString label;
            for (char c : "Button ")
                if (c)
                    label += char16_t(c);
            label += char16_t('0' + k / 10);
            label += char16_t('0' + k % 10);
            // After postEdit, which shows the (empty) tag.
            button->postEdit();
            button->setText(label);
            root->addChild(button.get());
            buttons.push_back(button);
        }
        const float gx = SCREEN_W / GAUGES;
        for (int k = 0; k < GAUGES; ++k) {
            eRef<Gauge> gauge(new Gauge(k, whiteImage->getMaterial()));
            gauge->_leftTop = ePoint2(float(k) * gx + 2.0f, SCREEN_H - GAUGE_H - 20.0f);
            root->addChild(gauge.get());
            gauges.push_back(gauge);
        }
        // Effects that pulse a button's blend between 1 and 0.5 over a second, restarted when done.
        for (int k = 0; k < EFFECTS; ++k)
            effects.push_back(eRef<eUIBlendEffect>(
                new eUIBlendEffect(nullptr, buttons[std::size_t(k) * 5].get(), 1.0f, 1.0f, 0.5f)));
        root->postEdit();
        root->restart();
    }

    ~Hud() {
        effects.clear();
        buttons.clear();
        gauges.clear();
        root = nullptr;
        whiteImage = nullptr;
        releaseFonts();
        context = nullptr;
    }

    void runEffects() {
        for (const eRef<eUIBlendEffect>& effect : effects)
            if (effect->advance(1.0f) > 0.0f)
                effect->rewind();
    }

    double ours() {
        return bench::timed([&] {
            context->begin2D(0.0f, SCREEN_W, SCREEN_H, 0.0f);
            runEffects();
            root->update(1.0f / 30.0f);
            root->draw(context.get(), eUIRect{0.0f, 0.0f, SCREEN_W, SCREEN_H}, 1.0f);
            context->end2D();
            DXRDR->waitForGPU();
        });
    }

    // The buttons' plans as the tree last drew them.
    void planPeer() {
        plans.clear();
        for (const eRef<RecordedButton>& button : buttons)
            plans.push_back({button->planDraw(button->clip, button->blend), button.get(),
                             button->getGlobalBlend() * button->blend});
    }

    double peer() {
        return bench::timed([&] {
            context->begin2D(0.0f, SCREEN_W, SCREEN_H, 0.0f);
            ++peerFrame;
            for (const ButtonPlan& p : plans) {
                for (const eUIButton::BitmapDraw& bitmap : p.plan.bitmaps) {
                    context->setMaterial(p.button->material(bitmap.layer), 0);
                    glColor4f(bitmap.colour.x, bitmap.colour.y, bitmap.colour.z, bitmap.colour.w);
                    for (const eUIButton::Quad& q : bitmap.quads)
                        drawTexturedRectUV(q.area.x0, q.area.y0, q.area.x1 - q.area.x0, q.area.y1 - q.area.y0,
                                           q.u0, q.v0, q.u1, q.v1);
                }
                if (p.plan.lines.empty())
                    continue;
                context->setMaterial(uiTextFont.get(), 0);
                const ePoint3& c = p.button->_fontColor;
                for (const eUIButton::LineDraw& line : p.plan.lines)
                    uiTextFont->drawTextCentered(p.button->lines()[line.line].text.c_str(), line.x,
                                                 line.x + line.blockWidth, line.y, line.size, c.x, c.y, c.z,
                                                 0.0f, p.alpha, true, true, true, line.crop);
            }
            eMaterial* material = whiteImage->getMaterial();
            const ePoint4 a(0.9f, 0.2f, 0.1f, 1.0f), b(0.2f, 0.9f, 0.1f, 1.0f);
            for (const eRef<Gauge>& gauge : gauges) {
                const ePoint2 at = gauge->getWorldLeftTop();
                const float m = gaugePercentage(int(&gauge - gauges.data()), peerFrame) / 100.0f;
                const ePoint4 mix((1.0f - m) * a.x + m * b.x, (1.0f - m) * a.y + m * b.y,
                                  (1.0f - m) * a.z + m * b.z, (1.0f - m) * a.w + m * b.w);
                const float bottom = at.y + GAUGE_H, top = bottom - m * GAUGE_H;
                const ePoint2 corners[4] = {
                    {at.x, top}, {at.x + GAUGE_W, top}, {at.x, bottom}, {at.x + GAUGE_W, bottom}};
                const ePoint4* colours[4] = {&a, &mix, &a, &mix};
                context->setMaterial(material, 0);
                glBegin(GL_TRIANGLE_STRIP_CODE);
                for (int i = 0; i < 4; ++i) {
                    glColor4f(colours[i]->x, colours[i]->y, colours[i]->z, colours[i]->w);
                    glVertex2f(corners[i].x, corners[i].y);
                }
                glEnd();
            }
            context->end2D();
            DXRDR->waitForGPU();
        });
    }

    eRef<eDrawContext> context;
    eRef<eBitmap> face;
    eRef<eBitmap> white;
    eRef<eUIImage> whiteImage;
    eRef<eUIArrayArea> root;
    std::vector<eRef<RecordedButton>> buttons;
    std::vector<eRef<Gauge>> gauges;
    std::vector<eRef<eUIBlendEffect>> effects;
    std::vector<ButtonPlan> plans;
    int peerFrame = 0;
};

} // namespace

int main(int argc, char** argv) {
    Hud hud;
    // One frame of each first: the programs exist, the textures are uploaded, the plans are taken.
    hud.ours();
    hud.planPeer();
    hud.peer();
    // Like with like: both sides send the device the same number of draws a frame.
    const auto [result, ourDraws, peerDraws] = bench::runDrawPairs("HUD", hud, figure(), argc, argv);
    std::size_t lines = 0;
    for (const ButtonPlan& p : hud.plans)
        lines += p.plan.lines.size();
    std::printf("per frame: %d buttons (%zu text lines), %d gauges, %d effects; device draws %lld (ours) and "
                "%lld (peer)\n",
                BUTTONS, lines, GAUGES, EFFECTS, ourDraws, peerDraws);
    return result;
}
