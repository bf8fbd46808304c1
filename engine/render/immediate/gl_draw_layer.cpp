/*
 * Carries OpenGL-style calls over to the renderer's graphics device. Vertices given after glBegin
 * are collected in main-memory arrays together with the current colour, normal and texture
 * coordinate, and glEnd packs them and draws them through the effect that chooseEffect makes
 * current. Matrix, material and light calls write the context's render-state record and raise
 * dirty bits, while blend, depth and stencil calls go straight to the device. setDrawLayerContext
 * has to come before the calls that reach the record or the device, because they go through that
 * one stored context.
 */
#include "engine/render/immediate/gl_draw_layer.h"

#include "engine/render/device/gfx_device.h"
#include "engine/render/effects/effect.h"
#include "engine/render/effects/fx_ffp_emulator.h"
#include "engine/render/effects/matrix_ops.h"
#include "engine/render/effects/render_context.h"
#include "engine/render/immediate/matrix_stack.h"
#include "lang/math/rotation.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/log.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>

using namespace gfx;

namespace {

// The source module this layer's reports name; their lines are the calls' own.
constexpr const char* SOURCE = "dxgl";

// One caller-owned array. A null pointer means the array is off; the memory is read at draw time,
// so it has to stay alive until then.
struct ClientArray {
    const std::uint8_t* pointer = nullptr;
    int size = 0;
    unsigned type = GL_FLOAT;
    int stride = 0;
};

// The layer's process-wide state.
struct LayerState {
    // The glColor calls store channels here on a 0 to 255 scale, which packCurrentColor relies on.
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float normal[3] = {1.0f, 0.0f, 0.0f};
    float texCoord[2] = {0.0f, 0.0f};
    int primitive = PT_TRIANGLELIST;
    int vertexCount = 0;
    std::unique_ptr<float[]> positions;
    std::unique_ptr<float[]> normals;
    std::unique_ptr<float[]> colors;
    std::unique_ptr<float[]> texCoords;
    std::unique_ptr<eFXFFPEmulator::Vertex[]> packed;
    // Set between glNewList and glEndList; glEnd and drawStencilTriangles return early while it
    // is.
    std::uint8_t drawingSuspended = 0;
    int matrixMode = GL_MODELVIEW;
    // Remembered while culling is off, so that enabling GL_CULL_FACE can bring the chosen side
    // back.
    int lastCullMode = CULL_CW;
    // On a 0 to 255 scale, like the current colour, so both pack the same way.
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Set by the glClear that opens the scene; further clears do nothing until
    // setSceneBegun(false) or a reset.
    std::uint8_t sceneBegun = 0;
    ClientArray vertices;
    ClientArray colorArray;
    ClientArray texCoordArray;
    ClientArray normalArray;
    std::uint8_t attenuationWarning = 1;
    // What glDepthMask last asked for, kept here so that it can be read without asking the device.
    std::uint8_t depthWrite = 1;
    // The material colour the vertex colour stands for (0: the device's own choice).
    unsigned colorMaterial = 0;
    // glPushMatrix / glPopMatrix.
    eMatrixStack matrixStack;
    // Borrowed from setDrawLayerContext and not freed here.
    eRenderContext* context = nullptr;

    // The five arrays are made together, so testing one of them is enough. Their contents start
    // uninitialised; glVertex3f writes an entry before glEnd reads it.
    void allocate() {
        if (positions)
            return;
        positions.reset(new float[3 * E_MAX_IMMEDIATE_VERTICES]);
        normals.reset(new float[3 * E_MAX_IMMEDIATE_VERTICES]);
        colors.reset(new float[4 * E_MAX_IMMEDIATE_VERTICES]);
        texCoords.reset(new float[2 * E_MAX_IMMEDIATE_VERTICES]);
        packed.reset(new eFXFFPEmulator::Vertex[E_MAX_IMMEDIATE_VERTICES]);
    }
};

LayerState& layer() {
    static LayerState state;
    return state;
}

eRenderContext& context() {
    return *layer().context;
}

eRenderState& record() {
    return context().state;
}

// Without a device the value is dropped, and getDeviceState answers 0.
void setDeviceState(int state, std::uint32_t value) {
    if (eGfxDevice* device = context().device)
        device->setRenderState(state, value);
}

std::uint32_t getDeviceState(int state) {
    eGfxDevice* device = context().device;
    return device ? device->getRenderState(state) : 0;
}

void countStat(int counter, int n = 1) {
    context().count(counter, n);
}

// For 6 vertices this gives 6 points, 3 separate lines, 5 strip lines, 2 separate triangles, or 4
// triangles in a strip or fan, which share the default case. Too few vertices can give zero or
// less, which glEnd tests for.
int primitiveCount(int type, int n) {
    switch (type) {
    case PT_POINTLIST:
        return n;
    case PT_LINELIST:
        return n / 2;
    case PT_LINESTRIP:
        return n - 1;
    case PT_TRIANGLELIST:
        return n / 3;
    default:
        return n - 2;
    }
}

// Takes r, g, b, a already scaled to 0 to 255 and passes alpha first, as packArgb expects.
std::uint32_t packCurrentColor(const float* c) {
    return packArgb(std::uint32_t(std::int32_t(c[3])), std::uint32_t(std::int32_t(c[0])),
                    std::uint32_t(std::int32_t(c[1])), std::uint32_t(std::int32_t(c[2])));
}

// Truncates before clamping: 0.5 gives 127, 1.5 gives 382 and then 255, and -0.2 gives -51 and
// then 0.
float clampChannel(float c) {
    float v = float(std::int32_t(c * 255.0f));
    return v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
}

// The matrix of the current mode and its dirty bit; fatal for an unknown mode.
eMatrix4& currentMatrix(const char* message, std::uint32_t* dirty) {
    eRenderState& state = record();
    // The dirty bit is handed back rather than raised here, because glPushMatrix reads the matrix
    // without changing it. Callers that write must raise it themselves. Texture mode reaches the
    // first texture transform alone.
    switch (layer().matrixMode) {
    case GL_PROJECTION:
        *dirty = eRenderState::DIRTY_PROJECTION;
        return state.projection;
    case GL_TEXTURE:
        *dirty = eRenderState::DIRTY_TEXTURE_TRANSFORMS;
        return state.textureTransforms[0];
    case GL_MODELVIEW:
        *dirty = eRenderState::DIRTY_WORLDVIEW;
        return state.worldView;
    default:
        eErrorfAt(eErrorSite::here(SOURCE), "%s", message);
    }
}

void multiplyCurrent(const eMatrix4& m, const char* message) {
    std::uint32_t dirty = 0;
    eMatrix4& x = currentMatrix(message, &dirty);
    // The new matrix goes on the left. With row vectors, the transform given last therefore acts
    // first on a vertex, which is OpenGL's order.
    x = product(m, x);
    record().dirty |= dirty;
}

gfx::ColorValue colorOf(const float* v) {
    return gfx::ColorValue{v[0], v[1], v[2], v[3]};
}

void storeColor(const gfx::ColorValue& c, float* out) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

} // namespace

// ---- immediate mode ----

namespace {

// The device primitive of each glBegin code; loops, polygons and quads draw as the strips and fans
// they begin as. Rows in code order, so that a code indexes its row.
struct CodeRow {
    int code;
    int primitive;
};
constexpr CodeRow PRIMITIVE_OF_CODE[] = {
    {GL_LINE_STRIP_CODE, PT_LINESTRIP},     {GL_LINE_LOOP_CODE, PT_LINESTRIP},
    {GL_TRIANGLE_FAN_CODE, PT_TRIANGLEFAN}, {GL_TRIANGLE_STRIP_CODE, PT_TRIANGLESTRIP},
    {GL_LINES_CODE, PT_LINELIST},           {GL_POINTS_CODE, PT_POINTLIST},
    {GL_POLYGON_CODE, PT_TRIANGLEFAN},      {GL_TRIANGLES_CODE, PT_TRIANGLELIST},
    {GL_QUADS_CODE, PT_TRIANGLEFAN},
};
// Checked at compile time: row i must hold the code GL_LINE_STRIP_CODE + i and the last row
// GL_QUADS_CODE. Adding or moving a row out of order stops the build instead of making glBegin
// pick the wrong primitive.
constexpr bool rowsInCodeOrder() {
    for (std::size_t i = 0; i < std::size(PRIMITIVE_OF_CODE); ++i)
        if (PRIMITIVE_OF_CODE[i].code != GL_LINE_STRIP_CODE + int(i))
            return false;
    return PRIMITIVE_OF_CODE[std::size(PRIMITIVE_OF_CODE) - 1].code == GL_QUADS_CODE;
}
static_assert(rowsInCodeOrder());

} // namespace

void glBegin(int code) {
    // The range check must precede the table lookup, since the code becomes its index.
    if (code < GL_LINE_STRIP_CODE || code > GL_QUADS_CODE)
        eErrorfAt(eErrorSite::here(SOURCE), "Unknown glBegin parameter type");
    LayerState& s = layer();
    s.allocate();
    s.primitive = PRIMITIVE_OF_CODE[code - GL_LINE_STRIP_CODE].primitive;
    // Only the count is reset. The current colour, normal and texture coordinate carry over from
    // one batch to the next, as in OpenGL.
    s.vertexCount = 0;
}

// Copies the current normal, colour and texture coordinate beside the position, so they must be
// set before the vertex they belong to. A later change affects only the vertices that follow.
void glVertex3f(float x, float y, float z) {
    LayerState& s = layer();
    s.allocate();
    int i = s.vertexCount++;
    float* p = s.positions.get() + 3 * i;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    float* n = s.normals.get() + 3 * i;
    n[0] = s.normal[0];
    n[1] = s.normal[1];
    n[2] = s.normal[2];
    float* c = s.colors.get() + 4 * i;
    c[0] = s.color[0];
    c[1] = s.color[1];
    c[2] = s.color[2];
    c[3] = s.color[3];
    float* t = s.texCoords.get() + 2 * i;
    t[0] = s.texCoord[0];
    t[1] = s.texCoord[1];
}

void glVertex3fv(const float* v) {
    glVertex3f(v[0], v[1], v[2]);
}

void glVertex2f(float x, float y) {
    glVertex3f(x, y, 0.0f);
}

void glVertex2fv(const float* v) {
    glVertex3f(v[0], v[1], 0.0f);
}

void glVertex2i(int x, int y) {
    glVertex3f(float(x), float(y), 0.0f);
}

// Takes channels from 0 to 1 and stores them scaled: (1, 0.5, 0, 1) becomes 255, 127, 0, 255.
void glColor4f(float r, float g, float b, float a) {
    float* c = layer().color;
    c[0] = clampChannel(r);
    c[1] = clampChannel(g);
    c[2] = clampChannel(b);
    c[3] = clampChannel(a);
}

void glColor4fv(const float* c) {
    glColor4f(c[0], c[1], c[2], c[3]);
}

void glColor3f(float r, float g, float b) {
    glColor4f(r, g, b, 1.0f);
}

void glColor3fv(const float* c) {
    glColor4f(c[0], c[1], c[2], 1.0f);
}

// Bytes are already on the stored scale, so they bypass clampChannel; going through glColor4f
// would multiply them by 255 again.
void glColor4ub(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    float* c = layer().color;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

void glColor3ub(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    glColor4ub(r, g, b, 255);
}

void glColor3ubv(const std::uint8_t* c) {
    glColor4ub(c[0], c[1], c[2], 255);
}

void glColor4ubv(const std::uint8_t* c) {
    glColor4ub(c[0], c[1], c[2], c[3]);
}

void glNormal3f(float x, float y, float z) {
    float* n = layer().normal;
    n[0] = x;
    n[1] = y;
    n[2] = z;
}

void glNormal3fv(const float* n) {
    glNormal3f(n[0], n[1], n[2]);
}

void glTexCoord2f(float s, float t) {
    layer().texCoord[0] = s;
    layer().texCoord[1] = t;
}

void glTexCoord2fv(const float* t) {
    glTexCoord2f(t[0], t[1]);
}

// Draws the collected batch once per pass of the chosen effect. The vertices and their count are
// left in place, so getImmediateVertices can still read them until the next glBegin.
void glEnd() {
    LayerState& s = layer();
    if (s.drawingSuspended)
        return;
    int n = s.vertexCount;
    int primitives = primitiveCount(s.primitive, n);
    // Must run before the effect is read from the record, because it decides which effect is
    // current.
    chooseEffect(record(), 0);
    eEffect* effect = record().effect;
    eGfxDevice* device = context().device;
    int passes = 0;
    effect->begin(&passes);
    for (int pass = 0; pass < passes; ++pass) {
        effect->beginPass(pass);
        // Too few vertices skip the draw but not endPass, so the effect's begin and end calls stay
        // paired.
        if (primitives <= 0) {
            eLogf("glEnd: no faces to draw, not enough vertices specified. Primitive type id: %i\n",
                  s.primitive);
        } else {
            // The separate arrays are interleaved into the vertex layout of the fixed-function
            // emulator. The layer tracks a single texture coordinate, so the second set is zero.
            eFXFFPEmulator::Vertex* out = s.packed.get();
            for (int i = 0; i < n; ++i) {
                eFXFFPEmulator::Vertex& v = out[i];
                const float* p = s.positions.get() + 3 * i;
                const float* nn = s.normals.get() + 3 * i;
                v.position[0] = p[0];
                v.position[1] = p[1];
                v.position[2] = p[2];
                v.normal[0] = nn[0];
                v.normal[1] = nn[1];
                v.normal[2] = nn[2];
                v.color = packCurrentColor(s.colors.get() + 4 * i);
                v.tex0[0] = s.texCoords[std::size_t(2 * i)];
                v.tex0[1] = s.texCoords[std::size_t(2 * i + 1)];
                v.tex1[0] = 0.0f;
                v.tex1[1] = 0.0f;
            }
            device->drawPrimitiveUP(s.primitive, primitives, out, sizeof(eFXFFPEmulator::Vertex));
            countStat(DrawStats::IMMEDIATE_DRAWS);
            countStat(DrawStats::PRIMITIVES, primitives);
        }
        effect->endPass();
    }
    effect->end();
    countStat(DrawStats::IMMEDIATE_BATCHES);
}

// Draws indexed triangles from the caller's positions without glBegin. It borrows the packed
// buffer but leaves the collected positions and their count alone. An empty input or fewer than
// three indices draws nothing.
void drawStencilTriangles(const float* positions, int numPositions, const std::uint16_t* indices,
                          int numIndices) {
    LayerState& s = layer();
    if (s.drawingSuspended || numIndices < 3 || numPositions <= 0)
        return;
    if (numPositions > E_MAX_IMMEDIATE_VERTICES)
        eErrorfAt(eErrorSite::here(SOURCE), "Too many points for one indexed draw (got %i, max %i).",
                  numPositions, E_MAX_IMMEDIATE_VERTICES);
    s.allocate();
    eRenderContext& rc = context();
    eFXFFPEmulator* ffp = rc.ffpEffect;
    // Goes past chooseEffect on purpose of technique: a material effect does not replace the
    // stencil volume one here.
    rc.setCurrentEffect(ffp, false);
    ffp->selectTechnique(eFXFFPEmulator::STENCIL_VOLUME);
    // The packed buffer holds as many full vertices, so as many of these smaller ones.
    static_assert(sizeof(eFXFFPEmulator::VolumeVertex) <= sizeof(eFXFFPEmulator::Vertex));
    auto* out = reinterpret_cast<eFXFFPEmulator::VolumeVertex*>(s.packed.get());
    // One colour serves the whole volume, so it is packed once outside the loop.
    const std::uint32_t color = packCurrentColor(s.color);
    for (int i = 0; i < numPositions; ++i) {
        eFXFFPEmulator::VolumeVertex& v = out[i];
        const float* p = positions + 3 * i;
        v.position[0] = p[0];
        v.position[1] = p[1];
        v.position[2] = p[2];
        v.color = color;
    }
    // Indices left over after the last full triangle are ignored: 8 indices draw 2 triangles.
    const int primitives = numIndices / 3;
    int passes = 0;
    ffp->begin(&passes);
    for (int pass = 0; pass < passes; ++pass) {
        ffp->beginPass(pass);
        rc.device->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, numPositions, primitives, indices, FMT_INDEX16,
                                          out, sizeof(eFXFFPEmulator::VolumeVertex));
        countStat(DrawStats::IMMEDIATE_DRAWS);
        countStat(DrawStats::PRIMITIVES, primitives);
        ffp->endPass();
    }
    ffp->end();
    countStat(DrawStats::IMMEDIATE_BATCHES);
}

// ---- client arrays ----

void glVertexPointer(int size, unsigned type, int stride, const void* pointer) {
    // Another type is ignored, and the array set earlier stays in force.
    if (type != GL_FLOAT)
        return;
    layer().vertices = ClientArray{static_cast<const std::uint8_t*>(pointer), size, type, stride};
}

void glTexCoordPointer(int size, unsigned type, int stride, const void* pointer) {
    if (type != GL_FLOAT)
        return;
    layer().texCoordArray = ClientArray{static_cast<const std::uint8_t*>(pointer), size, type, stride};
}

void glColorPointer(int size, unsigned type, int stride, const void* pointer) {
    // Colours may also be bytes; emitElement tells the two apart by the stored type.
    if (type != GL_FLOAT && type != GL_UNSIGNED_BYTE)
        return;
    layer().colorArray = ClientArray{static_cast<const std::uint8_t*>(pointer), size, type, stride};
}

void glNormalPointer(unsigned type, int stride, const void* pointer) {
    if (type != GL_FLOAT)
        return;
    // Normals have no size argument because they have three components by definition.
    layer().normalArray = ClientArray{static_cast<const std::uint8_t*>(pointer), 3, type, stride};
}

// Does nothing because setting a pointer already turns its array on. After glDisableClientState
// the pointer is gone, so enabling alone does not bring the array back; it has to be set again.
void glEnableClientState(unsigned) {}

void glDisableClientState(unsigned array) {
    LayerState& s = layer();
    switch (array) {
    case GL_VERTEX_ARRAY:
        s.vertices.pointer = nullptr;
        break;
    case GL_NORMAL_ARRAY:
        s.normalArray.pointer = nullptr;
        break;
    case GL_TEXTURE_COORD_ARRAY:
        s.texCoordArray.pointer = nullptr;
        break;
    case GL_COLOR_ARRAY:
        s.colorArray.pointer = nullptr;
        break;
    default:
        break;
    }
}

namespace {

// One element of the client arrays into the current vertex; tightly packed apart from normals.
void emitElement(int i) {
    LayerState& s = layer();
    // The vertex call comes last in this function because it captures the current colour, normal
    // and texture coordinate. Colours are stepped by their own size, not by the stride: three
    // floats take 12 bytes, so element 5 starts at byte 60.
    if (const std::uint8_t* colors = s.colorArray.pointer) {
        if (s.colorArray.type == GL_FLOAT) {
            if (s.colorArray.size == 3)
                glColor3fv(reinterpret_cast<const float*>(colors + 12 * i));
            else
                glColor4fv(reinterpret_cast<const float*>(colors + 16 * i));
        } else if (s.colorArray.size == 3) {
            glColor3ubv(colors + 3 * i);
        } else {
            glColor4ubv(colors + 4 * i);
        }
    }
    // Normals step by the stride exactly as given, so it must be the real distance in bytes; 0 is
    // not read as tightly packed.
    if (const std::uint8_t* normals = s.normalArray.pointer)
        glNormal3fv(reinterpret_cast<const float*>(normals + std::ptrdiff_t(i) * s.normalArray.stride));
    // Two floats per element, hence 8 bytes.
    if (const std::uint8_t* coords = s.texCoordArray.pointer)
        glTexCoord2fv(reinterpret_cast<const float*>(coords + 8 * i));
    // Positions of size 3 take 12 bytes and other sizes 16; the first three floats are used in
    // either case.
    if (const std::uint8_t* positions = s.vertices.pointer)
        glVertex3fv(reinterpret_cast<const float*>(positions + (s.vertices.size == 3 ? 12 : 16) * i));
}

} // namespace

// The third argument is an end index, not a count as in OpenGL: first 4 and end 10 draw the six
// elements 4 to 9.
void glDrawArrays(int code, int first, int end) {
    glBegin(code);
    for (int i = first; i < end; ++i)
        emitElement(i);
    glEnd();
}

// The index type is ignored, so the indices have to be 16-bit. Shared vertices are emitted again
// for each index, and the batch size is count.
void glDrawElements(int code, int count, unsigned, const std::uint16_t* indices) {
    glBegin(code);
    for (int i = 0; i < count; ++i)
        emitElement(indices[i]);
    glEnd();
}

// ---- matrices ----

void glMatrixMode(int mode) {
    // Not checked here; an unknown mode is fatal at the next matrix call that uses it.
    layer().matrixMode = mode;
}

int getMatrixMode() {
    return layer().matrixMode;
}

void glLoadIdentity() {
    std::uint32_t dirty = 0;
    currentMatrix("glLoadIdentity: unknown matrix mode set", &dirty) = eMatrix4::identity();
    record().dirty |= dirty;
}

// Replaces the matrix with 16 floats copied in memory order, without transposing.
void glLoadMatrixf(const float* m) {
    std::uint32_t dirty = 0;
    eMatrix4& x = currentMatrix("glLoadMatrixf: unknown matrix mode set", &dirty);
    for (int i = 0; i < 16; ++i)
        x.m[i] = m[i];
    record().dirty |= dirty;
}

void glMultMatrixf(const float* m) {
    eMatrix4 matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m[i] = m[i];
    multiplyCurrent(matrix, "glMultMatrixf: Unknown matrix mode set");
}

void glTranslatef(float x, float y, float z) {
    multiplyCurrent(translation(x, y, z), "glTranslatef: unknown matrix mode");
}

void glRotatef(float degrees, float x, float y, float z) {
    // The factor is pi / 180, turning degrees into the radians rotationAxis is given.
    multiplyCurrent(rotationAxis(x, y, z, degrees * 0.017453292f), "glRotatef: unknown matrix mode");
}

void glScalef(float x, float y, float z) {
    multiplyCurrent(scaling(x, y, z), "glScalef: unknown matrix mode");
}

void glOrtho(float left, float right, float bottom, float top, float zNear, float zFar) {
    multiplyCurrent(orthoOffCenterRH(left, right, bottom, top, zNear, zFar), "glOrtho: unknown matrix mode");
}

void gluPerspective(float fovy, float aspect, float zNear, float zFar) {
    multiplyCurrent(perspectiveFovRH(fovy * 0.017453292f, aspect, zNear, zFar),
                    "gluPerspective: unknown matrix mode");
}

// Writes the current matrix to the top of the stack and then pushes, so that a saved copy lies
// beneath. All matrix modes share this one stack, so a pop must be made in the mode of its push,
// or the matrix lands in the wrong place.
void glPushMatrix() {
    std::uint32_t dirty = 0;
    eMatrix4& x = currentMatrix("glPushMatrix: unknown matrix mode", &dirty);
    layer().matrixStack.load(x, 1.0f);
    layer().matrixStack.push();
}

void glPopMatrix() {
    std::uint32_t dirty = 0;
    eMatrix4& x = currentMatrix("glPopMatrix: unknown matrix mode", &dirty);
    layer().matrixStack.pop();
    x = layer().matrixStack.getTopMatrix();
    // The pop changes the matrix itself, so the dirty bit is raised here, unlike in glPushMatrix.
    record().dirty |= dirty;
}

void glGetFloatv(unsigned code, float* out) {
    const eMatrix4* m;
    switch (code) {
    case GL_MODELVIEW_MATRIX:
        m = &record().worldView;
        break;
    case GL_PROJECTION_MATRIX:
        m = &record().projection;
        break;
    case GL_TEXTURE_MATRIX:
        // Just the first texture transform, the one the texture matrix mode writes.
        m = &record().textureTransforms[0];
        break;
    default:
        eErrorfAt(eErrorSite::here(SOURCE), "Unknown glGetFloatv parameter type");
    }
    for (int i = 0; i < 16; ++i)
        out[i] = m->m[i];
}

void getModelViewMatrix(eMatrix4& out) {
    glGetFloatv(GL_MODELVIEW_MATRIX, out.m);
}

void getProjectionMatrix(eMatrix4& out) {
    glGetFloatv(GL_PROJECTION_MATRIX, out.m);
}

void glRotateQuat(const eQuat& q) {
    eRotation rotation = eRotation::fromQuat(q);
    // The angle counts 65536 steps to a full turn, and the mask wraps it into one turn: 16384
    // gives 90 degrees, and -16384 becomes 49152, or 270 degrees.
    float degrees = float(rotation.angle & 0xFFFF) * (360.0f / 65536.0f);
    // Negated because the quaternion's angle turns the opposite way to glRotatef's.
    glRotatef(-degrees, rotation.axis.x, rotation.axis.y, rotation.axis.z);
}

// Since the last call acts first on a vertex, points are scaled, then rotated, then moved. Another
// order of calls would scale or turn the position as well.
void applySRP(const eSRP& srp) {
    glTranslatef(srp.position.x, srp.position.y, srp.position.z);
    glRotateQuat(srp.rotation);
    glScalef(srp.scale, srp.scale, srp.scale);
}

void loadSRP(const eSRP& srp) {
    glLoadIdentity();
    applySRP(srp);
}

// Replaces the projection and returns a copy in out. The matrix mode is GL_MODELVIEW afterwards,
// whatever it was before.
void setPerspectiveProjection(eMatrix4& out, float fovy, float aspect, float zNear, float zFar) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovy, aspect, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    out = record().projection;
}

// Like setPerspectiveProjection, this leaves the matrix mode at GL_MODELVIEW.
void setOrthoProjection(eMatrix4& out, float left, float right, float bottom, float top, float zNear,
                        float zFar) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    out = record().projection;
}

// ---- viewport ----

void glViewport(int x, int y, int width, int height) {
    eGfxDevice* device = context().device;
    if (!device)
        return;
    // Read back first so that the depth range survives; glDepthRange keeps the rectangle in the
    // same way.
    Viewport viewport = device->getViewport();
    viewport.x = std::uint32_t(x);
    viewport.y = std::uint32_t(y);
    viewport.width = std::uint32_t(width);
    viewport.height = std::uint32_t(height);
    device->setViewport(viewport);
}

void glDepthRange(float zNear, float zFar) {
    eGfxDevice* device = context().device;
    if (!device)
        return;
    Viewport viewport = device->getViewport();
    viewport.minZ = zNear;
    viewport.maxZ = zFar;
    device->setViewport(viewport);
}

void glGetIntegerv(unsigned code, int* out) {
    // Other codes leave out untouched.
    if (code != GL_VIEWPORT)
        return;
    eGfxDevice* device = context().device;
    Viewport viewport = device ? device->getViewport() : Viewport{};
    out[0] = int(viewport.x);
    out[1] = int(viewport.y);
    out[2] = int(viewport.width);
    out[3] = int(viewport.height);
}

// ---- state ----

namespace {

// Texturing, lighting and the lights go to the record, where the effect choice reads the first
// two, while depth test and culling go to the device.
void enable(unsigned cap, bool on) {
    eRenderState& state = record();
    if (cap == GL_DEPTH_TEST) {
        setDeviceState(RS_ZENABLE, on ? 1 : 0);
    } else if (cap == GL_CULL_FACE) {
        // Turning culling off writes CULL_NONE to the device but leaves lastCullMode alone, so
        // turning it on again restores the same side.
        setDeviceState(RS_CULLMODE, on ? std::uint32_t(layer().lastCullMode) : CULL_NONE);
    } else if (cap == GL_TEXTURE_2D) {
        state.setTexturing(on);
    } else if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + eRenderState::MAX_LIGHTS) {
        state.enableLight(int(cap - GL_LIGHT0), on);
    } else if (cap == GL_LIGHTING) {
        state.setLighting(on);
    } else if (cap == 0xff000001 || cap == 0xff000002 || cap == 0xff000003 || cap == 0xff000005) {
        // Accepted and ignored.
    } else {
        // A cap not handled above is taken as the number of a device render state and set to 1 or
        // 0.
        setDeviceState(int(cap), on ? 1 : 0);
    }
}

} // namespace

void glEnable(unsigned cap) {
    enable(cap, true);
}

void glDisable(unsigned cap) {
    enable(cap, false);
}

// Takes a device cull mode. While culling is off the mode is just remembered, because writing it
// to the device would turn culling on.
void glCullFace(int mode) {
    layer().lastCullMode = mode;
    if (getDeviceState(RS_CULLMODE) != CULL_NONE)
        setDeviceState(RS_CULLMODE, std::uint32_t(mode));
}

// The factors, like the depth, stencil and fill arguments of the calls below, are device values
// passed on without translation.
void glBlendFunc(int source, int destination) {
    setDeviceState(RS_SRCBLEND, std::uint32_t(source));
    setDeviceState(RS_DESTBLEND, std::uint32_t(destination));
}

void glDepthFunc(int func) {
    setDeviceState(RS_ZFUNC, std::uint32_t(func));
}

void glDepthMask(bool flag) {
    layer().depthWrite = flag ? 1 : 0;
    setDeviceState(RS_ZWRITEENABLE, flag ? 1 : 0);
}

void glColorMask(bool r, bool g, bool b, bool a) {
    // One bit per channel: red 1, green 2, blue 4, alpha 8. Writing colour without alpha gives 7.
    setDeviceState(RS_COLORWRITEENABLE, (r ? 1u : 0u) | (g ? 2u : 0u) | (b ? 4u : 0u) | (a ? 8u : 0u));
}

void glShadeModel(int mode) {
    setDeviceState(RS_SHADEMODE, std::uint32_t(mode));
}

void glPolygonMode(unsigned, int mode) {
    setDeviceState(RS_FILLMODE, std::uint32_t(mode));
}

void glStencilOp(int fail, int depthFail, int pass) {
    setDeviceState(RS_STENCILFAIL, std::uint32_t(fail));
    setDeviceState(RS_STENCILZFAIL, std::uint32_t(depthFail));
    setDeviceState(RS_STENCILPASS, std::uint32_t(pass));
}

// Sets the separate counter-clockwise operations; glStencilOp does not change them.
void glStencilOpCounterClockwise(int fail, int depthFail, int pass) {
    setDeviceState(RS_CCWSTENCILFAIL, std::uint32_t(fail));
    setDeviceState(RS_CCWSTENCILZFAIL, std::uint32_t(depthFail));
    setDeviceState(RS_CCWSTENCILPASS, std::uint32_t(pass));
}

void glStencilFunc(int func, int ref, unsigned mask) {
    setDeviceState(RS_STENCILFUNC, std::uint32_t(func));
    setDeviceState(RS_STENCILREF, std::uint32_t(ref));
    setDeviceState(RS_STENCILMASK, mask);
}

void glColorMaterial(unsigned, unsigned mode) {
    int chosen;
    switch (mode) {
    case GL_DIFFUSE:
        chosen = RS_DIFFUSEMATERIALSOURCE;
        break;
    case GL_AMBIENT:
        chosen = RS_AMBIENTMATERIALSOURCE;
        break;
    case GL_SPECULAR:
        chosen = RS_SPECULARMATERIALSOURCE;
        break;
    case GL_EMISSION:
        chosen = RS_EMISSIVEMATERIALSOURCE;
        break;
    default:
        return;
    }
    // Remembered for restoreColorMaterial. An unknown mode has returned by now and leaves both
    // this and the device unchanged.
    layer().colorMaterial = mode;
    // Setting the other three sources to 0 means that one material colour at a time follows the
    // vertex colour.
    for (int state : {RS_DIFFUSEMATERIALSOURCE, RS_SPECULARMATERIALSOURCE, RS_AMBIENTMATERIALSOURCE,
                      RS_EMISSIVEMATERIALSOURCE})
        setDeviceState(state, state == chosen ? 1 : 0);
}

void glLineWidth(float) {}

void glPointSize(float) {}

// The mask is ignored and the context saves its state as a whole; a push needs its matching
// glPopAttrib.
void glPushAttrib(unsigned) {
    context().pushState();
}

void glPopAttrib() {
    context().popState();
}

void glClearColor(float r, float g, float b, float a) {
    float* c = layer().clearColor;
    // Scaled and rounded down, so 0.5 gives 127. There is no clamp here, so channels should lie
    // between 0 and 1.
    c[0] = std::floor(r * 255.0f);
    c[1] = std::floor(g * 255.0f);
    c[2] = std::floor(b * 255.0f);
    c[3] = std::floor(a * 255.0f);
}

void glClear(unsigned flags) {
    LayerState& s = layer();
    // The first clear of a frame also opens the scene. Later ones return here, so they neither
    // wipe what has been drawn nor begin the scene twice.
    if (s.sceneBegun)
        return;
    eGfxDevice* device = context().device;
    if (!device)
        return;
    std::uint32_t color = packCurrentColor(s.clearColor);
    // The frame's target has to be set up before the clear for the clear to land on it. Depth is
    // cleared to 1, the far end, and stencil to 0.
    context().frameTarget().beginFrameTarget();
    device->clear(flags, color, 1.0f, 0);
    device->beginScene();
    s.sceneBegun = 1;
}

// ---- lights and materials ----

void glMaterialfv(unsigned, unsigned name, const float* values) {
    // There is one material, so the face argument is ignored. Colours read four floats from
    // values, shininess reads one.
    gfx::Material& material = record().material;
    switch (name) {
    case GL_AMBIENT:
        material.ambient = colorOf(values);
        break;
    case GL_DIFFUSE:
        material.diffuse = colorOf(values);
        break;
    case GL_SPECULAR:
        material.specular = colorOf(values);
        break;
    case GL_EMISSION:
        material.emissive = colorOf(values);
        break;
    case GL_SHININESS:
        material.power = values[0];
        break;
    default:
        eErrorfAt(eErrorSite::here(SOURCE), "glMaterialfv: unknown parameter");
    }
    // Marks the material as changed; writing the record alone would not show that.
    record().dirty |= eRenderState::DIRTY_MATERIAL;
}

void glMaterialf(unsigned face, unsigned name, float value) {
    // Passing the address of a single float is enough here because shininess reads one value.
    // Other names are ignored, since they would read four.
    if (name == GL_SHININESS)
        glMaterialfv(face, name, &value);
}

void glGetMaterialfv(unsigned, unsigned name, float* out) {
    const gfx::Material& material = record().material;
    switch (name) {
    case GL_AMBIENT:
        storeColor(material.ambient, out);
        break;
    case GL_DIFFUSE:
        storeColor(material.diffuse, out);
        break;
    case GL_SPECULAR:
        storeColor(material.specular, out);
        break;
    case GL_EMISSION:
        storeColor(material.emissive, out);
        break;
    case GL_SHININESS:
        out[0] = material.power;
        break;
    default:
        eErrorfAt(eErrorSite::here(SOURCE), "glGetMaterialfv: unknown parameter");
    }
}

void glLightfv(unsigned light, unsigned name, const float* values) {
    // The record holds four lights; other numbers would write past it.
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + eRenderState::MAX_LIGHTS)
        return;
    int index = int(light - GL_LIGHT0);
    // The changed entries are numbered 0 diffuse, 1 specular, 2 ambient and 3 position, which is
    // not the order of the cases.
    eLightRecord& lightRecord = record().lights[index];
    gfx::Light& l = lightRecord.light;
    switch (name) {
    case GL_AMBIENT:
        l.ambient = colorOf(values);
        lightRecord.changed[2] = 1;
        break;
    case GL_DIFFUSE:
        l.diffuse = colorOf(values);
        lightRecord.changed[0] = 1;
        break;
    case GL_SPECULAR:
        l.specular = colorOf(values);
        lightRecord.changed[1] = 1;
        break;
    case GL_POSITION:
        // As in OpenGL, a fourth component of 0 means a direction and 1 a position; the tolerance
        // puts values such as 0.05 with the directions.
        if (std::fabs(values[3]) < 0.1f) {
            // A direction given in model space, as seen through the current matrices.
            ePoint3 v(values[0], values[1], values[2]);
            v = record().worldView.applyRotation(v);
            eMatrix4 inverseView;
            // worldView has taken the vector to view space, so the inverse view brings it back to
            // world space. Normalizing then removes any scale left by the matrices.
            matrixInverse(inverseView, context().viewMatrix());
            v = inverseView.applyRotation(v);
            v.normalize();
            // OpenGL gives the direction towards the light, while the record keeps the direction
            // in which the light travels, hence the minus signs.
            l.direction = gfx::Vector3{-v.x, -v.y, -v.z};
            l.type = 3;
        } else {
            l.position = gfx::Vector3{values[0], values[1], values[2]};
            l.type = 1;
            lightRecord.changed[3] = 1;
        }
        break;
    case GL_SPOT_DIRECTION:
        break;
    default:
        eErrorfAt(eErrorSite::here(SOURCE), "glLightfv: unknown parameter");
    }
    // Each light has its own bit, counted up from DIRTY_LIGHT0: light 2 raises DIRTY_LIGHT0
    // shifted by 2.
    record().dirty |= eRenderState::DIRTY_LIGHT0 << index;
}

void glLightf(unsigned, unsigned name, float) {
    // Attenuation is not applied. The flag is cleared on the first such call so that the message
    // prints once, until resetDrawLayer sets it again.
    if (name >= GL_CONSTANT_ATTENUATION && name <= GL_QUADRATIC_ATTENUATION && layer().attenuationWarning) {
        layer().attenuationWarning = 0;
        setConsoleColorRed();
        std::printf("WARNING: Lights with attenuation properties are not supported at the moment. Sorry.\n");
        setConsoleColorDefault();
    }
}

void glLightModelfv(unsigned name, const float* values) {
    if (name != GL_LIGHT_MODEL_AMBIENT)
        eErrorfAt(eErrorSite::here(SOURCE), "glLightModelfv: unknown parameter");
    // Keeps the low byte without clamping: 1.0 gives 255, but 2.0 gives 510 and wraps to 254.
    auto channel = [](float c) { return std::uint32_t(std::int32_t(c * 255.0f)) & 0xFF; };
    record().setGlobalAmbient(
        packArgb(channel(values[3]), channel(values[0]), channel(values[1]), channel(values[2])));
}

// ---- display lists ----

unsigned glGenLists(int) {
    // Display lists are not kept, and 0 is the value by which OpenGL reports that no list was
    // made.
    return 0;
}

void glNewList(unsigned, unsigned) {
    // Nothing is recorded. Geometry ended before glEndList is dropped, while state and matrix
    // calls in between still take effect at once.
    layer().drawingSuspended = 1;
}

void glEndList() {
    layer().drawingSuspended = 0;
}

void glCallList(unsigned) {}

void glDeleteLists(unsigned, int) {}

// ---- effects and the frame ----

void chooseEffect(eRenderState& state, int flags) {
    eRenderContext& rc = context();
    // A material effect takes precedence and uses its first technique; flags then plays no part.
    if (eEffect* effect = rc.materialEffect) {
        rc.setCurrentEffect(effect, false);
        effect->setTechnique(effect->getFx()->getTechnique(0));
        return;
    }
    // The emulator's technique is picked by what is switched off. Lit, untextured drawing without
    // alpha test adds NO_TEXTURE and NO_ALPHA_TEST to the caller's flags.
    if (!state.texturingOn)
        flags |= eFXFFPEmulator::NO_TEXTURE;
    if (!state.lightingOn)
        flags |= eFXFFPEmulator::NO_LIGHTING;
    if (!getDeviceState(RS_ALPHATESTENABLE))
        flags |= eFXFFPEmulator::NO_ALPHA_TEST;
    eFXFFPEmulator* ffp = rc.ffpEffect;
    rc.setCurrentEffect(ffp, false);
    ffp->selectTechnique(flags);
}

// The pointer is stored without taking ownership, so the context must outlive its use by the
// layer.
void setDrawLayerContext(eRenderContext* renderContext) {
    layer().context = renderContext;
}

eRenderContext* getDrawLayerContext() {
    return layer().context;
}

// Needs a context with a device. Lighting is off at the device, and blending is off with factors
// that would copy the source unchanged.
void setDefaultDrawStates() {
    eGfxDevice* device = context().device;
    device->setRenderState(RS_ZENABLE, 1);
    device->setRenderState(RS_ZWRITEENABLE, 1);
    device->setRenderState(RS_ZFUNC, CMP_LESSEQUAL);
    device->setRenderState(RS_CULLMODE, CULL_CW);
    device->setRenderState(RS_LIGHTING, 0);
    device->setRenderState(RS_ALPHABLENDENABLE, 0);
    device->setRenderState(RS_SRCBLEND, BLEND_ONE);
    device->setRenderState(RS_DESTBLEND, BLEND_ZERO);
    for (int stage = 0; stage < 5; ++stage) {
        device->setSamplerState(stage, SAMP_MINFILTER, FILTER_LINEAR);
        device->setSamplerState(stage, SAMP_MAGFILTER, FILTER_LINEAR);
        device->setSamplerState(stage, SAMP_MIPFILTER, FILTER_LINEAR);
    }
    // The device was written directly above, so the layer's remembered values are brought into
    // line by hand. Otherwise enabling culling could restore an older side.
    layer().lastCullMode = CULL_CW;
    layer().depthWrite = 1;
}

bool isSceneBegun() {
    return layer().sceneBegun != 0;
}

void setSceneBegun(bool begun) {
    layer().sceneBegun = begun ? 1 : 0;
}

// Points into the live state: the channels are on the 0 to 255 scale and change with the next
// glColor call.
const float* getCurrentColor() {
    return layer().color;
}

bool getDepthWriteSetting() {
    return layer().depthWrite != 0;
}

int getImmediateVertices(const float** positions) {
    *positions = layer().positions.get();
    // The count covers the latest batch and stays valid after glEnd. The positions are null until
    // the arrays are first allocated, and the next batch overwrites them.
    return layer().vertexCount;
}

// Returns the layer's own fields to their starting values without touching the device. The context
// and the allocated vertex arrays are kept, so drawing can go on without setting them up again.
void resetDrawLayer() {
    LayerState& s = layer();
    s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1.0f;
    s.normal[0] = 1.0f;
    s.normal[1] = s.normal[2] = 0.0f;
    s.texCoord[0] = s.texCoord[1] = 0.0f;
    s.primitive = PT_TRIANGLELIST;
    s.vertexCount = 0;
    s.drawingSuspended = 0;
    s.matrixMode = GL_MODELVIEW;
    s.lastCullMode = CULL_CW;
    for (float& c : s.clearColor)
        c = 0.0f;
    s.sceneBegun = 0;
    s.vertices = ClientArray{};
    s.colorArray = ClientArray{};
    s.texCoordArray = ClientArray{};
    s.normalArray = ClientArray{};
    s.attenuationWarning = 1;
    s.depthWrite = 1;
    s.colorMaterial = 0;
    s.matrixStack = eMatrixStack();
}

// Writes the remembered colour source to the device again, for use after its states have been
// changed elsewhere. With no mode chosen yet it does nothing.
void restoreColorMaterial() {
    if (unsigned mode = layer().colorMaterial)
        glColorMaterial(GL_FRONT_AND_BACK, mode);
}
