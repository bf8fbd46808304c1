/*
 * Carries out a Direct3D-style device on OpenGL. Setters record what is wanted in _state and mark
 * dirty bits; flushState turns the marked parts into GL calls before a draw, so code that changes
 * GL state directly must mark the matching bits or bind the old object again. Textures, buffers
 * and renderbuffer surfaces are reference counted and registered with the device, which cuts them
 * loose when it dies. The slots for textures, stream and indices hold uncounted pointers that the
 * destructors clear. After a loss, draws do nothing until reset succeeds.
 */
#include "engine/render/device/gfx_device.h"

#include "engine/render/device/internal/gfx_context.h"
#include "engine/render/device/internal/gl_formats.h"
#include "engine/render/device/internal/gl_tables.h"
#include "engine/render/device/internal/surface_copy.h"
#include "platform/log.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cassert>
#include <cstring>

using namespace gfx;
using namespace gltables;

namespace {

// A state outside the range belongs to no group, so it marks nothing dirty.
std::uint32_t groupOf(int state) {
    return state >= 0 && state < RS_COUNT ? gltables::STATE_GROUPS.of[state] : 0;
}

// This and the lookups below hand over a default for values their table does not hold, so an
// unknown comparison passes everything instead of giving GL an invalid enum.
GLenum glCompare(std::uint32_t cmp) {
    return gltables::lookup(gltables::COMPARE, cmp, GLenum(GL_ALWAYS));
}

GLenum glBlend(std::uint32_t blend) {
    return gltables::lookup(gltables::BLEND, blend, GLenum(GL_ONE));
}

GLenum glStencilOperation(std::uint32_t op) {
    return gltables::lookup(gltables::STENCIL_OPERATION, op, GLenum(GL_KEEP));
}

// The triangle default agrees with vertexCountOf, which counts three vertices per primitive for a
// type it does not know.
GLenum glPrimitive(int type) {
    return gltables::lookup(gltables::PRIMITIVE, std::uint32_t(type), GLenum(GL_TRIANGLES));
}

GLenum glAddress(std::uint32_t mode) {
    return gltables::lookup(gltables::ADDRESS, mode, GLenum(GL_REPEAT));
}

// GL folds the minifying and the mip filter into one setting. Linear with a point mip filter gives
// GL_LINEAR_MIPMAP_NEAREST; with no mip filter the lower levels are never sampled. Values above
// FILTER_LINEAR count as linear too.
GLenum glMinFilter(std::uint32_t minFilter, std::uint32_t mipFilter) {
    bool linear = minFilter >= FILTER_LINEAR;
    if (mipFilter == FILTER_NONE)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == FILTER_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Errors others left behind must not be taken for the next operation's.
void clearGLErrors() {
    // The limit of 16 keeps the loop finite should glGetError never come back with GL_NO_ERROR.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Types 0 and 1 both become 0 samples, which is how readSurface and present recognise a surface
// that needs no resolve.
int sampleCount(int multiSampleType) {
    return multiSampleType >= 2 ? multiSampleType : 0;
}

} // namespace

namespace gfx {

const char* resultName(Result r) {
    switch (r) {
    case OK:
        return "D3D_OK";
    case S_NOT_DONE:
        return "S_FALSE";
    case ERR_DEVICE_LOST:
        return "D3DERR_DEVICELOST";
    case ERR_DEVICE_NOT_RESET:
        return "D3DERR_DEVICENOTRESET";
    case ERR_NOT_AVAILABLE:
        return "D3DERR_NOTAVAILABLE";
    case ERR_INVALID_CALL:
        return "D3DERR_INVALIDCALL";
    case ERR_OUT_OF_VIDEO_MEMORY:
        return "D3DERR_OUTOFVIDEOMEMORY";
    default:
        return "E_FAIL";
    }
}

// Also gives the index count for indexed draws. Four triangles take 12 vertices as a list but 6 as
// a strip or fan.
int vertexCountOf(int primitiveType, int primCount) {
    switch (primitiveType) {
    case PT_POINTLIST:
        return primCount;
    case PT_LINELIST:
        return primCount * 2;
    case PT_LINESTRIP:
        return primCount + 1;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN:
        return primCount + 2;
    default:
        return primCount * 3;
    }
}

} // namespace gfx

// ---- resources ----

eGfxResource::eGfxResource(eGfxDevice* device, int pool, bool deviceDependent)
    : _device(device), _pool(pool), _deviceDependent(deviceDependent) {
    // A null device means the resource is not registered; the level surfaces of a texture are made
    // that way, since their texture stands for them. The device-dependent count is what reset
    // looks at to see whether resources must still be let go.
    if (_device) {
        _device->_resources.insert(this);
        if (_deviceDependent)
            ++_device->_deviceDependentCount;
    }
}

eGfxResource::~eGfxResource() {
    // The pointer is null once the device has been destroyed, so a resource that outlives it does
    // not reach back into it.
    if (_device)
        _device->forgetResource(this);
}

int eGfxResource::release() {
    // The count is kept in a local because the object is gone after delete. Callers must not touch
    // the resource once this returns 0.
    int count = --_refCount;
    if (count == 0)
        delete this;
    return count;
}

void eGfxDevice::forgetResource(eGfxResource* resource) {
    // A later depth buffer made at the same address starts unknown.
    if (resource == _boundedDepth)
        _boundedDepth = nullptr;
    // The erase tells whether the resource was still registered, so the count goes down once for
    // each one counted in the constructor.
    if (_resources.erase(resource) && resource->_deviceDependent)
        --_deviceDependentCount;
}

eGfxSurface::~eGfxSurface() {
    // A texture level has no renderbuffer and no device, so it deletes nothing here; the texture
    // owns its storage.
    if (_renderbuffer && _device)
        glDeleteRenderbuffers(1, &_renderbuffer);
}

// References to a texture level are counted on the texture. Holding one level therefore keeps the
// whole texture alive, and release below must follow the same route or the counts would drift
// apart.
void eGfxSurface::addRef() {
    if (_container)
        _container->addRef();
    else
        eGfxResource::addRef();
}

int eGfxSurface::release() {
    if (_container)
        return _container->release();
    return eGfxResource::release();
}

eGfxTexture::~eGfxTexture() {
    // The level surfaces are deleted directly: their release would go to this texture, whose count
    // has already run out.
    for (Level& level : _levels)
        delete level.surface;
    if (_texture && _device) {
        // setTexture does not count references, so the device may still point here and would bind
        // a dead texture at the next flush. No dirty bit is needed, because deleting a GL texture
        // also unbinds it from the units of the current context.
        for (int stage = 0; stage < MAX_STAGES; ++stage)
            if (_device->_state.textures[stage] == this)
                _device->_state.textures[stage] = nullptr;
        glDeleteTextures(1, &_texture);
    }
}

// A side never goes below one texel. Level 7 of a 256 by 64 texture is 2 by 1, since 64 >> 7 would
// be 0.
int eGfxTexture::getLevelWidth(int level) const {
    return std::max(1, _width >> level);
}

int eGfxTexture::getLevelHeight(int level) const {
    return std::max(1, _height >> level);
}

int eGfxTexture::levelBytes(int level) const {
    return glformat::levelBytes(_format, getLevelWidth(level), getLevelHeight(level));
}

eGfxSurface* eGfxTexture::getSurfaceLevel(int level) {
    if (level < 0 || level >= int(_levels.size()))
        return nullptr;
    // Mip levels that are still pending are made now, so the surface shows their final pixels. The
    // reference added belongs to the caller, who gives it back by releasing the surface.
    resolveMipLevels();
    addRef();
    return _levels[level].surface;
}

// Gives the caller the level's copy in system memory; GL sees the changes at unlockRect. Render
// targets cannot be locked, and a level already locked must be unlocked before it is locked again.
Result eGfxTexture::lockRect(int level, LockedRect& out, std::uint32_t flags) {
    if (level < 0 || level >= int(_levels.size()) || _levels[level].locked || (_usage & USAGE_RENDERTARGET))
        return ERR_INVALID_CALL;
    resolveMipLevels();
    Level& l = _levels[level];
    if (l.shadow.empty())
        l.shadow.assign(std::size_t(levelBytes(level)), 0);
    l.locked = true;
    l.lockedReadOnly = (flags & LOCK_READONLY) != 0;
    out.pitch = glformat::rowPitch(_format, getLevelWidth(level));
    out.bits = l.shadow.data();
    return OK;
}

Result eGfxTexture::unlockRect(int level) {
    if (level < 0 || level >= int(_levels.size()) || !_levels[level].locked)
        return ERR_INVALID_CALL;
    Level& l = _levels[level];
    l.locked = false;
    // A read-only lock promises no changes, so the upload is skipped. The level stays marked as
    // locked until this call, even if nothing was written.
    if (!l.lockedReadOnly)
        uploadLevel(level, l.shadow.data());
    return OK;
}

void eGfxTexture::uploadLevel(int level, const std::uint8_t* pixels) {
    // Pending generation has to run before the new pixels go in. Left until later, it would
    // rebuild the lower levels from level 0 and overwrite a level just uploaded by hand.
    resolveMipLevels();
    Level& l = _levels[level];
    if (l.surface)
        l.surface->_plain = false;
    // unlockRect passes the shadow itself, and a vector must not be assigned from its own range.
    // Textures in the default pool keep no copy of pixels that come from elsewhere.
    if (l.shadow.data() != pixels && _pool != POOL_DEFAULT)
        l.shadow.assign(pixels, pixels + levelBytes(level));
    glBindTexture(GL_TEXTURE_2D, _texture);
    glformat::upload(_format, level, getLevelWidth(level), getLevelHeight(level), pixels);
    // The bind above replaced whatever the active unit held, so the stages are all marked for
    // binding again at the next flush.
    _device->_dirtyTextures = ~0u;
}

// Replaces whole rows of a level. The caller keeps top + count within the level's height, as
// neither is checked. The system copy is patched when it already holds the full level; an empty
// one is left empty.
void eGfxTexture::uploadRows(int level, int top, int count, const std::uint8_t* pixels) {
    Level& l = _levels[level];
    const int pitch = glformat::rowPitch(_format, getLevelWidth(level));
    // As uploadLevel: the managed pool keeps its copy of the level.
    if (_pool != POOL_DEFAULT && int(l.shadow.size()) == levelBytes(level))
        std::memcpy(l.shadow.data() + std::size_t(top) * std::size_t(pitch), pixels,
                    std::size_t(count) * std::size_t(pitch));
    glBindTexture(GL_TEXTURE_2D, _texture);
    glformat::uploadRows(_format, level, getLevelWidth(level), top, count, pixels);
    _device->_dirtyTextures = ~0u;
}

// Takes red-first pixels whose rows may be longer than the level, with rowLength in texels. With
// width 100 and rowLength 128, source row 1 starts at byte 512 but goes to byte 400 of the copy.
// The copy is blue first, so bytes 0 and 2 change places. Only formats of four bytes per texel fit
// this arithmetic.
void eGfxTexture::uploadRedFirstRows(int level, int top, int count, int rowLength,
                                     const std::uint8_t* pixels) {
    Level& l = _levels[level];
    const int width = getLevelWidth(level);
    if (_pool != POOL_DEFAULT && int(l.shadow.size()) == levelBytes(level))
        for (int y = 0; y < count; ++y) {
            const std::uint8_t* from = pixels + std::size_t(y) * std::size_t(rowLength) * 4;
            std::uint8_t* to = l.shadow.data() + (std::size_t(top) + std::size_t(y)) * std::size_t(width) * 4;
            for (int x = 0; x < width; ++x, from += 4, to += 4) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = from[3];
            }
        }
    glBindTexture(GL_TEXTURE_2D, _texture);
    glformat::uploadRedFirstRows(level, width, top, count, rowLength, pixels);
    _device->_dirtyTextures = ~0u;
}

// Notes that the lower levels are out of date but leaves the work to resolveMipLevels, which runs
// when a draw samples with a mip filter or when a level is locked, uploaded or handed out. With a
// single level there is nothing to make.
void eGfxTexture::generateMipLevels() {
    if (_levels.size() < 2)
        return;
    _mipLevelsPending = true;
    // The shadows of the lower levels no longer match; they are read back on the next lock.
    for (std::size_t i = 1; i < _levels.size(); ++i) {
        _levels[i].shadow.clear();
        if (_levels[i].surface)
            _levels[i].surface->_plain = false;
    }
    // The next draw looks at the texture's stages again.
    _device->_dirtyTextures = ~0u;
}

// Generating mip levels has the driver build a program of its own (a costly first time on a
// software rasteriser), which a texture never sampled below level 0 need not pay.
void eGfxTexture::resolveMipLevels() {
    if (!_mipLevelsPending)
        return;
    // Once the flag is down, later calls cost nothing until generateMipLevels raises it again.
    _mipLevelsPending = false;
    glBindTexture(GL_TEXTURE_2D, _texture);
    glGenerateMipmap(GL_TEXTURE_2D);
    _device->_dirtyTextures = ~0u;
}

eGfxVertexBuffer::~eGfxVertexBuffer() {
    if (_buffer && _device) {
        // The stream source is an uncounted pointer, so a dying buffer must take itself out of the
        // device's state.
        if (_device->_state.streamBuffer == this)
            _device->_state.streamBuffer = nullptr;
        // GL may give a later buffer the same name. With a declaration set, clearing the cached
        // one forces setupAttributes to set its pointers again, where it would otherwise take the
        // new buffer for the deleted one.
        if (_device->_attribBuffer == _buffer)
            _device->_attribDecl = nullptr;
        glDeleteBuffers(1, &_buffer);
    }
}

// Locks a byte range of the system copy. Size 0 means the rest of the buffer, and a range past the
// end is cut: in a 100-byte buffer, offset 80 with size 50 locks 20 bytes. An offset equal to the
// buffer's size is accepted and locks nothing.
Result eGfxBuffer::lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) {
    if (_locked || offset > _shadow.size())
        return ERR_INVALID_CALL;
    if (size == 0 || offset + size > _shadow.size())
        size = std::uint32_t(_shadow.size()) - offset;
    _locked = true;
    _lockedReadOnly = (flags & LOCK_READONLY) != 0;
    _lockOffset = offset;
    _lockSize = size;
    *data = _shadow.data() + offset;
    return OK;
}

// Ends the lock and answers whether bytes must go to GL: not after a read-only or empty lock. The
// result reports separately whether there was a lock to end.
bool eGfxBuffer::endLock(Result& result) {
    if (!_locked) {
        result = ERR_INVALID_CALL;
        return false;
    }
    result = OK;
    _locked = false;
    return !_lockedReadOnly && _lockSize;
}

Result eGfxVertexBuffer::unlock() {
    Result result;
    if (endLock(result)) {
        // Only the locked range is sent. The array binding needs no record, because GL attribute
        // pointers remember the buffer that was bound when they were set.
        glBindBuffer(GL_ARRAY_BUFFER, _buffer);
        glBufferSubData(GL_ARRAY_BUFFER, _lockOffset, _lockSize, _shadow.data() + _lockOffset);
    }
    return result;
}

eGfxIndexBuffer::~eGfxIndexBuffer() {
    if (_buffer && _device) {
        if (_device->_state.indices == this)
            _device->_state.indices = nullptr;
        // The binding and its record are both reset, so that a later buffer given the same GL name
        // is not taken to be bound already.
        if (_device->_boundElementBuffer == _buffer) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            _device->_boundElementBuffer = 0;
        }
        glDeleteBuffers(1, &_buffer);
    }
}

Result eGfxIndexBuffer::unlock() {
    Result result;
    if (endLock(result)) {
        // The element binding belongs to the vertex array: keep the device's record right.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffer);
        _device->_boundElementBuffer = _buffer;
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, _lockOffset, _lockSize, _shadow.data() + _lockOffset);
    }
    return result;
}

eGfxStateBlock::~eGfxStateBlock() {
    dropReferences();
}

// The device's own slots are not counted, so the block takes references itself; what it captured
// then stays alive until it is applied, captured over or destroyed.
void eGfxStateBlock::holdReferences() {
    for (eGfxTexture* texture : _state.textures)
        if (texture)
            texture->addRef();
    if (_state.vertexDecl)
        _state.vertexDecl->addRef();
    if (_state.streamBuffer)
        _state.streamBuffer->addRef();
    if (_state.indices)
        _state.indices->addRef();
}

// Each pointer is cleared after its release, so a second call, such as the destructor's after a
// capture, cannot release the same object twice.
void eGfxStateBlock::dropReferences() {
    for (eGfxTexture*& texture : _state.textures)
        if (texture) {
            texture->release();
            texture = nullptr;
        }
    if (_state.vertexDecl)
        _state.vertexDecl->release();
    if (_state.streamBuffer)
        _state.streamBuffer->release();
    if (_state.indices)
        _state.indices->release();
    _state.vertexDecl = nullptr;
    _state.streamBuffer = nullptr;
    _state.indices = nullptr;
}

Result eGfxStateBlock::capture() {
    // Old references go first. If that frees a texture or buffer still set on the device, its
    // destructor clears the device's slot before the state is copied, so the block does not pick
    // up a dead pointer.
    dropReferences();
    _state = _device->shadowState();
    holdReferences();
    return OK;
}

Result eGfxStateBlock::apply() {
    _device->applyState(_state);
    return OK;
}

eGfxQuery::~eGfxQuery() {
    if (_fence && _device)
        glDeleteSync(static_cast<GLsync>(_fence));
}

Result eGfxQuery::issue(std::uint32_t) {
    // A query holds one fence. Issuing again drops the old one, so getData and waitFor speak of
    // the latest issue.
    if (_fence)
        glDeleteSync(static_cast<GLsync>(_fence));
    _fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    return OK;
}

// Asks without waiting, since the timeout is 0. A query never issued counts as finished. With
// GETDATA_FLUSH the queued commands are sent off as well, so that repeated polling can end.
Result eGfxQuery::getData(std::uint32_t flags) {
    if (!_fence)
        return OK;
    GLenum status = glClientWaitSync(static_cast<GLsync>(_fence),
                                     (flags & GETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
    if (status == GL_TIMEOUT_EXPIRED)
        return S_NOT_DONE;
    return OK;
}

// Waits at most the given time. It flushes because a fence still sitting in the command queue
// could not be reached while this thread waits for it.
Result eGfxQuery::waitFor(std::uint64_t nanoseconds) {
    if (!_fence)
        return OK;
    GLenum status = glClientWaitSync(static_cast<GLsync>(_fence), GL_SYNC_FLUSH_COMMANDS_BIT, nanoseconds);
    return status == GL_TIMEOUT_EXPIRED ? S_NOT_DONE : OK;
}

// ---- the device ----

Caps eGfxDevice::getAdapterCaps() {
    return Caps{DEVCAPS_HWTRANSFORMANDLIGHT, 0xFFFE0300, 0xFFFF0300};
}

// Before SDL's video part is started, or when the desktop cannot be queried, a fixed mode of 1024
// by 768 at 60 stands in.
DisplayMode eGfxDevice::getAdapterDisplayMode() {
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0)
        return DisplayMode{std::uint32_t(mode.w), std::uint32_t(mode.h), std::uint32_t(mode.refresh_rate),
                           FMT_X8R8G8B8};
    return DisplayMode{1024, 768, 60, FMT_X8R8G8B8};
}

// Accepts no multisampling or 2 or 4 samples, each with a single quality level; the other
// arguments do not matter. The quality pointer may be null.
Result eGfxDevice::checkMultiSampleType(int, bool, int type, std::uint32_t* qualityLevels) {
    if (type == 0 || type == 2 || type == 4) {
        if (qualityLevels)
            *qualityLevels = 1;
        return OK;
    }
    return ERR_NOT_AVAILABLE;
}

eGfxDevice* eGfxDevice::create(const PresentParameters& params, Result* result) {
    eGfxDevice* device = new eGfxDevice();
    // On failure initialise has already set the result, and the destructor copes with a device
    // that stopped half way, including one without a context.
    if (!device->initialise(params, result)) {
        delete device;
        return nullptr;
    }
    *result = OK;
    return device;
}

bool eGfxDevice::initialise(const PresentParameters& params, Result* result) {
    const char* why = "";
    _context = eGfxContext::create(params.deviceWindow, &why);
    if (!_context) {
        eLogf("graphics device: %s\n", why);
        *result = ERR_NOT_AVAILABLE;
        return false;
    }
    _params = params;
    // GL is switched to Direct3D's conventions: rows count from the top and depth runs from 0 to
    // 1. Pictures therefore lie top row first in the framebuffers, which is why present turns them
    // over for the window.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glGenVertexArrays(1, &_vertexArray);
    // This one vertex array stays bound. It holds the element buffer binding and the enabled
    // attributes, so _boundElementBuffer and _attribEnabled are records of its contents.
    glBindVertexArray(_vertexArray);
    glGenBuffers(1, &_streamBuffer);
    glGenBuffers(1, &_streamIndexBuffer);
    glGenFramebuffers(1, &_drawFramebuffer);
    glGenFramebuffers(1, &_readFramebuffer);
    glGenSamplers(MAX_STAGES, _samplers);
    // Sampler objects are tied to the units once, so filtering and addressing belong to the stage
    // and not to the texture. flushState later changes just their parameters.
    for (int stage = 0; stage < MAX_STAGES; ++stage)
        glBindSampler(GLuint(stage), _samplers[stage]);
    // Rows are taken as tightly packed. GL's default alignment of 4 would skip bytes at the end of
    // rows whose length is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!createBackBuffer()) {
        *result = ERR_OUT_OF_VIDEO_MEMORY;
        return false;
    }
    setDefaultState();
    _context->setSwapInterval(params.presentationInterval == PRESENT_INTERVAL_ONE ? 1 : 0);
    noteWindow();
    return true;
}

// Remembers the window's size and full-screen state as they were when the device was made or
// reset; present compares against them to notice a change.
void eGfxDevice::noteWindow() {
    if (!_context->hasWindow())
        return;
    _context->getDrawableSize(&_windowWidth, &_windowHeight);
    _windowFullScreen = (SDL_GetWindowFlags(_context->getWindow()) & SDL_WINDOW_FULLSCREEN) != 0;
}

eGfxDevice::~eGfxDevice() {
    if (!_context)
        return;
    // The order matters here. The GL deletes need a current context, and the back buffer is
    // released while its surfaces still know the device, so their renderbuffers go too. The
    // context itself is dropped last.
    _context->makeCurrent();
    releaseBackBuffer();
    // Whatever the owners forgot no longer reaches OpenGL.
    for (eGfxResource* resource : _resources)
        resource->_device = nullptr;
    _resources.clear();
    releaseCopyObjects();
    glDeleteSamplers(MAX_STAGES, _samplers);
    glDeleteFramebuffers(1, &_drawFramebuffer);
    glDeleteFramebuffers(1, &_readFramebuffer);
    glDeleteBuffers(1, &_streamBuffer);
    glDeleteBuffers(1, &_streamIndexBuffer);
    glDeleteVertexArrays(1, &_vertexArray);
    _context.reset();
}

bool eGfxDevice::createBackBuffer() {
    // Old errors are cleared so that the single check at the end speaks for the allocations made
    // here.
    clearGLErrors();
    // A size of 0 becomes 1, since an empty back buffer could not be drawn to. The corrected size
    // is written back to _params for later queries.
    int width = std::max<int>(1, int(_params.backBufferWidth));
    int height = std::max<int>(1, int(_params.backBufferHeight));
    _params.backBufferWidth = std::uint32_t(width);
    _params.backBufferHeight = std::uint32_t(height);
    // The back buffer and its depth buffer are not counted as device-dependent: reset replaces
    // them itself, so they must not block it.
    _backBuffer = new eGfxSurface(this, POOL_DEFAULT, false);
    _backBuffer->_width = width;
    _backBuffer->_height = height;
    _backBuffer->_format = FMT_A8R8G8B8;
    _backBuffer->_samples = sampleCount(_params.multiSampleType);
    glGenRenderbuffers(1, &_backBuffer->_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, _backBuffer->_renderbuffer);
    // With 0 samples this call allocates ordinary single-sampled storage, so one path serves both
    // cases.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, _backBuffer->_samples, GL_RGBA8, width, height);
    if (_params.enableAutoDepthStencil) {
        _autoDepth = new eGfxSurface(this, POOL_DEFAULT, false);
        _autoDepth->_width = width;
        _autoDepth->_height = height;
        _autoDepth->_format = FMT_D24S8;
        _autoDepth->_samples = _backBuffer->_samples;
        glGenRenderbuffers(1, &_autoDepth->_renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, _autoDepth->_renderbuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, _autoDepth->_samples, GL_DEPTH24_STENCIL8, width,
                                         height);
    }
    // The current target has a reference of its own beside the one in _backBuffer, and the same
    // goes for depth. The counts in reset rely on this.
    _renderTarget = _backBuffer;
    _renderTarget->addRef();
    _depthStencil = _autoDepth;
    if (_depthStencil)
        _depthStencil->addRef();
    _targetsDirty = true;
    _state.viewport = Viewport{0, 0, std::uint32_t(width), std::uint32_t(height), 0.0f, 1.0f};
    _viewportDirty = true;
    return glGetError() == GL_NO_ERROR;
}

// Lets go of the current targets first, whichever surfaces they are, then of the device's own
// pair. Pointers end up null, so calling it again is harmless.
void eGfxDevice::releaseBackBuffer() {
    if (_renderTarget)
        _renderTarget->release();
    if (_depthStencil)
        _depthStencil->release();
    _renderTarget = nullptr;
    _depthStencil = nullptr;
    if (_backBuffer)
        _backBuffer->release();
    if (_autoDepth)
        _autoDepth->release();
    _backBuffer = nullptr;
    _autoDepth = nullptr;
    _targetsDirty = true;
}

// Writes the Direct3D-style starting values straight into _state without the setters' comparisons.
// Nothing is marked along the way, so the whole state is declared dirty at the end.
void eGfxDevice::setDefaultState() {
    std::uint32_t* rs = _state.renderStates;
    std::fill(rs, rs + RS_COUNT, 0u);
    rs[RS_ZENABLE] = _params.enableAutoDepthStencil ? 1 : 0;
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = 2;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = CMP_LESSEQUAL;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    rs[RS_STENCILFAIL] = STENCILOP_KEEP;
    rs[RS_STENCILZFAIL] = STENCILOP_KEEP;
    rs[RS_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_STENCILMASK] = 0xFFFFFFFF;
    rs[RS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[RS_TWOSIDEDSTENCILMODE] = 0;
    rs[RS_CCWSTENCILFAIL] = STENCILOP_KEEP;
    rs[RS_CCWSTENCILZFAIL] = STENCILOP_KEEP;
    rs[RS_CCWSTENCILPASS] = STENCILOP_KEEP;
    rs[RS_CCWSTENCILFUNC] = CMP_ALWAYS;
    rs[RS_LIGHTING] = 1;
    rs[RS_DIFFUSEMATERIALSOURCE] = 1;
    rs[RS_SPECULARMATERIALSOURCE] = 2;
    rs[RS_COLORWRITEENABLE] = 0xF;
    for (auto& stage : _state.samplerStates) {
        std::fill(stage, stage + SAMP_COUNT, 0u);
        stage[SAMP_ADDRESSU] = ADDRESS_WRAP;
        stage[SAMP_ADDRESSV] = ADDRESS_WRAP;
        stage[SAMP_MAGFILTER] = FILTER_POINT;
        stage[SAMP_MINFILTER] = FILTER_POINT;
        stage[SAMP_MIPFILTER] = FILTER_NONE;
    }
    // These slots hold no references, so clearing them releases nothing.
    std::fill(std::begin(_state.textures), std::end(_state.textures), nullptr);
    _state.vertexDecl = nullptr;
    _state.streamBuffer = nullptr;
    _state.streamOffset = 0;
    _state.streamStride = 0;
    _state.indices = nullptr;
    _dirtyRenderGroups = ~0u;
    _dirtySamplers = ~0u;
    _dirtyTextures = ~0u;
    // A new version makes each program receive its render-state uniforms again the next time it
    // draws.
    ++_renderStateVersion;
    // An attribute without an array reads this constant, so vertices that carry no colour are
    // drawn white.
    glVertexAttrib4f(ATTRIB_COLOR, 1.0f, 1.0f, 1.0f, 1.0f);
}

// Walks through the loss in steps: state 1 is a fresh loss, reported once as lost; state 2 means a
// reset is awaited and is reported until reset succeeds; 0 is normal running.
Result eGfxDevice::testCooperativeLevel() {
    if (_lossState == 1) {
        _lossState = 2;
        return ERR_DEVICE_LOST;
    }
    return _lossState == 2 ? ERR_DEVICE_NOT_RESET : OK;
}

void eGfxDevice::simulateLoss() {
    // A device already waiting for its reset is not sent back to the first step.
    if (_lossState == 0)
        _lossState = 1;
    _inScene = false;
}

Result eGfxDevice::reset(const PresentParameters& params) {
    // Whatever only the device itself holds (the targets set on it) goes with the reset; any
    // other reference to a default-pool resource, or to the back buffer, must be gone first.
    auto heldOnlyHere = [](eGfxSurface* surface) {
        if (!surface)
            return false;
        // A texture level counts its references on the texture, so the owner to ask about is the
        // container where there is one.
        eGfxResource* owner = surface->getContainer() ? static_cast<eGfxResource*>(surface->getContainer())
                                                      : static_cast<eGfxResource*>(surface);
        return owner->getPool() == POOL_DEFAULT && owner->getRefCount() == 1;
    };
    // Example: a render target made with createRenderTarget, set on the device and released by its
    // maker has one reference left, the device's. The count of 1 drops to 0 and the reset may go
    // on.
    int outstanding = _deviceDependentCount;
    if (_renderTarget != _backBuffer && heldOnlyHere(_renderTarget))
        --outstanding;
    if (_depthStencil != _autoDepth && heldOnlyHere(_depthStencil))
        --outstanding;
    // One reference belongs to the device's member and a second to the target slot while the
    // surface is set there. Anything above that is held by someone else.
    int ownBackBuffer = 1 + (_renderTarget == _backBuffer ? 1 : 0);
    int ownDepth = 1 + (_depthStencil == _autoDepth ? 1 : 0);
    if (outstanding > 0 || (_backBuffer && _backBuffer->getRefCount() > ownBackBuffer) ||
        (_autoDepth && _autoDepth->getRefCount() > ownDepth)) {
        // A refused reset leaves even a running device in the state that waits for one, so drawing
        // stops until a later call succeeds.
        if (_lossState == 0)
            _lossState = 2;
        return ERR_INVALID_CALL;
    }
    _context->makeCurrent();
    releaseBackBuffer();
    _params = params;
    // No program is current after a reset, and canDraw refuses until one is set again.
    _program = nullptr;
    if (!createBackBuffer()) {
        _lossState = 2;
        return ERR_OUT_OF_VIDEO_MEMORY;
    }
    setDefaultState();
    _context->setSwapInterval(params.presentationInterval == PRESENT_INTERVAL_ONE ? 1 : 0);
    noteWindow();
    _lossState = 0;
    _inScene = false;
    // The new depth buffer's content is unknown until the next depth clear, so the recorded bounds
    // no longer apply.
    _depthBoundsKnown = false;
    return OK;
}

// Full screen reports the back buffer's size and format, but the refresh rate remains the
// desktop's.
DisplayMode eGfxDevice::getDisplayMode() const {
    DisplayMode mode = getAdapterDisplayMode();
    if (!_params.windowed) {
        mode.width = _params.backBufferWidth;
        mode.height = _params.backBufferHeight;
        mode.format = _params.backBufferFormat;
    }
    return mode;
}

Result eGfxDevice::createTexture(int width, int height, int levels, std::uint32_t usage, int format, int pool,
                                 eGfxTexture** out) {
    *out = nullptr;
    clearGLErrors();
    if (width <= 0 || height <= 0 || !glformat::isTextureFormat(format))
        return ERR_INVALID_CALL;
    // Targets are limited to the default pool: lockRect refuses them, so a managed copy of their
    // pixels could not be kept.
    if ((usage & USAGE_RENDERTARGET) && pool != POOL_DEFAULT)
        return ERR_INVALID_CALL;
    // Counts the levels down to 1 by 1, led by the longer side: 256 by 64 has 9. A request of 0 or
    // less, or of more than that, gets the full chain.
    int full = 1;
    while ((width >> full) > 0 || (height >> full) > 0)
        ++full;
    if (levels <= 0 || levels > full)
        levels = full;
    eGfxTexture* texture = new eGfxTexture(this, pool);
    texture->_width = width;
    texture->_height = height;
    texture->_format = format;
    texture->_usage = usage;
    texture->_levels.resize(std::size_t(levels));
    glGenTextures(1, &texture->_texture);
    glBindTexture(GL_TEXTURE_2D, texture->_texture);
    // GL otherwise expects a chain down to 1 by 1 and treats a texture with fewer levels as
    // incomplete when a mip filter is used.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    for (int level = 0; level < levels; ++level) {
        glformat::upload(format, level, texture->getLevelWidth(level), texture->getLevelHeight(level),
                         nullptr);
        // The level surface gets no device, so it is not registered or counted by itself. Its
        // container pointer sends references to the texture.
        eGfxSurface* surface = new eGfxSurface(nullptr, pool, false);
        surface->_width = texture->getLevelWidth(level);
        surface->_height = texture->getLevelHeight(level);
        surface->_format = format;
        surface->_container = texture;
        surface->_level = level;
        texture->_levels[std::size_t(level)].surface = surface;
    }
    _dirtyTextures = ~0u;
    // One check covers the allocations of all levels; releasing the texture frees the surfaces
    // with it.
    if (glGetError() != GL_NO_ERROR) {
        texture->release();
        return ERR_OUT_OF_VIDEO_MEMORY;
    }
    *out = texture;
    return OK;
}

// Shared by colour and depth surfaces. The callers have checked the size and cleared old GL
// errors, so an error found here comes from this allocation. The surface is counted as
// device-dependent and must be let go before a reset.
Result eGfxDevice::createRenderbufferSurface(int width, int height, int format, int multiSample,
                                             unsigned storage, eGfxSurface** out) {
    eGfxSurface* surface = new eGfxSurface(this, POOL_DEFAULT, true);
    surface->_width = width;
    surface->_height = height;
    surface->_format = format;
    surface->_samples = sampleCount(multiSample);
    glGenRenderbuffers(1, &surface->_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->_renderbuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->_samples, storage, width, height);
    if (glGetError() != GL_NO_ERROR) {
        surface->release();
        return ERR_OUT_OF_VIDEO_MEMORY;
    }
    *out = surface;
    return OK;
}

Result eGfxDevice::createRenderTarget(int width, int height, int format, int multiSample, std::uint32_t, bool,
                                      eGfxSurface** out) {
    *out = nullptr;
    clearGLErrors();
    if (width <= 0 || height <= 0)
        return ERR_INVALID_CALL;
    // The storage is GL_RGBA8 whatever format was asked for; the requested one is just recorded on
    // the surface.
    return createRenderbufferSurface(width, height, format, multiSample, GL_RGBA8, out);
}

Result eGfxDevice::createDepthStencilSurface(int width, int height, int format, int multiSample,
                                             std::uint32_t, bool, eGfxSurface** out) {
    *out = nullptr;
    clearGLErrors();
    if (width <= 0 || height <= 0 || format != FMT_D24S8)
        return ERR_INVALID_CALL;
    return createRenderbufferSurface(width, height, format, multiSample, GL_DEPTH24_STENCIL8, out);
}

Result eGfxDevice::createVertexBuffer(std::uint32_t size, std::uint32_t usage, std::uint32_t, int pool,
                                      eGfxVertexBuffer** out) {
    *out = nullptr;
    clearGLErrors();
    if (size == 0)
        return ERR_INVALID_CALL;
    eGfxVertexBuffer* buffer = new eGfxVertexBuffer(this, pool);
    // The system copy exists at full size, zero filled, from the start, so lock can hand out a
    // pointer without reading anything back from GL.
    buffer->_shadow.assign(size, 0);
    glGenBuffers(1, &buffer->_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer->_buffer);
    glBufferData(GL_ARRAY_BUFFER, size, nullptr, (usage & USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    if (glGetError() != GL_NO_ERROR) {
        buffer->release();
        return ERR_OUT_OF_VIDEO_MEMORY;
    }
    *out = buffer;
    return OK;
}

Result eGfxDevice::createIndexBuffer(std::uint32_t size, std::uint32_t usage, int format, int pool,
                                     eGfxIndexBuffer** out) {
    *out = nullptr;
    clearGLErrors();
    // Indices are 16 bits wide throughout: the draw calls pass GL_UNSIGNED_SHORT and step two
    // bytes per index.
    if (size == 0 || format != FMT_INDEX16)
        return ERR_INVALID_CALL;
    eGfxIndexBuffer* buffer = new eGfxIndexBuffer(this, pool);
    buffer->_shadow.assign(size, 0);
    glGenBuffers(1, &buffer->_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->_buffer);
    // Binding the element buffer changes the vertex array, so the record has to follow or the next
    // indexed draw could skip a bind it needs.
    _boundElementBuffer = buffer->_buffer;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, size, nullptr,
                 (usage & USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    if (glGetError() != GL_NO_ERROR) {
        buffer->release();
        return ERR_OUT_OF_VIDEO_MEMORY;
    }
    *out = buffer;
    return OK;
}

Result eGfxDevice::createVertexDeclaration(const VertexElement* elements, eGfxVertexDecl** out) {
    eGfxVertexDecl* decl = new eGfxVertexDecl(this);
    // The list has no length: it ends at an element with stream 0xFF, which the caller must
    // supply. The elements are copied, so the caller's array may go away afterwards.
    for (const VertexElement* e = elements; e->stream != 0xFF; ++e)
        decl->_elements.push_back(*e);
    *out = decl;
    return OK;
}

Result eGfxDevice::createStateBlock(int, eGfxStateBlock** out) {
    eGfxStateBlock* block = new eGfxStateBlock(this);
    // The block is filled at once, so it can be applied without a separate capture. The requested
    // type is ignored and the whole state is taken.
    block->capture();
    *out = block;
    return OK;
}

Result eGfxDevice::createQuery(int type, eGfxQuery** out) {
    *out = nullptr;
    if (type != QUERY_EVENT)
        return ERR_NOT_AVAILABLE;
    *out = new eGfxQuery(this);
    return OK;
}

// Like the other surface getters, this adds a reference that the caller must release. One left
// over here makes the next reset refuse.
Result eGfxDevice::getBackBuffer(eGfxSurface** out) {
    *out = _backBuffer;
    if (_backBuffer)
        _backBuffer->addRef();
    return _backBuffer ? OK : ERR_INVALID_CALL;
}

Result eGfxDevice::getRenderTarget(int index, eGfxSurface** out) {
    *out = index == 0 ? _renderTarget : nullptr;
    if (*out)
        (*out)->addRef();
    return *out ? OK : ERR_NOT_AVAILABLE;
}

Result eGfxDevice::setRenderTarget(int index, eGfxSurface* surface) {
    if (index != 0 || !surface || surface->isDepth())
        return ERR_INVALID_CALL;
    // The new reference is taken before the old one is given up, so setting the surface that is
    // already the target cannot destroy it.
    surface->addRef();
    if (_renderTarget)
        _renderTarget->release();
    _renderTarget = surface;
    _targetsDirty = true;
    // A new target brings a viewport of its full size.
    _state.viewport =
        Viewport{0, 0, std::uint32_t(surface->_width), std::uint32_t(surface->_height), 0.0f, 1.0f};
    _viewportDirty = true;
    return OK;
}

Result eGfxDevice::getDepthStencilSurface(eGfxSurface** out) {
    *out = _depthStencil;
    if (_depthStencil)
        _depthStencil->addRef();
    return _depthStencil ? OK : ERR_NOT_AVAILABLE;
}

Result eGfxDevice::setDepthStencilSurface(eGfxSurface* surface) {
    // Null is allowed and leaves the framebuffer without depth or stencil.
    if (surface && !surface->isDepth())
        return ERR_INVALID_CALL;
    if (surface)
        surface->addRef();
    if (_depthStencil)
        _depthStencil->release();
    _depthStencil = surface;
    _targetsDirty = true;
    return OK;
}

// Works on the framebuffer now bound to the given target. Texture levels are attached by texture
// name and level number, other surfaces by their renderbuffer, and null empties the attachment.
void attachColor(unsigned target, const eGfxSurface* surface) {
    if (!surface) {
        glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        return;
    }
    if (surface->getContainer()) {
        glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               surface->getContainer()->getGLName(), surface->getLevel());
    } else {
        glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->getRenderbuffer());
    }
}

// The caller must delete the returned framebuffer and bind the old one again. It must also mark
// the scissor and colour-mask groups dirty, because both are opened here so that a fill reaches
// the whole surface.
unsigned bindSurfaceForWriting(const eGfxSurface* surface) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    attachColor(GL_DRAW_FRAMEBUFFER, surface);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return framebuffer;
}

void eGfxDevice::bindTargets() {
    // While the targets are unchanged nothing here binds _drawFramebuffer, so colorFill,
    // readSurface and present bind it back themselves after using another one.
    if (!_targetsDirty)
        return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _drawFramebuffer);
    attachColor(GL_DRAW_FRAMEBUFFER, _renderTarget);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              _depthStencil ? _depthStencil->_renderbuffer : 0);
    _targetsDirty = false;
}

Result eGfxDevice::colorFill(eGfxSurface* surface, std::uint32_t argb) {
    if (!surface || surface->isDepth())
        return ERR_INVALID_CALL;
    GLuint temp = bindSurfaceForWriting(surface);
    // The colour is packed as alpha, red, green, blue from the top byte down. 0x80FF0000 gives red
    // 1 and alpha 128 / 255, about 0.502.
    const GLfloat color[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                              float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f};
    glClearBufferfv(GL_COLOR, 0, color);
    // Remembers that the surface is one colour, which lets present clear the window instead of
    // copying.
    surface->_plain = true;
    surface->_plainColor = argb;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _drawFramebuffer);
    glDeleteFramebuffers(1, &temp);
    _dirtyRenderGroups |= GROUP_SCISSOR | GROUP_COLORMASK;
    return OK;
}

bool eGfxDevice::readSurface(eGfxSurface* surface, std::vector<std::uint8_t>& rgba) {
    if (!surface || surface->isDepth())
        return false;
    // The result is tightly packed at four bytes per pixel, so 640 by 480 takes 1,228,800 bytes.
    rgba.assign(std::size_t(surface->_width) * std::size_t(surface->_height) * 4, 0);
    return readSurface(surface, rgba.data());
}

// The caller's buffer must hold width * height * 4 bytes. Pixels come out red first, with the top
// row of the picture first.
bool eGfxDevice::readSurface(eGfxSurface* surface, std::uint8_t* rgba) {
    clearGLErrors();
    if (!surface || surface->isDepth())
        return false;
    int w = surface->_width;
    int h = surface->_height;
    GLuint resolveFramebuffer = 0;
    GLuint resolveBuffer = 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _readFramebuffer);
    attachColor(GL_READ_FRAMEBUFFER, surface);
    // GL cannot read pixels from a multisampled framebuffer, so the picture is first resolved into
    // a single-sampled one of the same size.
    if (surface->_samples > 0) {
        glGenRenderbuffers(1, &resolveBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glGenFramebuffers(1, &resolveFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveBuffer);
        // The scissor would clip the blit. It stays off afterwards, hence the dirty mark below.
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _drawFramebuffer);
        _dirtyRenderGroups |= GROUP_SCISSOR;
    }
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (resolveFramebuffer) {
        glDeleteFramebuffers(1, &resolveFramebuffer);
        glDeleteRenderbuffers(1, &resolveBuffer);
    }
    return glGetError() == GL_NO_ERROR;
}

Result eGfxDevice::clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) {
    // A lost device accepts the call and does nothing, as the draw calls do, so a frame can run to
    // its end before present reports the loss.
    if (_lossState)
        return OK;
    bindTargets();
    if (_viewportDirty) {
        glViewport(GLint(_state.viewport.x), GLint(_state.viewport.y), GLsizei(_state.viewport.width),
                   GLsizei(_state.viewport.height));
        glDepthRange(_state.viewport.minZ, _state.viewport.maxZ);
        _viewportDirty = false;
    }
    // A clear covers the viewport and ignores the write masks.
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(_state.viewport.x), GLint(_state.viewport.y), GLsizei(_state.viewport.width),
              GLsizei(_state.viewport.height));
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                     float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & CLEAR_ZBUFFER) && _depthStencil) {
        _boundedDepth = _depthStencil;
        _depthBoundsKnown = true;
        // An empty box is written inside out, with minima huge and maxima hugely negative, so the
        // first draw's bounds replace both through min and max.
        std::fill(_depthBounds, _depthBounds + 3, 3.4e38f);
        std::fill(_depthBounds + 3, _depthBounds + 6, -3.4e38f);
        glDepthMask(GL_TRUE);
        glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & CLEAR_STENCIL) && _depthStencil) {
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask)
        glClear(mask);
    if ((flags & CLEAR_TARGET) && _renderTarget) {
        const Viewport& v = _state.viewport;
        // The clear is limited to the viewport, so the target counts as one colour only when the
        // viewport starts at its corner and covers its full size.
        _renderTarget->_plain = v.x == 0 && v.y == 0 && int(v.width) >= _renderTarget->_width &&
                                int(v.height) >= _renderTarget->_height;
        _renderTarget->_plainColor = argb;
    }
    // Scissor and masks were changed behind the recorded state; marking these groups makes the
    // next draw set them again.
    _dirtyRenderGroups |= GROUP_SCISSOR | GROUP_COLORMASK | GROUP_DEPTH | GROUP_STENCIL;
    ++_counters.clears;
    return OK;
}

// Checks only that begin and end alternate; the draw calls do not ask whether a scene is open.
Result eGfxDevice::beginScene() {
    if (_inScene)
        return ERR_INVALID_CALL;
    _inScene = true;
    return OK;
}

Result eGfxDevice::endScene() {
    if (!_inScene)
        return ERR_INVALID_CALL;
    _inScene = false;
    return OK;
}

Result eGfxDevice::present() {
    if (_lossState)
        return ERR_DEVICE_LOST;
    ++_counters.presents;
    // Without a window there is nothing to show, so the commands are just sent off to GL.
    if (!_context->hasWindow()) {
        glFlush();
        return OK;
    }
    int w = _backBuffer->_width;
    int h = _backBuffer->_height;
    int windowWidth = 0;
    int windowHeight = 0;
    _context->getDrawableSize(&windowWidth, &windowHeight);
    bool fullScreen = (SDL_GetWindowFlags(_context->getWindow()) & SDL_WINDOW_FULLSCREEN) != 0;
    // A resized window or a full-screen switch is treated as a device loss: this frame is not
    // shown, and the caller is led through testCooperativeLevel to a reset, where noteWindow takes
    // the new size.
    if (windowWidth != _windowWidth || windowHeight != _windowHeight || fullScreen != _windowFullScreen) {
        simulateLoss();
        return ERR_DEVICE_LOST;
    }
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    _dirtyRenderGroups |= GROUP_SCISSOR | GROUP_COLORMASK;
    // A picture of one colour (a fade's first, covered step) is the window cleared to it: the
    // same pixels without the turning copy, whose program a software rasteriser would first build.
    if (_backBuffer->_plain) {
        const std::uint32_t argb = _backBuffer->_plainColor;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                     float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        _context->swap();
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _drawFramebuffer);
        return OK;
    }
    GLuint resolveFramebuffer = 0;
    GLuint resolveBuffer = 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _readFramebuffer);
    attachColor(GL_READ_FRAMEBUFFER, _backBuffer);
    if (_backBuffer->_samples > 0) {
        // A multisampled source may only be blitted to a rectangle of the same size and direction.
        // The resolve therefore comes first and the turning, scaling copy to the window second.
        glGenRenderbuffers(1, &resolveBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glGenFramebuffers(1, &resolveFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveBuffer);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer);
    }
    // The window shows its bottom row first: the picture turns over on its way there, filtered
    // only when it must be scaled as well.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GLenum filter = w == windowWidth && h == windowHeight ? GL_NEAREST : GL_LINEAR;
    // The swapped destination heights do the turning: source row 0 lands on the window's highest
    // row, which is its top.
    glBlitFramebuffer(0, 0, w, h, 0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT, filter);
    _context->swap();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _drawFramebuffer);
    if (resolveFramebuffer) {
        glDeleteFramebuffers(1, &resolveFramebuffer);
        glDeleteRenderbuffers(1, &resolveBuffer);
    }
    _dirtyRenderGroups |= GROUP_SCISSOR | GROUP_COLORMASK;
    return OK;
}

void eGfxDevice::setViewport(const Viewport& viewport) {
    _state.viewport = viewport;
    _viewportDirty = true;
}

void eGfxDevice::setRenderState(int state, std::uint32_t value) {
    // Setting the value already held stops here, which saves the flush work and keeps it out of
    // the change counter.
    if (state < 0 || state >= RS_COUNT || _state.renderStates[state] == value)
        return;
    _state.renderStates[state] = value;
    std::uint32_t group = groupOf(state);
    _dirtyRenderGroups |= group;
    // These states reach GL as program uniforms. Each program keeps its own values, so a version
    // number is used where a single dirty bit would serve one program and miss the others.
    if (group == GROUP_SHADER)
        ++_renderStateVersion;
    ++_counters.stateChanges;
}

std::uint32_t eGfxDevice::getRenderState(int state) const {
    return state >= 0 && state < RS_COUNT ? _state.renderStates[state] : 0;
}

void eGfxDevice::setSamplerState(int stage, int type, std::uint32_t value) {
    if (stage < 0 || stage >= MAX_STAGES || type < 0 || type >= SAMP_COUNT ||
        _state.samplerStates[stage][type] == value)
        return;
    _state.samplerStates[stage][type] = value;
    // One bit per stage: stage 3 sets bit 8, and flushState updates just the stages marked.
    _dirtySamplers |= 1u << stage;
}

std::uint32_t eGfxDevice::getSamplerState(int stage, int type) const {
    if (stage < 0 || stage >= MAX_STAGES || type < 0 || type >= SAMP_COUNT)
        return 0;
    return _state.samplerStates[stage][type];
}

void eGfxDevice::setTexture(int stage, eGfxTexture* texture) {
    if (stage < 0 || stage >= MAX_STAGES || _state.textures[stage] == texture)
        return;
    // No reference is taken; the texture's destructor empties the slot instead. A caller that
    // needs the texture to stay alive must hold it.
    _state.textures[stage] = texture;
    _dirtyTextures |= 1u << stage;
}

eGfxTexture* eGfxDevice::getTexture(int stage) const {
    return stage >= 0 && stage < MAX_STAGES ? _state.textures[stage] : nullptr;
}

void eGfxDevice::setVertexDeclaration(eGfxVertexDecl* decl) {
    _state.vertexDecl = decl;
}

void eGfxDevice::setStreamSource(int stream, eGfxVertexBuffer* buffer, std::uint32_t offset,
                                 std::uint32_t stride) {
    // Only stream 0 exists here, and calls for others are ignored, just as setupAttributes skips
    // their elements.
    if (stream != 0)
        return;
    _state.streamBuffer = buffer;
    _state.streamOffset = offset;
    _state.streamStride = stride;
}

void eGfxDevice::setIndices(eGfxIndexBuffer* buffer) {
    _state.indices = buffer;
}

// Goes through the setters, so values that already match cost nothing and the rest are marked
// dirty for the next draw.
void eGfxDevice::applyState(const eGfxDeviceState& state) {
    for (int i = 0; i < RS_COUNT; ++i)
        setRenderState(i, state.renderStates[i]);
    for (int stage = 0; stage < MAX_STAGES; ++stage) {
        for (int type = 0; type < SAMP_COUNT; ++type)
            setSamplerState(stage, type, state.samplerStates[stage][type]);
        setTexture(stage, state.textures[stage]);
    }
    setVertexDeclaration(state.vertexDecl);
    setStreamSource(0, state.streamBuffer, state.streamOffset, state.streamStride);
    setIndices(state.indices);
    setViewport(state.viewport);
}

// Takes six floats, the three minima and then the three maxima, and copies them. They apply to
// each later draw until changed; null says that the extent is unknown.
void eGfxDevice::setDrawBounds(const float* box) {
    _drawBoundsSet = box != nullptr;
    if (box)
        std::copy(box, box + 6, _drawBounds);
}

// Fails when the depth content has no known extent. After a clear with no depth drawn since, it
// succeeds with the inside-out empty box, so callers must expect minima above maxima.
bool eGfxDevice::depthContentBounds(float* box) const {
    if (!_depthBoundsKnown || _lossState || _depthStencil != _boundedDepth || !_depthStencil)
        return false;
    std::copy(_depthBounds, _depthBounds + 6, box);
    return true;
}

void eGfxDevice::noteDepthWrite() {
    const std::uint32_t* rs = _state.renderStates;
    // Draws that cannot write depth, or that go to another depth surface than the one cleared,
    // leave the recorded bounds as they are.
    if (!_depthStencil || _depthStencil != _boundedDepth || !rs[RS_ZENABLE] || !rs[RS_ZWRITEENABLE])
        return;
    // One draw of unknown extent makes the whole record useless, and it stays so until the next
    // depth clear.
    if (!_drawBoundsSet) {
        _depthBoundsKnown = false;
        return;
    }
    // Grows the box to take in this draw: 0 to 1 joined with -2 to 0.5 gives -2 to 1 on that axis.
    for (int i = 0; i < 3; ++i) {
        _depthBounds[i] = std::min(_depthBounds[i], _drawBounds[i]);
        _depthBounds[i + 3] = std::max(_depthBounds[i + 3], _drawBounds[i + 3]);
    }
}

void eGfxDevice::flushState() {
    bindTargets();
    noteDepthWrite();
    // Every draw passes here.
    if (_renderTarget)
        _renderTarget->_plain = false;
    const std::uint32_t* rs = _state.renderStates;
    if (_viewportDirty) {
        glViewport(GLint(_state.viewport.x), GLint(_state.viewport.y), GLsizei(_state.viewport.width),
                   GLsizei(_state.viewport.height));
        glDepthRange(_state.viewport.minZ, _state.viewport.maxZ);
        _viewportDirty = false;
    }
    // A local copy, because the cull step below may add the stencil group to what still has to be
    // done; that group must therefore come after it.
    std::uint32_t dirty = _dirtyRenderGroups;
    if (dirty & GROUP_DEPTH) {
        if (rs[RS_ZENABLE] && _depthStencil)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        glDepthFunc(glCompare(rs[RS_ZFUNC]));
    }
    if (dirty & GROUP_BLEND) {
        if (rs[RS_ALPHABLENDENABLE])
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        glBlendFunc(glBlend(rs[RS_SRCBLEND]), glBlend(rs[RS_DESTBLEND]));
    }
    if (dirty & GROUP_CULL) {
        // Clockwise is as the picture is seen, rows from the top.
        if (rs[RS_CULLMODE] == CULL_CW || rs[RS_CULLMODE] == CULL_CCW) {
            // The back face is the one culled, so the front face is set to the winding that stays
            // visible: CULL_CW keeps counter-clockwise triangles and CULL_CCW clockwise ones.
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(rs[RS_CULLMODE] == CULL_CW ? GL_CCW : GL_CW);
        } else {
            glDisable(GL_CULL_FACE);
            glFrontFace(GL_CW);
        }
        // Which of OpenGL's faces is clockwise follows the front face chosen here.
        dirty |= GROUP_STENCIL;
    }
    if (dirty & GROUP_FILL) {
        GLenum mode = rs[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE
                      : rs[RS_FILLMODE] == FILL_POINT   ? GL_POINT
                                                        : GL_FILL;
        glPolygonMode(GL_FRONT_AND_BACK, mode);
    }
    if (dirty & GROUP_STENCIL) {
        if (rs[RS_STENCILENABLE] && _depthStencil)
            glEnable(GL_STENCIL_TEST);
        else
            glDisable(GL_STENCIL_TEST);
        // With two sides, the plain stencil states apply to clockwise triangles and the CCW ones
        // to the others, while reference and masks are shared. With one side, the plain states
        // serve both faces.
        if (rs[RS_TWOSIDEDSTENCILMODE]) {
            // Clockwise as seen is OpenGL's clockwise; the cull mode made that the back face only
            // when it culls clockwise triangles.
            const GLenum clockwise = rs[RS_CULLMODE] == CULL_CW ? GL_BACK : GL_FRONT;
            const GLenum counter = clockwise == GL_BACK ? GL_FRONT : GL_BACK;
            glStencilFuncSeparate(clockwise, glCompare(rs[RS_STENCILFUNC]), GLint(rs[RS_STENCILREF]),
                                  rs[RS_STENCILMASK]);
            glStencilOpSeparate(clockwise, glStencilOperation(rs[RS_STENCILFAIL]),
                                glStencilOperation(rs[RS_STENCILZFAIL]),
                                glStencilOperation(rs[RS_STENCILPASS]));
            glStencilFuncSeparate(counter, glCompare(rs[RS_CCWSTENCILFUNC]), GLint(rs[RS_STENCILREF]),
                                  rs[RS_STENCILMASK]);
            glStencilOpSeparate(counter, glStencilOperation(rs[RS_CCWSTENCILFAIL]),
                                glStencilOperation(rs[RS_CCWSTENCILZFAIL]),
                                glStencilOperation(rs[RS_CCWSTENCILPASS]));
        } else {
            glStencilFunc(glCompare(rs[RS_STENCILFUNC]), GLint(rs[RS_STENCILREF]), rs[RS_STENCILMASK]);
            glStencilOp(glStencilOperation(rs[RS_STENCILFAIL]), glStencilOperation(rs[RS_STENCILZFAIL]),
                        glStencilOperation(rs[RS_STENCILPASS]));
        }
        glStencilMask(rs[RS_STENCILWRITEMASK]);
    }
    if (dirty & GROUP_COLORMASK) {
        std::uint32_t m = rs[RS_COLORWRITEENABLE];
        // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha, so 7 writes colour and leaves
        // alpha alone.
        glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    }
    if (dirty & GROUP_SCISSOR) {
        if (rs[RS_SCISSORTESTENABLE])
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
    }
    _dirtyRenderGroups = 0;
    // Runs before the stages are bound, since generating levels disturbs the active unit and marks
    // the textures dirty, which the loop further down then puts right. A change of sampler alone
    // can make pending levels necessary, so either mark leads here.
    if (_dirtySamplers || _dirtyTextures) {
        for (int stage = 0; stage < MAX_STAGES; ++stage) {
            eGfxTexture* texture = _state.textures[stage];
            if (texture && texture->_mipLevelsPending &&
                _state.samplerStates[stage][SAMP_MIPFILTER] != FILTER_NONE)
                texture->resolveMipLevels();
        }
    }
    if (_dirtySamplers) {
        for (int stage = 0; stage < MAX_STAGES; ++stage) {
            if (!(_dirtySamplers & (1u << stage)))
                continue;
            const std::uint32_t* s = _state.samplerStates[stage];
            GLuint sampler = _samplers[stage];
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(glAddress(s[SAMP_ADDRESSU])));
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(glAddress(s[SAMP_ADDRESSV])));
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                                s[SAMP_MAGFILTER] >= FILTER_LINEAR ? GL_LINEAR : GL_NEAREST);
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                                GLint(glMinFilter(s[SAMP_MINFILTER], s[SAMP_MIPFILTER])));
        }
        _dirtySamplers = 0;
    }
    if (_dirtyTextures) {
        for (int stage = 0; stage < MAX_STAGES; ++stage) {
            if (!(_dirtyTextures & (1u << stage)))
                continue;
            glActiveTexture(GL_TEXTURE0 + GLenum(stage));
            glBindTexture(GL_TEXTURE_2D, _state.textures[stage] ? _state.textures[stage]->_texture : 0);
        }
        // Unit 0 is made active again, so binds made by uploads between draws fall on a known
        // unit.
        glActiveTexture(GL_TEXTURE0);
        _dirtyTextures = 0;
    }
    // Sends the render-state uniforms when this program last saw an older version. glUniform
    // writes to the program GL is using, so _program must be that one. A negative location means
    // the program lacks the uniform.
    if (_program && _program->renderStateVersion != _renderStateVersion) {
        _program->renderStateVersion = _renderStateVersion;
        // A disabled alpha test is sent as one that always passes, so the program needs no
        // separate switch. The reference is scaled to 0 to 1: 128 becomes about 0.502.
        int func = rs[RS_ALPHATESTENABLE] ? int(rs[RS_ALPHAFUNC]) : CMP_ALWAYS;
        if (_program->alphaFuncLocation >= 0)
            glUniform1i(_program->alphaFuncLocation, func);
        if (_program->alphaRefLocation >= 0)
            glUniform1f(_program->alphaRefLocation, float(rs[RS_ALPHAREF] & 0xFF) / 255.0f);
        if (_program->fogEnableLocation >= 0)
            glUniform1i(_program->fogEnableLocation, rs[RS_FOGENABLE] ? 1 : 0);
        if (_program->fogColorLocation >= 0) {
            std::uint32_t c = rs[RS_FOGCOLOR];
            glUniform4f(_program->fogColorLocation, float((c >> 16) & 0xFF) / 255.0f,
                        float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f, 1.0f);
        }
        if (_program->materialSourceLocation >= 0)
            glUniform4i(_program->materialSourceLocation, GLint(rs[RS_DIFFUSEMATERIALSOURCE]),
                        GLint(rs[RS_AMBIENTMATERIALSOURCE]), GLint(rs[RS_SPECULARMATERIALSOURCE]),
                        GLint(rs[RS_EMISSIVEMATERIALSOURCE]));
    }
}

void eGfxDevice::setupAttributes(std::uint32_t buffer, std::uint32_t offset, std::uint32_t stride) {
    const eGfxVertexDecl* decl = _state.vertexDecl;
    // Consecutive draws from the same buffer with the same layout skip the pointer setup. The
    // buffer destructor has to spoil this record, since GL names can be used again.
    if (decl == _attribDecl && buffer == _attribBuffer && offset == _attribOffset && stride == _attribStride)
        return;
    _attribDecl = decl;
    _attribBuffer = buffer;
    _attribOffset = offset;
    _attribStride = stride;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    std::uint32_t enabled = 0;
    if (decl) {
        for (const VertexElement& e : decl->getElements()) {
            if (e.stream != 0)
                continue;
            int location = glformat::attributeLocation(e.usage, e.usageIndex);
            if (location < 0)
                continue;
            // GL takes a byte position in the bound buffer in the form of a pointer: stream offset
            // 64 and element offset 12 give 76.
            const void* pointer = reinterpret_cast<const void*>(std::uintptr_t(offset + e.offset));
            // An unknown type reads as floats, one more than its number.
            gltables::AttributeFormat format =
                gltables::lookup(gltables::ELEMENT_TYPE, e.type,
                                 gltables::AttributeFormat{e.type - DECLTYPE_FLOAT1 + 1, GL_FLOAT, GL_FALSE});
            glVertexAttribPointer(GLuint(location), format.components, format.type, format.normalised,
                                  GLsizei(stride), pointer);
            enabled |= 1u << location;
        }
    }
    // Switches only the arrays that differ from the last layout. Going from locations 0 and 1 to 0
    // and 2 enables 2 and disables 1. A location left off reads its constant attribute value.
    for (int location = 0; location < ATTRIB_COUNT; ++location) {
        bool want = (enabled & (1u << location)) != 0;
        bool has = (_attribEnabled & (1u << location)) != 0;
        if (want && !has)
            glEnableVertexAttribArray(GLuint(location));
        else if (!want && has)
            glDisableVertexAttribArray(GLuint(location));
    }
    _attribEnabled = enabled;
}

void eGfxDevice::noteDraw(int type, int primitives, int vertices) {
    ++_counters.draws;
    _counters.lastType = type;
    _counters.lastPrimitives = primitives;
    _counters.lastVertices = vertices;
}

// The conditions common to all draws: no loss, a program and a target. Callers turn a loss into
// OK, so that a frame carries on, and the other cases into ERR_INVALID_CALL.
bool eGfxDevice::canDraw() const {
    return _lossState == 0 && _program != nullptr && _renderTarget != nullptr;
}

Result eGfxDevice::drawPrimitive(int type, int startVertex, int primCount) {
    if (!canDraw() || primCount <= 0)
        return _lossState ? OK : ERR_INVALID_CALL;
    if (!_state.streamBuffer)
        return ERR_INVALID_CALL;
    flushState();
    setupAttributes(_state.streamBuffer->_buffer, _state.streamOffset, _state.streamStride);
    // The count is in vertices, not primitives: a strip of 4 triangles from vertex 10 draws
    // vertices 10 to 15.
    glDrawArrays(glPrimitive(type), startVertex, vertexCountOf(type, primCount));
    noteDraw(type, primCount, vertexCountOf(type, primCount));
    return OK;
}

Result eGfxDevice::drawIndexedPrimitive(int type, int baseVertex, int, int numVertices, int startIndex,
                                        int primCount) {
    if (!canDraw() || primCount <= 0)
        return _lossState ? OK : ERR_INVALID_CALL;
    if (!_state.streamBuffer || !_state.indices)
        return ERR_INVALID_CALL;
    flushState();
    setupAttributes(_state.streamBuffer->_buffer, _state.streamOffset, _state.streamStride);
    if (_boundElementBuffer != _state.indices->_buffer) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _state.indices->_buffer);
        _boundElementBuffer = _state.indices->_buffer;
    }
    // The start is given in bytes, two per index, so index 6 is at byte 12. GL adds baseVertex to
    // each index it reads; numVertices goes only to the counters.
    glDrawElementsBaseVertex(glPrimitive(type), vertexCountOf(type, primCount), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(std::uintptr_t(startIndex) * 2), baseVertex);
    noteDraw(type, primCount, numVertices);
    return OK;
}

Result eGfxDevice::drawPrimitiveUP(int type, int primCount, const void* vertices, int stride) {
    if (!canDraw() || primCount <= 0)
        return _lossState ? OK : ERR_INVALID_CALL;
    flushState();
    int count = vertexCountOf(type, primCount);
    glBindBuffer(GL_ARRAY_BUFFER, _streamBuffer);
    // New storage is requested for each draw, so GL can keep the old contents for draws still
    // under way instead of waiting for them.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * stride, vertices, GL_STREAM_DRAW);
    setupAttributes(_streamBuffer, 0, std::uint32_t(stride));
    glDrawArrays(glPrimitive(type), 0, count);
    // Drawing from user memory leaves no stream source behind.
    _state.streamBuffer = nullptr;
    _state.streamOffset = 0;
    _state.streamStride = 0;
    noteDraw(type, primCount, count);
    return OK;
}

Result eGfxDevice::drawIndexedPrimitiveUP(int type, int minIndex, int numVertices, int primCount,
                                          const void* indices, int indexFormat, const void* vertices,
                                          int stride) {
    if (!canDraw() || primCount <= 0)
        return _lossState ? OK : ERR_INVALID_CALL;
    if (indexFormat != FMT_INDEX16)
        return ERR_INVALID_CALL;
    flushState();
    int count = vertexCountOf(type, primCount);
    glBindBuffer(GL_ARRAY_BUFFER, _streamBuffer);
    // Indices count from the start of the caller's array, so the vertices before minIndex are
    // uploaded as well: minIndex 10 with 20 vertices sends 30.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(minIndex + numVertices) * stride, vertices, GL_STREAM_DRAW);
    setupAttributes(_streamBuffer, 0, std::uint32_t(stride));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _streamIndexBuffer);
    // The stream index buffer takes over the element binding, and recording it makes the next
    // drawIndexedPrimitive bind its own buffer again.
    _boundElementBuffer = _streamIndexBuffer;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * 2, indices, GL_STREAM_DRAW);
    glDrawElements(glPrimitive(type), count, GL_UNSIGNED_SHORT, nullptr);
    // As after drawPrimitiveUP no stream source remains, and here the indices go too: a buffered
    // draw afterwards must set them again or it fails with ERR_INVALID_CALL.
    _state.streamBuffer = nullptr;
    _state.streamOffset = 0;
    _state.streamStride = 0;
    _state.indices = nullptr;
    noteDraw(type, primCount, numVertices);
    return OK;
}
