// The GL-style draw layer: the small immediate-mode interface (gl*, glu* functions) the engine's
// drawing code is written against, on the graphics device of the render context the renderer
// installs (setDrawLayerContext) before any call. State calls write device render states or the
// context's emulation state (eRenderState), which the effects turn into shader parameters;
// glBegin ... glEnd collect vertices and draw them through the current material's effect or the
// fixed-function emulation effect. glPushMatrix and glPopMatrix keep a matrix stack of the layer. The enum
// values are the engine's own: primitive codes, matrix modes and capability codes as listed below, device
// numbers for blend, compare, fill and cull modes; only the material and light names, GL_TEXTURE_2D,
// GL_LIGHT0, the two element types and the matrix queries keep OpenGL's numbers. Process-wide state, main
// thread. These names shadow OpenGL's: never include this header where <epoxy/gl.h> is included.
#pragma once

#include "lang/math/matrix4.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/math/srp.h"

#include <cstdint>

class eRenderContext;
struct eRenderState;

// glBegin codes.
constexpr int GL_LINE_STRIP_CODE = 1;
constexpr int GL_LINE_LOOP_CODE = 2;
constexpr int GL_TRIANGLE_FAN_CODE = 3;
constexpr int GL_TRIANGLE_STRIP_CODE = 4;
constexpr int GL_LINES_CODE = 5;
constexpr int GL_POINTS_CODE = 6;
constexpr int GL_POLYGON_CODE = 7;
constexpr int GL_TRIANGLES_CODE = 8;
constexpr int GL_QUADS_CODE = 9;

// Matrix modes.
constexpr int GL_PROJECTION = 3;
constexpr int GL_TEXTURE = 16;
constexpr int GL_MODELVIEW = 256;

// Capabilities of glEnable and glDisable.
constexpr unsigned GL_DEPTH_TEST = 7;
constexpr unsigned GL_CULL_FACE = 22;
constexpr unsigned GL_TEXTURE_2D = 3553;
constexpr unsigned GL_LIGHT0 = 0x4000;
constexpr unsigned GL_LIGHTING = 0xff000004;

// Material and light parameter names.
constexpr unsigned GL_AMBIENT = 0x1200;
constexpr unsigned GL_DIFFUSE = 0x1201;
constexpr unsigned GL_SPECULAR = 0x1202;
constexpr unsigned GL_POSITION = 0x1203;
constexpr unsigned GL_SPOT_DIRECTION = 0x1204;
constexpr unsigned GL_CONSTANT_ATTENUATION = 0x1207;
constexpr unsigned GL_LINEAR_ATTENUATION = 0x1208;
constexpr unsigned GL_QUADRATIC_ATTENUATION = 0x1209;
constexpr unsigned GL_EMISSION = 0x1600;
constexpr unsigned GL_SHININESS = 0x1601;
constexpr unsigned GL_LIGHT_MODEL_AMBIENT = 0x0B53;
constexpr unsigned GL_FRONT_AND_BACK = 0x0408;

constexpr unsigned GL_FLOAT = 0x1406;
constexpr unsigned GL_UNSIGNED_BYTE = 0x1401;
constexpr unsigned GL_UNSIGNED_SHORT = 0x1403;

constexpr unsigned GL_MODELVIEW_MATRIX = 0x0BA6;
constexpr unsigned GL_PROJECTION_MATRIX = 0x0BA7;
constexpr unsigned GL_TEXTURE_MATRIX = 0x0BA8;
constexpr unsigned GL_VIEWPORT = 2;

// Clear flags.
constexpr unsigned GL_COLOR_BUFFER_BIT = 1;
constexpr unsigned GL_DEPTH_BUFFER_BIT = 2;
constexpr unsigned GL_STENCIL_BUFFER_BIT = 4;

// glDisableClientState codes.
constexpr unsigned GL_VERTEX_ARRAY = 1;
constexpr unsigned GL_NORMAL_ARRAY = 2;
constexpr unsigned GL_TEXTURE_COORD_ARRAY = 3;
constexpr unsigned GL_COLOR_ARRAY = 4;

constexpr unsigned GLU_LINE = 100011;

constexpr int E_MAX_IMMEDIATE_VERTICES = 128000;

// Immediate mode.
void glBegin(int code);
void glVertex3f(float x, float y, float z);
void glVertex3fv(const float* v);
inline void glVertex3fv(const ePoint3& v) {
    glVertex3f(v.x, v.y, v.z);
}
void glVertex2f(float x, float y);
void glVertex2fv(const float* v);
void glVertex2i(int x, int y);
void glColor4f(float r, float g, float b, float a);
void glColor4fv(const float* c);
void glColor3f(float r, float g, float b);
void glColor3fv(const float* c);
inline void glColor3fv(const ePoint3& c) {
    glColor3f(c.x, c.y, c.z);
}
void glColor3ub(std::uint8_t r, std::uint8_t g, std::uint8_t b);
void glColor3ubv(const std::uint8_t* c);
void glColor4ub(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
void glColor4ubv(const std::uint8_t* c);
void glNormal3f(float x, float y, float z);
void glNormal3fv(const float* n);
void glTexCoord2f(float s, float t);
void glTexCoord2fv(const float* t);
void glEnd();
// Triangles, three indices each, over the positions (three floats each), for stencil volumes, whose
// pixels matter only to the stencil and depth tests: one indexed draw in which each position is
// sent once, writing black and the current colour's alpha, with no texture, lighting, fog or alpha
// test whatever the states, so that the depth and stencil tests come before any shading. More
// positions than E_MAX_IMMEDIATE_VERTICES is fatal.
void drawStencilTriangles(const float* positions, int numPositions, const std::uint16_t* indices,
                          int numIndices);

// Client arrays.
void glVertexPointer(int size, unsigned type, int stride, const void* pointer);
void glTexCoordPointer(int size, unsigned type, int stride, const void* pointer);
void glColorPointer(int size, unsigned type, int stride, const void* pointer);
void glNormalPointer(unsigned type, int stride, const void* pointer);
void glEnableClientState(unsigned array);
void glDisableClientState(unsigned array);
void glDrawArrays(int code, int first, int end);
void glDrawElements(int code, int count, unsigned type, const std::uint16_t* indices);

// Matrices.
void glMatrixMode(int mode);
int getMatrixMode();
void glLoadIdentity();
void glLoadMatrixf(const float* m);
void glMultMatrixf(const float* m);
void glTranslatef(float x, float y, float z);
void glRotatef(float degrees, float x, float y, float z);
void glScalef(float x, float y, float z);
void glOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
void gluPerspective(float fovy, float aspect, float zNear, float zFar);
void glPushMatrix();
void glPopMatrix();
void glGetFloatv(unsigned code, float* out);
void getModelViewMatrix(eMatrix4& out);
void getProjectionMatrix(eMatrix4& out);
void glRotateQuat(const eQuat& q);
void applySRP(const eSRP& srp);
void loadSRP(const eSRP& srp);
void setPerspectiveProjection(eMatrix4& out, float fovy, float aspect, float zNear, float zFar);
void setOrthoProjection(eMatrix4& out, float left, float right, float bottom, float top, float zNear,
                        float zFar);

// Viewport.
void glViewport(int x, int y, int width, int height);
void glDepthRange(float zNear, float zFar);
void glGetIntegerv(unsigned code, int* out);

// State.
void glEnable(unsigned cap);
void glDisable(unsigned cap);
void glCullFace(int mode);
void glBlendFunc(int source, int destination);
void glDepthFunc(int func);
void glDepthMask(bool flag);
void glColorMask(bool r, bool g, bool b, bool a);
void glShadeModel(int mode);
void glPolygonMode(unsigned face, int mode);
void glStencilOp(int fail, int depthFail, int pass);
// The operations for counter-clockwise triangles under glEnable(RS_TWOSIDEDSTENCILMODE), while
// glStencilOp's apply to clockwise ones.
void glStencilOpCounterClockwise(int fail, int depthFail, int pass);
void glStencilFunc(int func, int ref, unsigned mask);
void glColorMaterial(unsigned face, unsigned mode);
void glLineWidth(float width);
void glPointSize(float size);
void glPushAttrib(unsigned mask);
void glPopAttrib();
void glClearColor(float r, float g, float b, float a);
void glClear(unsigned flags);

// Lights and materials.
void glMaterialfv(unsigned face, unsigned name, const float* values);
void glMaterialf(unsigned face, unsigned name, float value);
void glGetMaterialfv(unsigned face, unsigned name, float* out);
void glLightfv(unsigned light, unsigned name, const float* values);
void glLightf(unsigned light, unsigned name, float value);
void glLightModelfv(unsigned name, const float* values);

// Display lists: not kept; a list being recorded is simply not drawn.
unsigned glGenLists(int range);
void glNewList(unsigned list, unsigned mode);
void glEndList();
void glCallList(unsigned list);
void glDeleteLists(unsigned list, int range);

// The render context every call works in (not owned); the renderer installs its own.
void setDrawLayerContext(eRenderContext* context);
eRenderContext* getDrawLayerContext();
// Makes the current material's effect (or the emulation effect with technique bits for the
// state and flags) current for the next immediate draw.
void chooseEffect(eRenderState& record, int flags);
// The device states the layer starts from, set once the device exists.
void setDefaultDrawStates();
// Set by the frame's first glClear, cleared when the frame is presented.
bool isSceneBegun();
void setSceneBegun(bool begun);
// The current colour on the 0-255 scale.
const float* getCurrentColor();
// The depth-write setting of glDepthMask.
bool getDepthWriteSetting();
// The positions (3 floats each) of the primitive built or drawn last, and their count.
int getImmediateVertices(const float** positions);
// Back to the start values, the matrix stack emptied (tests, a new device).
void resetDrawLayer();
// Sends the last glColorMaterial choice again: a device reset returns it to the device's default.
void restoreColorMaterial();
