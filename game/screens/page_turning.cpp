// The notes book's drawing pass, which is also its pointer interaction and animation clock: peek,
// drag and release of the page corners, the corner motions, the opening hint, committed turns,
// and the turning page drawn folded.
//
// The fold is worked out on the CPU (page_fold.h): the fold line and where it crosses the page. The
// page's own nodes (paper, texts, pictures) are drawn as nodes: the half-plane the page has left
// is marked in the depth buffer, nearer than the pages, so that the front's nodes end at the fold
// and the back's nodes, mirrored over the spine and then over the fold, show only over the front.
// The page material that marks it is clear: only its depth counts.
#include "engine/render/device/gfx_types.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/scene.h"
#include "engine/window/pads.h"
#include "game/screens/book.h"
#include "game/screens/page_fold.h"
#include "ui/ui_asset.h"
#include "ui/ui_screen.h"

#include <cmath>

namespace {

// Nearer than the pages' UI depth 0 in the 2D projection.
constexpr float MARK_DEPTH = 100.0f;

float distance(const ePoint3& a, const ePoint3& b) {
    return (a - b).length();
}

ePoint2 flat(const ePoint3& p) {
    return ePoint2(p.x, p.y);
}

// p pulled back along the line from centre onto the circle of that radius when farther.
ePoint3 withinReach(const ePoint3& p, const ePoint3& centre, float radius) {
    const ePoint3 d = p - centre;
    const float length = d.length();
    if (length <= radius || length == 0.0f)
        return p;
    return centre + d * (radius / length);
}

// Aspect 4:3 -> 12, 16:9 -> 4, 16:10 -> 8: the underlying shadow's set-back under the fold.
float shadowDivisor() {
    const float aspect = uiScreenWidth() / uiScreenHeight();
    if (aspect < 1.5f)
        return 12.0f;
    if (aspect < 1.7f)
        return 8.0f;
    return 4.0f;
}

} // namespace

eUIBook::Geometry eUIBook::measure() {
    Geometry g{};
    eUINode* slot = _pageSlots.empty() ? nullptr : _pageSlots[0].get();
    if (!slot)
        return g;
    const ePoint2 origin = slot->getWorldLeftTop();
    const ePoint2 scale = slot->getWorldScale();
    const ePoint2 space = slot->getMaxSpace();
    const float w = space.x * scale.x, h = space.y * scale.y;
    _rightCorner = ePoint3(origin.x + 2.0f * w, origin.y, 0.0f);
    _leftCorner = ePoint3(origin.x, origin.y, 0.0f);
    g.spineTop = ePoint2(origin.x + w, origin.y);
    g.spineBottom = ePoint2(origin.x + w, origin.y + h);
    g.pageSize = ePoint2(w, h);
    return g;
}

void eUIBook::releaseCorner(const ePoint3& a, const ePoint3& b, const ePoint3& at) {
    const ePoint3 nearer = distance(at, b) <= distance(at, a) ? b : a;
    startMotion(at, nearer, 5.0f);
    _releasing = true;
    if ((_turnDirection == 1 && nearer == b) || (_turnDirection == 0 && nearer == a))
        _commitTurn = true;
}

void eUIBook::endOfMotion() {
    _moving = false;
    _releasing = false;
    // The turn the buttons started has run.
    _keyTurn = false;
    const ePoint3 a = _rightCorner, b = _leftCorner;
    if (_hintActive && !_hintReturn) {
        _hintReturn = _canTurnForward;
        if (!_canTurnForward)
            _hintActive = false;
        startMotion(_corner, b, 0.0f);
        _turnTime = 15.0f;
        _motionTime = 0.0f;
    } else if (_hintReturn && _hintActive) {
        startMotion(a + ePoint3(-HOT_SPOT, HOT_SPOT, 0.0f), a, 3.0f);
        _hintActive = false;
        _turnDirection = 1;
    } else if (_hintReturn && !_hintActive) {
        _hintReturn = false;
        _peeking = true;
    }
    _motionClamped = false;
    // Only an end point that is still the corner of the book as it stands now commits.
    if (_motionEnd == a && _commitTurn && _turnDirection == 0)
        turnBack();
    else if (_motionEnd == b && _commitTurn && _turnDirection == 1)
        turnForward();
}

void eUIBook::interact(const ePoint2& pointer, bool buttonDown, float step) {
    _geometry = measure();
    const ePoint3 a = _rightCorner, b = _leftCorner;
    const ePoint3 spine(_geometry.spineTop.x, _geometry.spineTop.y, 0.0f);
    const ePoint3 spineBottom(_geometry.spineBottom.x, _geometry.spineBottom.y, 0.0f);
    const ePoint3 p(pointer.x, pointer.y, 0.0f);
    const float reach = HOT_SPOT * std::sqrt(2.0f);
    const bool pressStarts = buttonDown && !_buttonWasDown;
    bool inPeek = false;

    if (!_dragging && !_hintActive) {
        if (spine.x <= p.x && p.x <= a.x && p.y >= a.y && _canTurnForward) {
            if (pressStarts && distance(p, a) <= reach + 20.0f && !_releasing) {
                _dragging = true;
                _peeking = false;
                _moving = false;
            }
            if (!_moving && !_peeking && !_hintActive)
                _turnDirection = 1;
        }
        if (!_dragging && b.x <= p.x && p.x <= spine.x && p.y >= a.y && _canTurnBack) {
            if (pressStarts && distance(p, b) <= reach + 20.0f && !_releasing) {
                _dragging = true;
                _peeking = false;
                _moving = false;
            }
            if (!_moving && !_peeking && !_hintActive)
                _turnDirection = 0;
        }
        const bool band = a.y <= p.y && p.y <= spineBottom.y - 100.0f && !_releasing && !_dragging &&
                          !_keyTurn && !_hintActive;
        const bool forwardPeek =
            band && spine.x + 50.0f <= p.x && p.x <= a.x && _turnDirection == 1 && _canTurnForward;
        const bool backwardPeek =
            band && b.x <= p.x && p.x < spine.x - 50.0f && _turnDirection == 0 && _canTurnBack;
        inPeek = forwardPeek || backwardPeek;
        const ePoint3 rest = _turnDirection == 1 ? a : b;
        if (inPeek) {
            if (!_peeking) {
                startMotion(_moving ? _corner : rest, p, 0.0f);
                _peeking = true;
            }
            const ePoint3 target = withinReach(p, rest, reach);
            _motionEnd = target;
            if (_peeking && !_moving)
                _corner = target;
        } else if (_peeking && !_dragging) {
            startMotion(_corner, rest, 0.0f);
            _peeking = false;
        }
    }

    if (_moving) {
        _motionTime += step;
        if (_motionTime > _turnTime + _holdTime)
            endOfMotion();
        const float t = std::min(_motionTime, _turnTime) / _turnTime;
        _corner = _motionStart * (1.0f - t) + _motionEnd * t;
        if (_motionTime > _turnTime)
            _motionClamped = true;
    }

    if (_dragging) {
        _corner = p;
        _corner.x = std::clamp(_corner.x, b.x, a.x);
        _corner.y = std::max(_corner.y, b.y);
    }

    if (_dragging || _peeking) {
        _corner = withinReach(_corner, spineBottom, distance(a, spineBottom));
        _corner = withinReach(_corner, spine, distance(b, spine));
    }

    if (!buttonDown) {
        if (_buttonWasDown && !_moving && _dragging && !inPeek)
            releaseCorner(a, b, _corner);
        _dragging = false;
    }
    _buttonWasDown = buttonDown;
}

void eUIBook::drawSlot(eDrawContext* context, int slot, const eUIRect& clip, float blend) {
    if (eUINode* node = _pageSlots[std::size_t(slot)].get())
        node->draw(context, clip, blend);
}

void eUIBook::drawShadow(eDrawContext* context, eMaterial* material, const ePoint2 corners[4], float alpha) {
    // Corners 0 and 1 lie on the fold edge, 2 and 3 on the far edge; the shadow falls on paper
    // only, so it is cut to the spread.
    const std::vector<eFoldVertex> quad = {{corners[0], ePoint2(0.0f, 0.0f)},
                                           {corners[1], ePoint2(0.0f, 1.0f)},
                                           {corners[3], ePoint2(1.0f, 1.0f)},
                                           {corners[2], ePoint2(1.0f, 0.0f)}};
    const ePoint2 spreadSize(_geometry.pageSize.x * 2.0f, _geometry.pageSize.y);
    const std::vector<eFoldVertex> shadow = clipToRect(quad, flat(_leftCorner), spreadSize);
    if (shadow.size() < 3)
        return;
    if (context && material)
        context->setMaterial(material, 0);
    glBegin(GL_TRIANGLE_FAN_CODE);
    for (const eFoldVertex& v : shadow) {
        // The draw layer carries one set of texture coordinates, so the mask is read at one texel:
        // the fall-off from the fold edge to the far edge is in the vertices.
        glColor4f(0.0f, 0.0f, 0.0f, alpha * (1.0f - v.uv.x));
        glTexCoord2f(v.uv.x, v.uv.y);
        glVertex2f(v.position.x, v.position.y);
    }
    glEnd();
}

void eUIBook::drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>&, const eUIRect& clip,
                           float blend) {
    if (!_open || _pageSlots.size() != std::size_t(SLOTS))
        return;
    ePoint2 pointer = getPadPointer();
    pointer.x *= uiScreenWidth();
    pointer.y *= uiScreenHeight();
    eScene* scene = eScene::current();
    interact(pointer, isPadButtonDown(0), scene ? scene->step : 1.0f);
    if (!_dragging && !_moving && !_peeking && !_hintActive) {
        drawSlot(context, 1, clip, blend);
        drawSlot(context, 4, clip, blend);
        return;
    }
    drawTurning(context, clip, blend);
}

void eUIBook::drawTurning(eDrawContext* context, const eUIRect& clip, float blend) {
    // The UI pass draws without a depth test and over the scene's depths: the fold's mark needs
    // both a test and a clear buffer.
    const bool depthTestWasOn = context && context->depthTest;
    if (context && !depthTestWasOn)
        context->enableDepthTest();
    clearDepthBuffer();
    glDepthFunc(gfx::CMP_ALWAYS);
    if (!_hintActive)
        drawSlot(context, 0, clip, blend);
    drawSlot(context, 3, clip, blend);
    const bool forward = _turnDirection == 1;
    const ePoint2 rest = flat(forward ? _rightCorner : _leftCorner);
    const ePoint2 p = flat(_corner);
    const eFold fold = makeFold(rest, p);
    const float spread = distance(_rightCorner, _leftCorner);
    const float opening = std::hypot(p.x - rest.x, p.y - rest.y);
    const float alpha = spread > 0.0f ? 1.0f - opening / spread : 0.0f;
    const ePoint2 v = fold.towardsRest;
    const ePoint2 f = forward ? ePoint2(v.y, -v.x) : ePoint2(-v.y, v.x);
    const ePoint2 m = fold.middle;
    const ePoint2 pageLeftTop(forward ? _geometry.spineTop.x : _leftCorner.x, _geometry.spineTop.y);
    std::vector<eFoldVertex> front, back;
    splitPage(fold, pageLeftTop, _geometry.pageSize, front, back);
    // Where the fold crosses the page: the front's corners on the line.
    std::vector<ePoint2> cut;
    for (const eFoldVertex& vertex : front)
        if (std::fabs(foldSide(fold, vertex.position)) < 0.01f)
            cut.push_back(vertex.position);
    const bool hasFold = fold.folded && cut.size() >= 2;

    if (hasFold) {
        // On the page underneath, along the fold: half a page wide, its dark edge set back under
        // the turning page by the aspect's share of a page, so that it is already fading at the fold.
        const float width = _geometry.pageSize.x * 0.5f;
        const float shift = _geometry.pageSize.x / shadowDivisor();
        const ePoint2 c0(cut[0].x - v.x * shift, cut[0].y - v.y * shift);
        const ePoint2 c1(cut[1].x - v.x * shift, cut[1].y - v.y * shift);
        const ePoint2 under[4] = {c0, c1, ePoint2(c0.x + v.x * width, c0.y + v.y * width),
                                  ePoint2(c1.x + v.x * width, c1.y + v.y * width)};
        drawShadow(context, _shadowMaterialB.get(), under, alpha);
    }

    // The half-plane the page has left, marked in depth so the front's nodes end at the fold.
    if (context && _pageMaterial)
        context->setMaterial(_pageMaterial.get(), 0);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDepthMask(true);
    set2DDepth(MARK_DEPTH);
    glBegin(GL_TRIANGLE_STRIP_CODE);
    const ePoint2 mark[4] = {
        ePoint2(m.x - 1000.0f * f.x, m.y - 1000.0f * f.y),
        ePoint2(m.x - 1000.0f * f.x + 2000.0f * v.x, m.y - 1000.0f * f.y + 2000.0f * v.y),
        ePoint2(m.x + 1000.0f * f.x, m.y + 1000.0f * f.y),
        ePoint2(m.x + 1000.0f * f.x + 2000.0f * v.x, m.y + 1000.0f * f.y + 2000.0f * v.y)};
    for (const ePoint2& corner : mark)
        glVertex3f(corner.x, corner.y, get2DDepth());
    glEnd();
    set2DDepth(0.0f);
    glDepthMask(false);

    drawSlot(context, forward ? 1 : 4, clip, blend);
    glDepthFunc(gfx::CMP_LESS);
    drawSlot(context, forward ? 4 : 1, clip, blend);

    const bool atEdge = _corner == _rightCorner || _corner == _leftCorner;
    if (hasFold && !atEdge) {
        const float width = opening * 0.25f + 50.0f;
        const ePoint2 strip[4] = {cut[0], cut[1], ePoint2(cut[0].x - v.x * width, cut[0].y - v.y * width),
                                  ePoint2(cut[1].x - v.x * width, cut[1].y - v.y * width)};
        drawShadow(context, _shadowMaterialA.get(), strip, 1.0f);
    }

    eUIAsset* asset = rootAsset();
    const bool showPlaying = asset && asset->isPlayingEffect(eString("show"));
    if (!showPlaying && !back.empty()) {
        // The back page's nodes: flipped over the spine onto the turning page, then over the fold.
        if (context) {
            const float sx = _geometry.spineTop.x;
            eMatrix4 spineFlip = eMatrix4::identity();
            spineFlip[0][0] = -1.0f;
            spineFlip[3][0] = 2.0f * sx;
            eMatrix4 foldFlip = eMatrix4::identity();
            foldFlip[0][0] = 1.0f - 2.0f * v.x * v.x;
            foldFlip[0][1] = -2.0f * v.x * v.y;
            foldFlip[1][0] = -2.0f * v.x * v.y;
            foldFlip[1][1] = 1.0f - 2.0f * v.y * v.y;
            const float d = 2.0f * (m.x * v.x + m.y * v.y);
            foldFlip[3][0] = d * v.x;
            foldFlip[3][1] = d * v.y;
            context->pushMatrix();
            context->matrices.mult(foldFlip * spineFlip, 1.0f);
            context->loadWorldMatrix();
            drawSlot(context, forward ? 5 : 2, clip, blend);
            context->popMatrix();
            context->loadWorldMatrix();
        }
        if (hasFold) {
            const float width = opening / 30.0f + 30.0f;
            const ePoint2 shade[4] = {cut[0], cut[1], ePoint2(cut[0].x - v.x * width, cut[0].y - v.y * width),
                                      ePoint2(cut[1].x - v.x * width, cut[1].y - v.y * width)};
            drawShadow(context, _shadowMaterialA.get(), shade, alpha);
        }
    }
    glDepthFunc(gfx::CMP_ALWAYS);
    if (context && !depthTestWasOn)
        context->disableDepthTest();
}
