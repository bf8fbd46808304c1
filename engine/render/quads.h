// 2D quads over the GL-style draw layer, shared by the user interface, the loading screen, the
// effects and the debug overlays: textured and coloured rectangles and quads, outlines and the
// safe frame, a quad and a strip with two texture-coordinate sets, position-only triangles for
// shadows, and the loading picture. Each draws with the current material, colour and matrices
// unless it says otherwise. Rectangles are x, y, width, height; their corners 0-3 go
// (x, y), (x + w, y), (x, y + h), (x + w, y + h) as a triangle strip. Insets are (left,
// right, top, bottom) in texture units and stand for the texture rectangle (left, top,
// 1 - right, 1 - bottom). Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/ref.h"

class eDrawContext;
class eMaterial;

struct eTexRect {
    float uLeft, vTop, uRight, vBottom;
};

struct eQuadCorner {
    ePoint3 position;
    ePoint2 uv0;
    ePoint2 uv1;
};

void set2DDepth(float z);
float get2DDepth();

void drawTexturedQuad2D(const ePoint2& p0, const ePoint2& p1, const ePoint2& p2, const ePoint2& p3,
                        const float* insets);
void drawCroppedQuad2D(const ePoint2& p0, const ePoint2& p1, const ePoint2& p2, const ePoint2& p3,
                       const ePoint2& fraction);
void drawTexturedRect(float x, float y, float w, float h);
void drawTexturedRectUV(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                        float vBottom);
void drawTexturedRectCorners(float x, float y, float w, float h, const ePoint2& t0, const ePoint2& t1,
                             const ePoint2& t2, const ePoint2& t3);
void drawTexturedRectAtDepth(float x, float y, float z, float w, float h);
void drawQuad2DTwoLayers(const ePoint2& p0, const ePoint2& p1, const ePoint2& p2, const ePoint2& p3,
                         const float* insets0, const float* insets1);

void drawColoredRect(const ePoint3& color, float alpha, float x, float y, float w, float h);
void drawColoredRectFlipped(const ePoint3& color, float alpha, float x, float y, float w, float h, int mode);
void drawColoredRectOriented(const ePoint3& color, float alpha, float x, float y, float w, float h, int mode);
void drawColoredRectRotated(const ePoint3& color, float alpha, float x, float y, float w, float h,
                            float angle);
void drawRotatedCroppedQuad(const ePoint2& centre, float width, float height, float angle,
                            const ePoint2& fraction);

void drawRectOutline(float x, float y, float w, float h);
void drawCenteredFrame(eDrawContext* drawContext, float width, float height, float fractionX, float fractionY,
                       float r, float g, float b);
void drawSafeFrame(eDrawContext* drawContext);

// Immediate drawers that glBegin/glEnd do not offer.
void drawQuadTwoTexCoords(const eQuadCorner* corners);
void drawStripTwoTexCoords(int count, const float* positions, int positionStride, const float* coords0,
                           int stride0, const float* coords1, int stride1);
void drawPositionTriangles(int count, const float* positions);

// The loading picture: a BMP of 4 bytes a pixel, at most 512 x 512, in the top left of a
// 512 x 512 texture; a file that does not fit is a fatal error naming it.
void loadImageMaterial(eRef<eMaterial>& out, const char* path);
void drawLoadingImage(eMaterial* material);
