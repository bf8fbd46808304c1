// The per-frame digest test aids: with an environment variable naming a file, one line
// "<frame> <crc32>" at the end of every frame (frame 0 is the first after a level launched), so
// that two runs can be compared frame by frame. Written through the shared digest writer; nothing
// is registered or written without the variable. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/digest_file.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

class eFrameDigest : public ePreRestartCallback, public ePostTickCallback {
public:
    using Checksum = std::uint32_t (*)();

    // The variable's name is kept, not copied: pass a literal.
    eFrameDigest(const char* variable, Checksum checksum) noexcept : _file(variable), _checksum(checksum) {}
    virtual ~eFrameDigest() = default;

    void onPreRestart() override { _frame = 0; }
    void onPostTick() override;
    // Closes the file; the next line reads the variable again.
    void reset() { _file.reset(); }

private:
    eDigestFile _file;
    Checksum _checksum;
    std::int64_t _frame = 0;
};

// Registers one Digest (default-constructed; a launch and an end-of-frame callback) with the
// application when variable names a file. A later call replaces the digest of the earlier one.
template <class Digest>
void installFrameDigest(eApplication& application, const char* variable) {
    const char* path = std::getenv(variable);
    if (!path || !*path)
        return;
    static std::unique_ptr<Digest> digest;
    digest = std::make_unique<Digest>();
    application.addPreRestartCallback(digest.get());
    application.addPostTickCallback(digest.get());
}
