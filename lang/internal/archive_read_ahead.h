// Reads a large archive file in pieces on a thread of its own, a few pieces ahead of the parsing, so
// that copying the next piece out of the system's cache overlaps parsing the current one. Pieces
// come back in order; each stays valid until the next call to next(). A piece the system could not
// read in full comes back marked failed, and the caller reads it again the ordinary way, which
// reports the fault. Owned and used by one thread; the reading thread is joined on destruction.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class ArchiveReadAhead {
public:
    static constexpr int PIECES = 8;

    struct Piece {
        const std::uint8_t* data = nullptr;
        int count = 0;
        // The system returned an error or fewer bytes than the file holds there.
        bool failed = false;
    };

    // descriptor stays open until this is destroyed.
    ArchiveReadAhead(int descriptor, long long fileSize, int pieceSize);
    ~ArchiveReadAhead();
    ArchiveReadAhead(const ArchiveReadAhead&) = delete;
    ArchiveReadAhead& operator=(const ArchiveReadAhead&) = delete;

    // Gives back the previous piece and waits for the next; count 0 past the end.
    Piece next();

private:
    void readPieces();

    const int _descriptor;
    const long long _fileSize;
    const int _pieceSize;
    const long long _pieceCount;
    std::unique_ptr<std::uint8_t[]> _memory;
    int _counts[PIECES] = {};
    bool _failed[PIECES] = {};

    std::mutex _mutex;
    std::condition_variable _changed;
    // Pieces read so far, and pieces the owner has given back.
    long long _read = 0;
    long long _returned = 0;
    bool _stop = false;
    bool _readerWaits = false;
    // What _returned must reach before a waiting reader goes on.
    long long _resumeAt = 0;
    bool _ownerWaits = false;
    // Pieces handed to the owner; it holds the last of them.
    long long _handed = 0;

    std::thread _thread;
};
