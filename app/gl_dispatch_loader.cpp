// The program's link to the OpenGL dispatch library: libepoxy is opened on the first OpenGL or EGL
// call, not by the loader at every start. A run that draws nothing (the script tools) then never
// maps the library nor binds its thousands of symbols. Each entry point the renderer uses starts
// out at a stub that opens the library, takes the library's own starting value of the pointer (its
// resolving stub, which later rewrites this pointer, exported for that) and makes the call. A
// renderer call to an entry point missing here fails to link: add it to the list below.
#include "platform/fatal_error.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <dlfcn.h>
#include <mutex>

namespace {

// Declared ahead because the stub template below calls it, while its body has to follow the
// pointers it assigns. Both unnamed namespace blocks are the same namespace within this
// translation unit, so the later definition is this function.
void openDispatchLibrary();

// The primary template has no body, so an entry whose type is not a plain function pointer fails
// to compile instead of getting a wrong stub. SLOT, the address of the pointer variable, is part
// of the type: glEnable and glDisable share one signature and still get separate stubs, each
// knowing which pointer to call through.
template <auto* SLOT, class Entry>
struct FirstCall;

// Takes the signature apart so that the stub has exactly the pointer's type and is assigned
// without a cast. For glUniform4f, Result is void and Arguments is GLint followed by four GLfloat.
template <auto* SLOT, class Result, class... Arguments>
struct FirstCall<SLOT, Result (*)(Arguments...)> {
    // Serves the calls made while the slot still holds it. A caller that copied the pointer before
    // the library was opened may still arrive here later; that works too, since the call is
    // forwarded through the slot and not through the copy.
    static Result call(Arguments... arguments) {
        // Has to come before the slot is read: until the library is open the slot holds this very
        // function, and calling through it would recurse without end.
        openDispatchLibrary();
        // Reads the slot afresh, so this first call already goes to the library's value. The form
        // also fits entries without a result, because a void function may return a void
        // expression.
        return (*SLOT)(arguments...);
    }
};

} // namespace

// The one list behind both the definitions and the assignments, so that no pointer can be defined
// and then left on its stub. The order of the names has no effect. A name must be one the epoxy
// headers declare, since its type is taken from there, and every line but the last needs its
// trailing backslash.
#define QUILL_GL_ENTRIES(X)                                                                                  \
    X(eglBindAPI)                                                                                            \
    X(eglCreateContext)                                                                                      \
    X(eglDestroyContext)                                                                                     \
    X(eglGetPlatformDisplayEXT)                                                                              \
    X(eglInitialize)                                                                                         \
    X(eglMakeCurrent)                                                                                        \
    X(glActiveTexture)                                                                                       \
    X(glAttachShader)                                                                                        \
    X(glBindBuffer)                                                                                          \
    X(glBindFramebuffer)                                                                                     \
    X(glBindRenderbuffer)                                                                                    \
    X(glBindSampler)                                                                                         \
    X(glBindTexture)                                                                                         \
    X(glBindVertexArray)                                                                                     \
    X(glBlendFunc)                                                                                           \
    X(glBlitFramebuffer)                                                                                     \
    X(glBufferData)                                                                                          \
    X(glBufferSubData)                                                                                       \
    X(glClear)                                                                                               \
    X(glClearBufferfv)                                                                                       \
    X(glClearColor)                                                                                          \
    X(glClearDepth)                                                                                          \
    X(glClearStencil)                                                                                        \
    X(glClientWaitSync)                                                                                      \
    X(glClipControl)                                                                                         \
    X(glColorMask)                                                                                           \
    X(glCompileShader)                                                                                       \
    X(glCreateProgram)                                                                                       \
    X(glCreateShader)                                                                                        \
    X(glCullFace)                                                                                            \
    X(glDeleteBuffers)                                                                                       \
    X(glDeleteFramebuffers)                                                                                  \
    X(glDeleteProgram)                                                                                       \
    X(glDeleteRenderbuffers)                                                                                 \
    X(glDeleteSamplers)                                                                                      \
    X(glDeleteShader)                                                                                        \
    X(glDeleteSync)                                                                                          \
    X(glDeleteTextures)                                                                                      \
    X(glDeleteVertexArrays)                                                                                  \
    X(glDepthFunc)                                                                                           \
    X(glDepthMask)                                                                                           \
    X(glDepthRange)                                                                                          \
    X(glDisable)                                                                                             \
    X(glDisableVertexAttribArray)                                                                            \
    X(glDrawArrays)                                                                                          \
    X(glDrawElements)                                                                                        \
    X(glDrawElementsBaseVertex)                                                                              \
    X(glEnable)                                                                                              \
    X(glEnableVertexAttribArray)                                                                             \
    X(glFenceSync)                                                                                           \
    X(glFlush)                                                                                               \
    X(glFramebufferRenderbuffer)                                                                             \
    X(glFramebufferTexture2D)                                                                                \
    X(glFrontFace)                                                                                           \
    X(glGenBuffers)                                                                                          \
    X(glGenFramebuffers)                                                                                     \
    X(glGenRenderbuffers)                                                                                    \
    X(glGenSamplers)                                                                                         \
    X(glGenTextures)                                                                                         \
    X(glGenVertexArrays)                                                                                     \
    X(glGenerateMipmap)                                                                                      \
    X(glGetError)                                                                                            \
    X(glGetProgramInfoLog)                                                                                   \
    X(glGetProgramiv)                                                                                        \
    X(glGetShaderInfoLog)                                                                                    \
    X(glGetShaderiv)                                                                                         \
    X(glGetUniformLocation)                                                                                  \
    X(glLinkProgram)                                                                                         \
    X(glPixelStorei)                                                                                         \
    X(glPolygonMode)                                                                                         \
    X(glReadPixels)                                                                                          \
    X(glRenderbufferStorage)                                                                                 \
    X(glRenderbufferStorageMultisample)                                                                      \
    X(glSamplerParameteri)                                                                                   \
    X(glScissor)                                                                                             \
    X(glShaderSource)                                                                                        \
    X(glStencilFunc)                                                                                         \
    X(glStencilFuncSeparate)                                                                                 \
    X(glStencilMask)                                                                                         \
    X(glStencilOp)                                                                                           \
    X(glStencilOpSeparate)                                                                                   \
    X(glTexImage2D)                                                                                          \
    X(glTexParameteri)                                                                                       \
    X(glTexSubImage2D)                                                                                       \
    X(glUniform1f)                                                                                           \
    X(glUniform1fv)                                                                                          \
    X(glUniform1i)                                                                                           \
    X(glUniform1iv)                                                                                          \
    X(glUniform2f)                                                                                           \
    X(glUniform2fv)                                                                                          \
    X(glUniform3fv)                                                                                          \
    X(glUniform4f)                                                                                           \
    X(glUniform4fv)                                                                                          \
    X(glUniform4i)                                                                                           \
    X(glUniformMatrix4fv)                                                                                    \
    X(glUseProgram)                                                                                          \
    X(glVertexAttrib4f)                                                                                      \
    X(glVertexAttribPointer)                                                                                 \
    X(glViewport)

extern "C" {
// For glClear this defines epoxy_glClear with the type the header declares and the address of its
// own stub as the value. That address is a constant, so the pointer is set before any constructor
// of a static object runs. Use the parameter only next to ## or #, which take it unexpanded: the
// epoxy headers make glClear itself a macro for epoxy_glClear, and a bare use would come out with
// the prefix already on it.
#define QUILL_DEFINE_ENTRY(name)                                                                             \
    decltype(epoxy_##name) epoxy_##name = FirstCall<&epoxy_##name, decltype(epoxy_##name)>::call;
// The definitions need the C linkage of the header's declarations. The stub template stays outside
// this block because a template cannot have C linkage.
QUILL_GL_ENTRIES(QUILL_DEFINE_ENTRY)
#undef QUILL_DEFINE_ENTRY
}

namespace {

// The version and extension queries are real functions in the library, not pointer variables like
// the entries above, so their addresses are kept here. Null until openDispatchLibrary has run;
// call them only after it.
int (*theGLVersion)() = nullptr;
// Filled together with theGLVersion and under the same rule.
bool (*theHasGLExtension)(const char*) = nullptr;

// Gives the address of a symbol in the library and leaves the cast to the caller. For an entry
// point that is the address of the library's pointer variable, for the two queries the address of
// the function itself.
void* symbolOf(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    // The wanted variables and functions have non-null addresses, so null means the name is
    // absent. It is reported here by name, ahead of the callers, which dereference or store the
    // result without a test of their own.
    if (!symbol)
        eErrorf("the OpenGL dispatch library libepoxy.so.0 has no %s.", name);
    return symbol;
}

// When it returns normally, every listed pointer and both query functions are set. The stubs and
// the two queries call it without asking whether the library is open; after the first success a
// call costs only the check of the flag.
void openDispatchLibrary() {
    static std::once_flag opened;
    // Threads that arrive during the first opening wait here until all pointers are taken. If the
    // body leaves by an exception the flag stays unset and the next call tries again. The body
    // must not make an OpenGL call through these pointers: one still on its stub would enter
    // call_once again with the same flag and never return.
    std::call_once(opened, [] {
        // RTLD_NOW binds the library's own references at once, so a missing dependency shows up
        // here and not in the middle of a frame. RTLD_LOCAL keeps its symbols from serving
        // libraries loaded later. The handle is not closed, because the pointers lead into the
        // library for the rest of the run.
        void* library = dlopen("libepoxy.so.0", RTLD_NOW | RTLD_LOCAL);
        // dlerror describes the latest failure and is cleared by reading it, so it is read before
        // any other call of the dl family.
        if (!library)
            eErrorf("cannot open the OpenGL dispatch library libepoxy.so.0: %s", dlerror());
            // dlsym on the library's handle finds the library's own pointers, not this program's.
#define QUILL_TAKE_ENTRY(name)                                                                               \
    epoxy_##name = *static_cast<decltype(epoxy_##name)*>(symbolOf(library, "epoxy_" #name));
        // There is one more indirection here than for a function: for glClear, symbolOf gives the
        // address of the library's variable epoxy_glClear, and the value stored there is copied
        // into this program's variable of the same name. Copying the address itself would make the
        // next call jump into data.
        QUILL_GL_ENTRIES(QUILL_TAKE_ENTRY)
#undef QUILL_TAKE_ENTRY
        theGLVersion = reinterpret_cast<int (*)()>(symbolOf(library, "epoxy_gl_version"));
        // A function symbol's address is already the value wanted, so unlike the entries it is
        // cast and not dereferenced.
        theHasGLExtension =
            reinterpret_cast<bool (*)(const char*)>(symbolOf(library, "epoxy_has_gl_extension"));
    });
}

} // namespace

// Defined under the library's own name, so the renderer's calls link without linking libepoxy. The
// result is the library's number, ten times the major version plus the minor: 33 for OpenGL 3.3.
extern "C" int epoxy_gl_version() {
    // This may be the first OpenGL call of the run, and theGLVersion is null until the library is
    // open.
    openDispatchLibrary();
    return theGLVersion();
}

// Stands in for the library's function in the same way; the name goes through unchanged and the
// answer is the library's.
extern "C" bool epoxy_has_gl_extension(const char* extension) {
    // Needed on this path as well, since nothing obliges a caller to ask for the version first.
    openDispatchLibrary();
    return theHasGLExtension(extension);
}
