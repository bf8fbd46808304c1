// For the drawing benchmarks: the renderer started headless on a back buffer of a given size (its
// effect files from "media/" beside the program), and the pieces their straight-OpenGL sides
// share: the device's attribute layout of geometry-set vertices, and the bindings the device
// expects to find again. Include after anything that must see the draw layer's names rather
// than OpenGL's (epoxy's macros take them over). Main thread only.
#pragma once

#include "engine/app/main_loop.h"
#include "engine/render/device/gfx_types.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/scene/core/observer.h"
#include "engine/window/window.h"
#include "io/file_system.h"
#include "lang/exception.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <filesystem>
#include <utility>

namespace bench {

// Post-processing off unless asked; the device made, the draw context and the window's size left
// to the caller.
inline void startHeadlessRenderer(int width, int height, bool postProcessing = false) {
    installErrorfThrower();
    std::filesystem::path media = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "media/";
    setLocalCommonPath(media.c_str());
    eFS::beginLoadingPhase();
    displayRecord() = eDisplayRecord{};
    displayRecord().backBufferWidth = width;
    displayRecord().backBufferHeight = height;
    displayRecord().backBufferFormat = 21;
    setBloomEnabled(postProcessing);
    DXRDR->init();
    DXRDR->fillPresentParameters();
    DXRDR->createDevice();
}

// The drawing benchmarks' common start: the renderer headless, the window's size without letterbox,
// the draw link installed, and an eye at eye looking along +y with a 60-degree field.
struct DrawBenchView {
    eRef<eDrawContext> context;
    eRef<eObserver> observer;
};

inline DrawBenchView startDrawBench(int width, int height, float nearPlane, float farPlane,
                                    const ePoint3& eye) {
    startHeadlessRenderer(width, height);
    DrawBenchView view;
    view.context = new eDrawContext();
    setLetterboxEnabled(false);
    reshapeCallback(width, height);
    installDXRenderer();
    view.observer = new eObserver(eString("eye"));
    view.observer->setFov(60.0f);
    view.observer->setNearFar(nearPlane, farPlane);
    view.observer->setPosition(eye);
    view.observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
    return view;
}

// The device's vertex attribute locations for the 80-byte geometry-set layout, on the bound
// vertex array and array buffer.
inline void enableGeoSetAttributes() {
    struct Attribute {
        GLuint location;
        GLint size;
        GLenum type;
        GLboolean normalised;
        std::uintptr_t offset;
    };
    const Attribute attributes[] = {
        {gfx::ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0},
        {gfx::ATTRIB_NORMAL, 3, GL_FLOAT, GL_FALSE, 12},
        {gfx::ATTRIB_COLOR, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24},
        {gfx::ATTRIB_TEXCOORD0, 2, GL_FLOAT, GL_FALSE, 28},
        {gfx::ATTRIB_TEXCOORD0 + 1, 2, GL_FLOAT, GL_FALSE, 36},
        {gfx::ATTRIB_TEXCOORD2, 2, GL_FLOAT, GL_FALSE, 44},
        {gfx::ATTRIB_TANGENT, 3, GL_FLOAT, GL_FALSE, 52},
        {gfx::ATTRIB_BINORMAL, 3, GL_FLOAT, GL_FALSE, 64},
        {gfx::ATTRIB_BLENDINDICES, 4, GL_UNSIGNED_BYTE, GL_FALSE, 76},
    };
    for (const Attribute& a : attributes) {
        epoxy_glEnableVertexAttribArray(a.location);
        epoxy_glVertexAttribPointer(a.location, a.size, a.type, a.normalised, sizeof(GeoSetVertex),
                                    reinterpret_cast<const void*>(a.offset));
    }
}

// A straight-OpenGL side's program of a vertex and a fragment shader (GLSL 3.30).
inline GLuint linkProgram(const char* vertexSource, const char* fragmentSource) {
    GLuint program = epoxy_glCreateProgram();
    for (auto [stage, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertexSource},
                                 std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragmentSource}}) {
        GLuint shader = epoxy_glCreateShader(stage);
        epoxy_glShaderSource(shader, 1, &source, nullptr);
        epoxy_glCompileShader(shader);
        epoxy_glAttachShader(program, shader);
        epoxy_glDeleteShader(shader);
    }
    epoxy_glLinkProgram(program);
    return program;
}

// What the device had bound, put back when the scope ends, so that it finds its own state after
// a straight-OpenGL side.
class SavedGLBindings {
public:
    SavedGLBindings() {
        epoxy_glGetIntegerv(GL_CURRENT_PROGRAM, &_program);
        epoxy_glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &_vertexArray);
        epoxy_glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &_arrayBuffer);
        epoxy_glGetIntegerv(GL_ACTIVE_TEXTURE, &_activeTexture);
        epoxy_glActiveTexture(GL_TEXTURE0);
        epoxy_glGetIntegerv(GL_TEXTURE_BINDING_2D, &_texture);
    }
    ~SavedGLBindings() {
        epoxy_glBindTexture(GL_TEXTURE_2D, GLuint(_texture));
        epoxy_glActiveTexture(GLenum(_activeTexture));
        epoxy_glUseProgram(GLuint(_program));
        epoxy_glBindVertexArray(GLuint(_vertexArray));
        epoxy_glBindBuffer(GL_ARRAY_BUFFER, GLuint(_arrayBuffer));
    }
    SavedGLBindings(const SavedGLBindings&) = delete;
    SavedGLBindings& operator=(const SavedGLBindings&) = delete;

private:
    GLint _program = 0;
    GLint _vertexArray = 0;
    GLint _arrayBuffer = 0;
    GLint _activeTexture = 0;
    GLint _texture = 0;
};

} // namespace bench
