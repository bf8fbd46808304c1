// The draw context's debug drawing (axes, wire spheres, labels), kept apart from the draw path so
// that the context does not reach the debug-shape and screen-text helpers, which draw through it.
#include "engine/render/debug_shapes.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/screen_text.h"

void eDrawContext::drawAxes(float length, float lineWidth) {
    glLineWidth(lineWidth);
    ::drawAxes(length);
    glLineWidth(1.0f);
}

void eDrawContext::drawWireSphere(const eSphere& sphere, const ePoint3& color) {
    glColor3f(color.x, color.y, color.z);
    glPushMatrix();
    glTranslatef(sphere.centre.x, sphere.centre.y, sphere.centre.z);
    glutWireSphere(sphere.radius, 12, 12);
    glPopMatrix();
}

void eDrawContext::drawDebugSphere(const eSphere& sphere, const ePoint3& color, bool solid) {
    beginImmediate();
    glColor4f(color.x, color.y, color.z, 1.0f);
    drawSphere(sphere.centre, sphere.radius, solid);
}

void eDrawContext::drawDebugLine(const ePoint3& from, const ePoint3& to, const ePoint3& color, bool arrow) {
    beginImmediate();
    glColor3f(color.x, color.y, color.z);
    if (arrow)
        drawArrow(from, to);
    else
        drawLine(from, to);
}

void eDrawContext::setFillMode(bool wireframe) {
    glPolygonMode(3, wireframe ? 2 : 3);
}

void eDrawContext::drawText(const ePoint3& at, const char* text, const ePoint3& color) {
    glColor3f(color.x, color.y, color.z);
    glPushMatrix();
    glTranslatef(at.x, at.y, at.z);
    drawString(0, 0, text);
    glPopMatrix();
}
