/*
 * Records the packets a transport receives and plays them back as a transport of its own. The
 * recorder stamps each packet with the scene clock and appends it to the demo file. The player
 * always reads one record header ahead: the pending header tells receive when its packet is due,
 * and its absence tells update that the demo is over. Both sides must agree on the record layout
 * and on the end mark. Connect comes first, since it opens the file that the reads and writes use.
 */
#include "game/framework/net/net_demo.h"

#include "engine/scene/core/scene.h"
#include "game/framework/net/net_datagram.h"
#include "io/host_path.h"
#include "io/raw_file.h"
#include "platform/fatal_error.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The reports that name their source; the line is not fixed.
constexpr eErrorSite RECORDER_NOT_CREATED{"NetDemoRecorder", 0};
constexpr eErrorSite PLAYER_NOT_OPENED{"NetDemoPlayer", 0};
constexpr char RECORD_MAGIC[4] = {'d', 'f', 'r', 'm'};
constexpr char END_MAGIC[4] = {'e', 'n', 'd', '!'};

// Without a current scene the time is 0, so the player then holds back a record stamped 2.5 unless
// its frame is -1.
float currentSceneSeconds() {
    eScene* scene = eScene::current();
    return scene ? scene->animation()->time() : 0.0f;
}

// An empty std::function would throw when called, so it is replaced once here and the callers need
// no test.
eSceneClock orDefault(eSceneClock clock) {
    return clock ? std::move(clock) : eSceneClock(currentSceneSeconds);
}

void putLittle32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getLittle32(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return value;
}

} // namespace

std::string netDemoPath() {
    return hostPath("c:/demos/demo01.edemo");
}

eNetDemoRecorder::eNetDemoRecorder(eNetDrv* wrapped, eSceneClock clock)
    : _wrapped(wrapped), _clock(orDefault(std::move(clock))) {}

// Only close writes the end mark, so call it first: a player that runs out of file without finding
// the mark stops with a fatal report.
eNetDemoRecorder::~eNetDemoRecorder() {
    if (_file)
        std::fclose(_file);
    delete _wrapped;
}

bool eNetDemoRecorder::connect(const char* address, int argument) {
    // The transport goes first, so a failed connection leaves an existing demo file untouched.
    if (!_wrapped->connect(address, argument))
        return false;
    std::string path = netDemoPath();
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    forgetDirectoryListings();
    if (_file)
        std::fclose(_file);
    const char* kind = nullptr;
    _file = RawFS::openPlainStream(path.c_str(), "wb+", &kind);
    if (!_file && kind)
        eErrorfAt(RECORDER_NOT_CREATED, "unable to create file '%s': it is %s, not a regular file.",
                  path.c_str(), kind);
    if (!_file)
        eErrorfAt(RECORDER_NOT_CREATED, "unable to create file '%s'.", path.c_str());
    std::printf("eNetDemoRecorder: file %s created.\n", path.c_str());
    return true;
}

void eNetDemoRecorder::writeBytes(const void* data, int size) {
    if (size > 0 &&
        std::fwrite(data, 1, static_cast<std::size_t>(size), _file) != static_cast<std::size_t>(size))
        eErrorf("eNetDemoRecorder.writeBytes(): unable to write %i bytes.", size);
}

int eNetDemoRecorder::receive(int* netID, int* frameID, void* buffer, int capacity) {
    int size = _wrapped->receive(netID, frameID, buffer, capacity);
    // Polls that return nothing leave no record; the caller gets the wrapped transport's result
    // unchanged either way.
    if (_file && size > 0) {
        std::uint8_t header[16];
        std::memcpy(header, RECORD_MAGIC, 4);
        float time = _clock();
        // The float is stored as its bit pattern, so the player compares against exactly the time
        // recorded here.
        std::uint32_t timeBits;
        std::memcpy(&timeBits, &time, 4);
        putLittle32(header + 4, timeBits);
        putLittle32(header + 8, static_cast<std::uint32_t>(*frameID));
        putLittle32(header + 12, static_cast<std::uint32_t>(size));
        writeBytes(header, sizeof header);
        writeBytes(buffer, size);
    }
    return size;
}

void eNetDemoRecorder::close() {
    _wrapped->close();
    if (!_file)
        return;
    writeBytes(END_MAGIC, 4);
    // A player may open the demo while this program still runs.
    std::FILE* file = _file;
    // Cleared before the result is tested, because fclose gives up the stream even when it fails
    // and the destructor must not close it again.
    _file = nullptr;
    if (std::fclose(file) != 0)
        eErrorf("eNetDemoRecorder.writeBytes(): unable to write %i bytes.", 4);
}

eNetDemoPlayer::eNetDemoPlayer(eSceneClock clock) : _clock(orDefault(std::move(clock))) {}

eNetDemoPlayer::~eNetDemoPlayer() {
    close();
}

bool eNetDemoPlayer::connect(const char*, int) {
    // Drops the file and state of an earlier run, so the same player can connect again and replay
    // from the start.
    close();
    _connected = _disconnected = _pending = false;
    _path = netDemoPath();
    const char* kind = nullptr;
    _file = RawFS::openPlainStream(_path.c_str(), "rb", &kind);
    if (!_file && kind)
        eErrorfAt(PLAYER_NOT_OPENED, "unable to open file '%s': it is %s, not a regular file.", _path.c_str(),
                  kind);
    if (!_file)
        eErrorfAt(PLAYER_NOT_OPENED, "unable to open file '%s'.", _path.c_str());
    std::printf("eNetDemoPlayer: file %s opened.\n", _path.c_str());
    // Decides _pending before the first update, which relies on it to tell a running demo from a
    // finished one.
    readRecordHeader();
    return true;
}

void eNetDemoPlayer::close() {
    if (_file)
        std::fclose(_file);
    _file = nullptr;
    _pending = false;
}

void eNetDemoPlayer::readBytes(void* data, int size) {
    // Taken before the read, so that adding the bytes actually read gives the place where the data
    // stopped.
    long offset = std::ftell(_file);
    std::size_t got = std::fread(data, 1, static_cast<std::size_t>(size), _file);
    if (got != static_cast<std::size_t>(size)) {
        // The fixed report names neither; the line before it does.
        std::printf("eNetDemoPlayer: '%s' %s at offset %ld.\n", _path.c_str(),
                    std::ferror(_file) ? "cannot be read" : "ends", offset + long(got));
        eErrorf("eNetDemoPlayer.readBytes(): unable to read %i bytes.", size);
    }
}

void eNetDemoPlayer::readRecordHeader() {
    // The fifth byte stays zero and ends the string for the "%s" in the report below.
    char magic[5] = {};
    readBytes(magic, 4);
    if (std::memcmp(magic, END_MAGIC, 4) == 0) {
        _pending = false;
        return;
    }
    if (std::memcmp(magic, RECORD_MAGIC, 4) != 0)
        eErrorf("Wrong frame magic '%s'.", magic);
    // Reads only time and frame, 8 bytes. The size field stays unread, so the file position rests
    // on it until receive takes the packet.
    std::uint8_t fields[8];
    readBytes(fields, sizeof fields);
    std::uint32_t timeBits = getLittle32(fields);
    std::memcpy(&_pendingTime, &timeBits, 4);
    _pendingFrame = static_cast<std::int32_t>(getLittle32(fields + 4));
    _pending = true;
}

void eNetDemoPlayer::update(eNetConnectNotify& notify) {
    // The two notices never share an update: even a demo holding just the end mark connects in one
    // and disconnects in the next.
    if (!_connected) {
        _connected = true;
        notify.connection(PEER_NET_ID, "[demo]");
    } else if (!_pending && !_disconnected) {
        _disconnected = true;
        notify.disconnection(PEER_NET_ID);
    }
}

int eNetDemoPlayer::receive(int* netID, int* frameID, void* buffer, int capacity) {
    if (!_pending)
        return 0;
    // A packet stamped 2.5 waits while the clock shows 2.4 and is returned at 2.5. Nothing is read
    // while waiting, so the call can be repeated freely.
    if (_pendingFrame != -1 && _pendingTime > _clock())
        return 0;
    long offset = std::ftell(_file);
    std::uint8_t sizeBytes[4];
    readBytes(sizeBytes, 4);
    auto size = static_cast<std::int32_t>(getLittle32(sizeBytes));
    // Both size tests must come before the payload read, which writes that many bytes into the
    // caller's buffer.
    if (size < 0 || size > NET_MAX_PAYLOAD)
        eErrorf("'%s': bad record size %i at offset %li.", _path.c_str(), size, offset);
    if (size > capacity)
        eErrorf("'%s': record of %i bytes at offset %li exceeds the buffer of %i bytes.", _path.c_str(), size,
                offset, capacity);
    readBytes(buffer, size);
    *netID = PEER_NET_ID;
    *frameID = _pendingFrame;
    // Looks ahead at once: after the last packet this finds the end mark and clears _pending, so
    // the next update reports the disconnection.
    readRecordHeader();
    return size;
}
