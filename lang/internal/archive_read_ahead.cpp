/*
 * Reads a file ahead of its user on a second thread, into a ring of PIECES buffers that next hands
 * out in file order. The reader fills a slot without the lock and publishes it by raising _read;
 * next gives the previous piece back by raising _returned, which frees its slot. Each side sleeps
 * on the one condition variable when the other is behind.
 */
#include "lang/internal/archive_read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

// The piece count rounds up: 10 bytes in pieces of 4 make 3 pieces, the last of 2 bytes.
ArchiveReadAhead::ArchiveReadAhead(int descriptor, long long fileSize, int pieceSize)
    : _descriptor(descriptor), _fileSize(fileSize), _pieceSize(pieceSize),
      _pieceCount((fileSize + pieceSize - 1) / pieceSize),
      _memory(new std::uint8_t[std::size_t(pieceSize) * PIECES]) {
    _thread = std::thread([this] { readPieces(); });
}

ArchiveReadAhead::~ArchiveReadAhead() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Set under the lock, so that a reader about to wait cannot miss it.
        _stop = true;
    }
    _changed.notify_all();
    _thread.join();
}

void ArchiveReadAhead::readPieces() {
    for (long long piece = 0; piece < _pieceCount; ++piece) {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            // The slot is free once the owner has given back the piece that used it last. A reader
            // that must wait waits for half the ring, so that the owner wakes it seldom.
            if (piece - _returned >= PIECES) {
                // If PIECES were 8, piece 8 with nothing returned would wait until 4 pieces are
                // back.
                _resumeAt = piece - PIECES / 2;
                _readerWaits = true;
                while (!_stop && _returned < _resumeAt)
                    _changed.wait(lock);
                _readerWaits = false;
            }
            if (_stop)
                return;
        }
        int slot = int(piece % PIECES);
        long long offset = piece * _pieceSize;
        int wanted = int(std::min<long long>(_pieceSize, _fileSize - offset));
        std::uint8_t* into = _memory.get() + std::size_t(slot) * std::size_t(_pieceSize);
        int done = 0;
        while (done < wanted) {
            ssize_t got = pread(_descriptor, into + done, std::size_t(wanted - done), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            // An error or an early end leaves the piece short and marked failed; the reader still
            // goes on to the next one.
            if (got <= 0)
                break;
            done += int(got);
        }
        _counts[slot] = done;
        _failed[slot] = done != wanted;
        bool wake;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _read = piece + 1;
            wake = _ownerWaits;
        }
        if (wake)
            _changed.notify_all();
    }
}

// Treat a piece's memory as valid only until the following call, which frees its slot for the
// reader.
ArchiveReadAhead::Piece ArchiveReadAhead::next() {
    long long piece = _handed;
    if (piece >= _pieceCount)
        return Piece{nullptr, 0, false};
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // Everything before this piece is given back.
        _returned = piece;
        if (_readerWaits && _returned >= _resumeAt)
            _changed.notify_all();
        while (_read <= piece) {
            _ownerWaits = true;
            _changed.wait(lock);
            _ownerWaits = false;
        }
    }
    ++_handed;
    int slot = int(piece % PIECES);
    return Piece{_memory.get() + std::size_t(slot) * std::size_t(_pieceSize), _counts[slot], _failed[slot]};
}
