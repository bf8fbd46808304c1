// eGfxDevice: the engine's graphics device on OpenGL 3.3 core. It offers the device model the
// renderer is written against: render and sampler states shadowed on the CPU, textures,
// surfaces, vertex and index buffers and declarations, drawing from buffers and from user
// memory, state blocks that copy the shadow state, event queries on fences, a back buffer
// with an automatic depth-stencil surface, and device loss (lost, then not reset) that a
// window mode change or a test hook brings about. Matrices stay row-vector; depth runs 0..1;
// every render target holds its top row first, so pictures are flipped only when presented to
// a window. Resources are reference counted; the device must outlive them. Main thread only.
#pragma once

#include "engine/render/device/gfx_types.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

class eGfxDevice;
class eGfxTexture;
class eGfxContext;

// A linked shader program as the device runs it: the effects build it through the device; the
// device feeds it the render states that shaders carry out themselves (alpha test,
// render-state fog and where the lit material colours come from).
struct eGfxProgram {
    std::uint32_t name = 0;
    int alphaFuncLocation = -1;
    int alphaRefLocation = -1;
    int fogEnableLocation = -1;
    int fogColorLocation = -1;
    int materialSourceLocation = -1;
    std::uint64_t renderStateVersion = 0;
};

enum class eShaderStage { VERTEX, FRAGMENT };

// A sampler uniform of a program and the texture unit it reads.
struct eSamplerUnit {
    const char* name;
    int unit;
};

// Reference counted like the device objects it stands for: created with one reference,
// deleted by the last release. Resources of the default pool, state blocks and queries count
// as device-dependent: a reset fails while any of them exists.
class eGfxResource {
public:
    eGfxResource(const eGfxResource&) = delete;
    eGfxResource& operator=(const eGfxResource&) = delete;

    virtual void addRef() { ++_refCount; }
    virtual int release();
    int getRefCount() const noexcept { return _refCount; }
    int getPool() const noexcept { return _pool; }
    eGfxDevice* getDevice() const noexcept { return _device; }

protected:
    friend class eGfxDevice;
    eGfxResource(eGfxDevice* device, int pool, bool deviceDependent);
    virtual ~eGfxResource();

    eGfxDevice* _device;
    int _pool;
    bool _deviceDependent;
    int _refCount = 1;
};

// Releases a device object and forgets it.
template <class T>
void releaseAndNull(T*& object) {
    if (object)
        object->release();
    object = nullptr;
}

// A colour or depth-stencil image: a level of a texture, a render-target or depth
// renderbuffer, or the back buffer. A texture's surface passes its references to the texture.
class eGfxSurface final : public eGfxResource {
public:
    void addRef() override;
    int release() override;

    int getWidth() const noexcept { return _width; }
    int getHeight() const noexcept { return _height; }
    int getFormat() const noexcept { return _format; }
    int getMultiSampleType() const noexcept { return _samples; }
    eGfxTexture* getContainer() const noexcept { return _container; }
    bool isDepth() const noexcept { return _format == gfx::FMT_D24S8; }
    int getLevel() const noexcept { return _level; }
    std::uint32_t getRenderbuffer() const noexcept { return _renderbuffer; }
    // The whole surface holds one colour (A8R8G8B8 in plainColor) since a clear or fill of all of
    // it; any draw, copy or upload into it since ends that.
    bool isPlain() const noexcept { return _plain; }
    std::uint32_t plainColor() const noexcept { return _plainColor; }

private:
    friend class eGfxDevice;
    friend class eGfxTexture;
    eGfxSurface(eGfxDevice* device, int pool, bool deviceDependent)
        : eGfxResource(device, pool, deviceDependent) {}
    ~eGfxSurface() override;

    int _width = 0;
    int _height = 0;
    int _format = 0;
    int _samples = 0;
    std::uint32_t _renderbuffer = 0;
    eGfxTexture* _container = nullptr;
    int _level = 0;
    bool _plain = false;
    std::uint32_t _plainColor = 0;
};

struct LockedRect {
    int pitch;
    std::uint8_t* bits;
};

class eGfxTexture final : public eGfxResource {
public:
    int getWidth() const noexcept { return _width; }
    int getHeight() const noexcept { return _height; }
    int getLevelCount() const noexcept { return int(_levels.size()); }
    int getFormat() const noexcept { return _format; }
    std::uint32_t getUsage() const noexcept { return _usage; }
    int getLevelWidth(int level) const;
    int getLevelHeight(int level) const;

    // The surface of a level, with a reference the caller releases.
    eGfxSurface* getSurfaceLevel(int level);
    // Pixels of a level: 4 bytes a pixel (blue, green, red, alpha) for the 32-bit formats,
    // DXT1 blocks for DXT1. Unlocking uploads what was not locked read-only.
    gfx::Result lockRect(int level, LockedRect& out, std::uint32_t flags);
    gfx::Result unlockRect(int level);
    // Rebuilds the levels below 0 from level 0 with a box filter. The rebuild waits until a level
    // below 0 can be seen: a draw that samples with a mip filter, or the texture's levels handed
    // out, locked or written; a texture only ever drawn without mip levels (a logo) costs none.
    void generateMipLevels();
    // Writes a level's pixels directly (the same layout as lockRect).
    void uploadLevel(int level, const std::uint8_t* pixels);
    // Writes rows [top, top + count) of a level of a 32-bit format in place, the pixels laid out
    // as those rows of lockRect's; a pending rebuild of the lower levels then uses them.
    void uploadRows(int level, int top, int count, const std::uint8_t* pixels);
    // The same from texels in red, green, blue, alpha order, rows rowLength texels apart (a
    // bitmap's own pixels), which the driver takes as they are.
    void uploadRedFirstRows(int level, int top, int count, int rowLength, const std::uint8_t* pixels);

    std::uint32_t getGLName() const noexcept { return _texture; }

private:
    friend class eGfxDevice;
    struct Level {
        eGfxSurface* surface = nullptr;
        std::vector<std::uint8_t> shadow;
        bool locked = false;
        bool lockedReadOnly = false;
    };
    eGfxTexture(eGfxDevice* device, int pool) : eGfxResource(device, pool, pool == gfx::POOL_DEFAULT) {}
    ~eGfxTexture() override;
    int levelBytes(int level) const;
    // The rebuild generateMipLevels asked for, if it is still to be done.
    void resolveMipLevels();

    int _width = 0;
    int _height = 0;
    int _format = 0;
    std::uint32_t _usage = 0;
    std::uint32_t _texture = 0;
    std::vector<Level> _levels;
    bool _mipLevelsPending = false;
};

// A GL buffer with a copy of its bytes in memory: a lock hands out the copy, an unlock sends what
// was written back to GL.
class eGfxBuffer : public eGfxResource {
public:
    gfx::Result lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags);
    std::uint32_t getSize() const noexcept { return std::uint32_t(_shadow.size()); }

protected:
    using eGfxResource::eGfxResource;
    // Ends a lock; true when written bytes must go to GL (_lockOffset, _lockSize).
    bool endLock(gfx::Result& result);

    std::uint32_t _buffer = 0;
    std::vector<std::uint8_t> _shadow;
    std::uint32_t _lockOffset = 0;
    std::uint32_t _lockSize = 0;
    bool _locked = false;
    bool _lockedReadOnly = false;
};

class eGfxVertexBuffer final : public eGfxBuffer {
public:
    gfx::Result unlock();

private:
    friend class eGfxDevice;
    eGfxVertexBuffer(eGfxDevice* device, int pool) : eGfxBuffer(device, pool, pool == gfx::POOL_DEFAULT) {}
    ~eGfxVertexBuffer() override;
};

class eGfxIndexBuffer final : public eGfxBuffer {
public:
    gfx::Result unlock();

private:
    friend class eGfxDevice;
    eGfxIndexBuffer(eGfxDevice* device, int pool) : eGfxBuffer(device, pool, pool == gfx::POOL_DEFAULT) {}
    ~eGfxIndexBuffer() override;
};

class eGfxVertexDecl final : public eGfxResource {
public:
    const std::vector<gfx::VertexElement>& getElements() const noexcept { return _elements; }

private:
    friend class eGfxDevice;
    eGfxVertexDecl(eGfxDevice* device) : eGfxResource(device, gfx::POOL_MANAGED, false) {}
    ~eGfxVertexDecl() override = default;

    std::vector<gfx::VertexElement> _elements;
};

// The device state a state block copies.
struct eGfxDeviceState {
    std::uint32_t renderStates[gfx::RS_COUNT];
    std::uint32_t samplerStates[gfx::MAX_STAGES][gfx::SAMP_COUNT];
    eGfxTexture* textures[gfx::MAX_STAGES];
    eGfxVertexDecl* vertexDecl;
    eGfxVertexBuffer* streamBuffer;
    std::uint32_t streamOffset;
    std::uint32_t streamStride;
    eGfxIndexBuffer* indices;
    gfx::Viewport viewport;
};

class eGfxStateBlock final : public eGfxResource {
public:
    gfx::Result capture();
    gfx::Result apply();

private:
    friend class eGfxDevice;
    eGfxStateBlock(eGfxDevice* device) : eGfxResource(device, gfx::POOL_DEFAULT, true) {}
    ~eGfxStateBlock() override;
    void holdReferences();
    void dropReferences();

    eGfxDeviceState _state{};
};

class eGfxQuery final : public eGfxResource {
public:
    gfx::Result issue(std::uint32_t flags);
    // OK when the work before the issue is done, S_NOT_DONE while it is not.
    gfx::Result getData(std::uint32_t flags);
    // Flushes and sleeps until the work before the issue is done (OK) or the time runs out
    // (S_NOT_DONE); OK at once when nothing was issued.
    gfx::Result waitFor(std::uint64_t nanoseconds);

private:
    friend class eGfxDevice;
    eGfxQuery(eGfxDevice* device) : eGfxResource(device, gfx::POOL_DEFAULT, true) {}
    ~eGfxQuery() override;

    void* _fence = nullptr;
};

// The device. createDevice makes the OpenGL context (on the presentation window when it was
// made for OpenGL, else off screen) and the back buffer.
class eGfxDevice {
public:
    // Null with *result set when no context can be made.
    static eGfxDevice* create(const gfx::PresentParameters& params, gfx::Result* result);
    ~eGfxDevice();
    eGfxDevice(const eGfxDevice&) = delete;
    eGfxDevice& operator=(const eGfxDevice&) = delete;

    // What the adapter offers and shows, for device creation and the present parameters.
    static gfx::Caps getAdapterCaps();
    static gfx::DisplayMode getAdapterDisplayMode();
    // OK when the adapter can render with that many samples (the quality-level count then in
    // *qualityLevels), ERR_NOT_AVAILABLE otherwise.
    static gfx::Result checkMultiSampleType(int format, bool windowed, int type,
                                            std::uint32_t* qualityLevels);

    // Loss: OK while usable; after a loss ERR_DEVICE_LOST once, then ERR_DEVICE_NOT_RESET
    // until a reset succeeds.
    gfx::Result testCooperativeLevel();
    // Fails with ERR_INVALID_CALL while device-dependent resources or outside references to
    // the back buffer exist; the device then stays lost.
    gfx::Result reset(const gfx::PresentParameters& params);
    // Loses the device as a mode change would (also the test hook). Presenting into a window
    // whose size or full-screen mode changed since the last reset does the same.
    void simulateLoss();
    bool isLost() const noexcept { return _lossState != 0; }
    int getDeviceDependentCount() const noexcept { return _deviceDependentCount; }
    const gfx::PresentParameters& getPresentParameters() const noexcept { return _params; }
    gfx::DisplayMode getDisplayMode() const;

    // Resources.
    gfx::Result createTexture(int width, int height, int levels, std::uint32_t usage, int format, int pool,
                              eGfxTexture** out);
    gfx::Result createRenderTarget(int width, int height, int format, int multiSample, std::uint32_t quality,
                                   bool lockable, eGfxSurface** out);
    gfx::Result createDepthStencilSurface(int width, int height, int format, int multiSample,
                                          std::uint32_t quality, bool discard, eGfxSurface** out);
    gfx::Result createVertexBuffer(std::uint32_t size, std::uint32_t usage, std::uint32_t fvf, int pool,
                                   eGfxVertexBuffer** out);
    gfx::Result createIndexBuffer(std::uint32_t size, std::uint32_t usage, int format, int pool,
                                  eGfxIndexBuffer** out);
    gfx::Result createVertexDeclaration(const gfx::VertexElement* elements, eGfxVertexDecl** out);
    gfx::Result createStateBlock(int type, eGfxStateBlock** out);
    gfx::Result createQuery(int type, eGfxQuery** out);

    // Targets; the getters add a reference.
    gfx::Result getBackBuffer(eGfxSurface** out);
    gfx::Result getRenderTarget(int index, eGfxSurface** out);
    gfx::Result setRenderTarget(int index, eGfxSurface* surface);
    gfx::Result getDepthStencilSurface(eGfxSurface** out);
    gfx::Result setDepthStencilSurface(eGfxSurface* surface);
    gfx::Result stretchRect(eGfxSurface* source, eGfxSurface* dest, int filter);
    gfx::Result colorFill(eGfxSurface* surface, std::uint32_t argb);
    // A surface's pixels as red, green, blue, alpha bytes, top row first.
    bool readSurface(eGfxSurface* surface, std::vector<std::uint8_t>& rgba);
    // The same into memory of at least width x height x 4 bytes that the caller keeps.
    bool readSurface(eGfxSurface* surface, std::uint8_t* rgba);

    // Frame.
    gfx::Result clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil);
    gfx::Result beginScene();
    gfx::Result endScene();
    gfx::Result present();
    bool isInScene() const noexcept { return _inScene; }

    // State.
    void setViewport(const gfx::Viewport& viewport);
    gfx::Viewport getViewport() const { return _state.viewport; }
    void setRenderState(int state, std::uint32_t value);
    std::uint32_t getRenderState(int state) const;
    void setSamplerState(int stage, int type, std::uint32_t value);
    std::uint32_t getSamplerState(int stage, int type) const;
    void setTexture(int stage, eGfxTexture* texture);
    eGfxTexture* getTexture(int stage) const;
    void setVertexDeclaration(eGfxVertexDecl* decl);
    eGfxVertexDecl* getVertexDeclaration() const noexcept { return _state.vertexDecl; }
    void setStreamSource(int stream, eGfxVertexBuffer* buffer, std::uint32_t offset, std::uint32_t stride);
    void setIndices(eGfxIndexBuffer* buffer);
    // The program the next draws run (set by the effects).
    void setProgram(eGfxProgram* program);
    eGfxProgram* getProgram() const noexcept { return _program; }

    // Effect programs. compileShader answers the shader, or 0 with the compiler's log;
    // linkProgram links two shaders (deleting both) into the program and finds the uniforms of
    // the render states shaders carry out, false with the linker's log; deleteProgram stops
    // running it first. The program the device runs is kept across these calls.
    std::uint32_t compileShader(eShaderStage stage, const std::string& source, std::string* log);
    void deleteShader(std::uint32_t shader);
    bool linkProgram(eGfxProgram& program, std::uint32_t vertexShader, std::uint32_t fragmentShader,
                     std::string* log);
    void deleteProgram(eGfxProgram& program);
    // A uniform's location, -1 when the program has none of that name.
    int getUniformLocation(const eGfxProgram& program, const char* name) const;
    // Points the program's sampler uniforms (those it has) at their texture units.
    void setSamplerUnits(const eGfxProgram& program, std::span<const eSamplerUnit> samplers);
    // Uniform values of the program the device runs now.
    void setUniformInts(int location, const std::int32_t* values, int count);
    void setUniformFloats(int location, int columns, const float* values, int count);
    // count row-vector matrices of 16 floats each.
    void setUniformMatrices(int location, const float* rows, int count);

    // Drawing.
    gfx::Result drawPrimitive(int type, int startVertex, int primCount);
    gfx::Result drawIndexedPrimitive(int type, int baseVertex, int minIndex, int numVertices, int startIndex,
                                     int primCount);
    gfx::Result drawPrimitiveUP(int type, int primCount, const void* vertices, int stride);
    gfx::Result drawIndexedPrimitiveUP(int type, int minIndex, int numVertices, int primCount,
                                       const void* indices, int indexFormat, const void* vertices,
                                       int stride);

    // Where the depth buffer's content lies, for drawing that only matters behind it. A caller
    // vouches for the draws that follow with a box (six floats: minimum x, y, z, then maximum, in
    // a space of its choosing) until it passes null. Clearing the depth buffer starts an empty box;
    // each draw that writes depth into it widens the box by the box vouched for, and one drawn
    // without a box makes the content unknown until the next clear.
    void setDrawBounds(const float* box);
    // The box around the current depth buffer's content; false when it is unknown (a draw without
    // a box, another depth buffer cleared since, a lost device).
    bool depthContentBounds(float* box) const;

    // Counters for tests and benchmarks.
    struct Counters {
        std::int64_t draws = 0;
        std::int64_t clears = 0;
        std::int64_t presents = 0;
        std::int64_t stateChanges = 0;
        // The last draw: its primitive type and count, and the vertices it named.
        int lastType = 0;
        int lastPrimitives = 0;
        int lastVertices = 0;
    };
    const Counters& getCounters() const noexcept { return _counters; }
    void resetCounters() noexcept { _counters = Counters{}; }

    // The state block plumbing.
    const eGfxDeviceState& shadowState() const noexcept { return _state; }
    void applyState(const eGfxDeviceState& state);

private:
    gfx::Result createRenderbufferSurface(int width, int height, int format, int multiSample,
                                          unsigned storage, eGfxSurface** out);
    friend class eGfxResource;
    friend class eGfxSurface;
    friend class eGfxTexture;
    friend class eGfxVertexBuffer;
    friend class eGfxIndexBuffer;
    friend class eGfxStateBlock;
    friend class eGfxQuery;

    eGfxDevice() = default;
    bool initialise(const gfx::PresentParameters& params, gfx::Result* result);
    bool createBackBuffer();
    void releaseBackBuffer();
    void setDefaultState();
    void bindTargets();
    void flushState();
    void setupAttributes(std::uint32_t buffer, std::uint32_t offset, std::uint32_t stride);
    bool canDraw() const;
    void forgetResource(eGfxResource* resource);
    void noteDraw(int type, int primitives, int vertices);
    // Copies one blit may not make on OpenGL 3.3 (surface_copy.cpp): the source's pixels in a
    // single-sampled texture of its size, and a texture drawn over a whole surface.
    std::uint32_t copyAside(eGfxSurface* source);
    bool drawCopy(std::uint32_t texture, eGfxSurface* dest, bool linear);
    bool makeCopyObjects();
    void releaseCopyObjects();

    std::unique_ptr<eGfxContext> _context;
    gfx::PresentParameters _params{};
    int _lossState = 0; // 0 usable, 1 lost (reported once), 2 not reset
    // The window's drawable size and mode the back buffer was made for: presenting into a
    // window that changed loses the device, as a mode change does.
    int _windowWidth = 0;
    int _windowHeight = 0;
    bool _windowFullScreen = false;
    void noteWindow();
    int _deviceDependentCount = 0;
    std::unordered_set<eGfxResource*> _resources;
    bool _inScene = false;

    eGfxSurface* _backBuffer = nullptr;
    eGfxSurface* _autoDepth = nullptr;
    eGfxSurface* _renderTarget = nullptr;
    eGfxSurface* _depthStencil = nullptr;
    bool _targetsDirty = true;
    // setDrawBounds: the depth buffer whose content is tracked, whether it is known, its box, and
    // the box vouched for now.
    eGfxSurface* _boundedDepth = nullptr;
    bool _depthBoundsKnown = false;
    float _depthBounds[6] = {};
    bool _drawBoundsSet = false;
    float _drawBounds[6] = {};
    void noteDepthWrite();

    eGfxDeviceState _state{};
    eGfxProgram* _program = nullptr;
    std::uint64_t _renderStateVersion = 1;

    // What OpenGL currently has, to skip repeated calls.
    std::uint32_t _drawFramebuffer = 0;
    std::uint32_t _readFramebuffer = 0;
    std::uint32_t _vertexArray = 0;
    std::uint32_t _streamBuffer = 0;
    std::uint32_t _streamIndexBuffer = 0;
    std::uint32_t _samplers[gfx::MAX_STAGES] = {};
    std::uint32_t _dirtyRenderGroups = ~0u;
    std::uint32_t _dirtySamplers = ~0u;
    std::uint32_t _dirtyTextures = ~0u;
    bool _viewportDirty = true;
    // The attribute layout last specified.
    const eGfxVertexDecl* _attribDecl = nullptr;
    std::uint32_t _attribBuffer = 0;
    std::uint32_t _attribOffset = 0;
    std::uint32_t _attribStride = 0;
    std::uint32_t _attribEnabled = 0;
    std::uint32_t _boundElementBuffer = 0;
    std::uint32_t _usedProgram = 0;
    // What drawCopy and copyAside use, made on first need.
    struct CopyObjects {
        eGfxProgram program;
        int scaleLocation = -1;
        std::uint32_t vertexArray = 0;
        std::uint32_t samplers[2] = {};
        std::uint32_t scratch = 0;
        int scratchWidth = 0;
        int scratchHeight = 0;
    } _copy;

    Counters _counters;
};
