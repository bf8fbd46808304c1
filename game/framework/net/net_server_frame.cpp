/*
 * Packs the server's state into a packet of differences and unpacks it on the other side.
 * noteChanges() marks what differs from the frame before; buildServerFrame() sends what differs
 * from the base frame, plus what those marks show for the frames in the window. readServerFrame()
 * takes the parts in the same order and checks them, and applyActorEntry() lays a parsed entry
 * over a record. The entry layout is spelled out in writeActorEntry(), actorEntrySize() and
 * readActorEntry(), which must change together.
 */
#include "game/framework/net/net_server_frame.h"

#include <cmath>
#include <cstring>

namespace {

// Exact comparison, with no tolerance: the smallest movement counts as a change, and a NaN differs
// even from itself.
bool sameFloats(const float* a, const float* b, int n) noexcept {
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The first layer has no weight byte, so 3 layers carry 2 weights and 0 layers carry none.
int weightCount(int layers) noexcept {
    return layers > 0 ? layers - 1 : 0;
}

void writeSpan(eNetWriter& out, eNetSpan span, const char* message, const char* who) {
    out.need(span.size, message, who);
    if (span.size > 0)
        out.put(span.data, span.size);
}

} // namespace

// Compares a record with its base and returns the parts to send. There are two kinds of "no
// parts": -1 means nothing changed, 0 means the state word alone did and an entry is still due.
// Callers must test the sign, not for zero.
int actorEntryBits(const eNetActorRecord& r, const eNetActorRecord& base, float advance) noexcept {
    int bits = 0;
    if (r.holder != base.holder)
        bits |= ACTOR_HOLDER;
    if (r.nodeRefMask != base.nodeRefMask)
        bits |= ACTOR_NODE_REFS;
    if (!sameFloats(r.position, base.position, 3) || !sameFloats(r.velocity, base.velocity, 3))
        bits |= ACTOR_MOTION;
    if (std::memcmp(r.rotation, base.rotation, sizeof r.rotation) != 0)
        bits |= ACTOR_ROTATION;
    if (r.scale != base.scale)
        bits |= ACTOR_SCALE;
    if (r.modelFlags != base.modelFlags)
        bits |= ACTOR_MODEL_FLAGS;
    int n = r.layerCount();
    // A different layer count settles it at once, and the loops below are skipped.
    bool layers = n != base.layerCount();
    // Times are compared with where the base would have run to by now. With a base time of 1.0 and
    // an advance of 0.5, a time of 1.505 needs no entry and 1.52 does. The negated test makes NaN
    // count as changed.
    for (int i = 0; i < n && !layers; ++i)
        layers =
            r.tracks[i] != base.tracks[i] || !(std::fabs(r.times[i] - (base.times[i] + advance)) < 0.01f);
    for (int i = 0; i < weightCount(n) && !layers; ++i)
        layers = r.weights[i] != base.weights[i];
    if (layers)
        bits |= ACTOR_LAYERS;
    if (bits == 0 && r.state == base.state)
        return -1;
    return bits;
}

// Must agree byte for byte with writeActorEntry(), as the room is asked for from this figure. The
// 4 is the index word and the state word. Motion with 2 layers gives 4 + 24 + 5 x 2 + 1 = 39.
int actorEntrySize(int bits, int layers) noexcept {
    int size = 4;
    size += bits & ACTOR_HOLDER ? 2 : 0;
    size += bits & ACTOR_NODE_REFS ? 4 : 0;
    size += bits & ACTOR_MOTION ? 24 : 0;
    size += bits & ACTOR_ROTATION ? 6 : 0;
    size += bits & ACTOR_SCALE ? 4 : 0;
    size += bits & ACTOR_MODEL_FLAGS ? 2 : 0;
    size += bits & ACTOR_LAYERS ? 5 * layers + weightCount(layers) : 0;
    return size;
}

void writeActorEntry(eNetWriter& out, int index, int bits, const eNetActorRecord& r) noexcept {
    // Index and part bits share one word, so the index is masked to keep it from spilling into the
    // bits.
    out.putWord(std::uint16_t((index & ACTOR_INDEX) | bits));
    // The state word goes out even when unchanged: the reader takes the layer count from it before
    // it can size the layers part.
    out.putWord(r.state);
    if (bits & ACTOR_HOLDER)
        out.putWord(std::uint16_t(r.holder));
    if (bits & ACTOR_NODE_REFS)
        out.putDword(r.nodeRefMask);
    if (bits & ACTOR_MOTION) {
        for (float v : r.position)
            out.putFloat(v);
        for (float v : r.velocity)
            out.putFloat(v);
    }
    if (bits & ACTOR_ROTATION)
        for (std::int16_t v : r.rotation)
            out.putWord(std::uint16_t(v));
    if (bits & ACTOR_SCALE)
        out.putFloat(r.scale);
    if (bits & ACTOR_MODEL_FLAGS)
        out.putWord(r.modelFlags);
    if (bits & ACTOR_LAYERS) {
        int n = r.layerCount();
        out.put(r.tracks, n);
        for (int i = 0; i < n; ++i)
            out.putFloat(r.times[i]);
        out.put(r.weights, weightCount(n));
    }
}

// Fills in the change marks of record against the frame before it. Call it once the record's
// states are complete; previous needs at least as many actors, and record.changes must already
// have its size from clear().
void noteChanges(eNetFrameRecord& record, const eNetFrameRecord& previous, const std::uint8_t* actorMode,
                 float step) {
    for (std::size_t i = 0; i < record.actors.size(); ++i) {
        // One frame's step here, while buildServerFrame() uses the time elapsed since its base.
        float advance = actorMode && (actorMode[i] & NET_ACTOR_ADVANCES) ? step : 0.0f;
        record.changes[i] = actorEntryBits(record.actors[i], previous.actors[i], advance);
    }
    record.weaponChanges = 0;
    for (int i = 0; i < NET_MAX_PLAYERS; ++i)
        if (record.weapons[i] != previous.weapons[i])
            record.weaponChanges |= std::uint8_t(1 << i);
    record.maskChanged = record.playersMask != previous.playersMask;
}

// Writes one client's packet and returns its size. Parts go out in the order readServerFrame()
// expects, and a flag bit is set along with each optional part, so a new part needs its place and
// its bit on both sides.
int buildServerFrame(const eSvFrameSource& s, eNetWriter& out, eSvFrameStats* stats) {
    const eNetFrameRecord& current = *s.current;
    const eNetFrameRecord& base = *s.base;
    out.need(NET_MIN_FRAME_PACKET, "sv: pkt/header buffer overrun.");
    out.put("frm!", 4);
    out.putDword(s.echo);
    out.putQword(s.stamp);
    out.putFloat(s.sceneTime);
    // The flags are not known until the parts are written, so a zero word holds their place and is
    // patched at the end.
    int flagsAt = out.size();
    out.putWord(0);
    out.putWord(std::uint16_t(current.bodies.size()));
    std::uint16_t flags = s.toggle ? SV_TOGGLE : 0;

    if (s.sendCrc) {
        out.need(4, "sv: pkt/crc buffer overrun.");
        out.putDword(s.crc);
        flags |= SV_CRC;
    }
    if (s.blockFlags) {
        out.need(2, "sv: pkt/nicks buffer overrun.");
        out.putWord(s.blockFlags);
        for (int i = 0; i < NET_MAX_PLAYERS; ++i)
            if (s.blockFlags & (1 << i)) {
                out.need(NET_PLAYER_ENTRY_SIZE, "sv: pkt/nicks buffer overrun.");
                s.entries[i].write(out);
            }
        // The length byte is asked for together with the text, so the room covers both.
        if (s.blockFlags & BLOCK_TEXT) {
            out.need(1 + s.text.size, "%s: textblk: buffer overrun.", "sv: pkt");
            out.putByte(std::uint8_t(s.text.size));
            writeSpan(out, s.text, "%s: textblk: buffer overrun.", "sv: pkt");
        }
        // No length goes before the net data: the span must already hold the count, indices and
        // bytes that readNetDataBlock() parses.
        if (s.blockFlags & BLOCK_NET_DATA)
            writeSpan(out, s.netData, "%s: netData: buffer overrun.", "sv: netData");
        flags |= SV_BLOCKS;
    }
    bool maskChanged = current.playersMask != base.playersMask;
    std::uint8_t windowWeapons = 0;
    // Gathers changes from the frames in the window, so that a value which went away and came back
    // is sent although it equals the base.
    for (int k = 0; k < s.windowCount; ++k) {
        maskChanged |= s.window[k]->maskChanged;
        windowWeapons |= s.window[k]->weaponChanges;
    }
    if (maskChanged) {
        out.need(1, "sv: pkt/playersMask buffer overrun.");
        out.putByte(current.playersMask);
        flags |= SV_PLAYERS_MASK;
    }
    std::uint8_t weaponMask = 0;
    // If a weapon was 2 in the base, 5 in a window frame and is 2 again now, the window bit still
    // sends the 2. The client's own slot is left out.
    for (int i = 0; i < NET_MAX_PLAYERS; ++i)
        if (i != s.clientSlot && (current.weapons[i] != base.weapons[i] || (windowWeapons & (1 << i))))
            weaponMask |= std::uint8_t(1 << i);
    if (weaponMask) {
        out.need(1, "sv: pkt/weapon buffer overrun.");
        out.putByte(weaponMask);
        for (int i = 0; i < NET_MAX_PLAYERS; ++i)
            if (weaponMask & (1 << i)) {
                out.need(1, "sv: pkt/weapon buffer overrun.");
                out.putByte(current.weapons[i]);
            }
        flags |= SV_WEAPONS;
    }
    if (s.ownRecord) {
        // The size travels in one byte, so longer data is cut to its first 255 bytes.
        int ownSize = s.ownData.size > 255 ? 255 : s.ownData.size;
        out.need(4 + NET_ACTOR_RECORD_SIZE + 1 + ownSize, "sv: pkt/client buffer overrun.");
        out.putFloat(s.frameStep);
        s.ownRecord->write(out);
        out.putByte(std::uint8_t(ownSize));
        if (ownSize > 0)
            out.put(s.ownData.data, ownSize);
        flags |= SV_OWN_PLAYER;
    }
    int entries = 0;
    int actorsAt = out.size();
    for (std::size_t i = 0; i < current.actors.size(); ++i) {
        // Without an actorMode table every actor is a candidate, and none is expected to advance
        // its animation times.
        if (s.actorMode && !(s.actorMode[i] & NET_ACTOR_REPLICATED))
            continue;
        float advance = s.actorMode && (s.actorMode[i] & NET_ACTOR_ADVANCES) ? s.elapsed : 0.0f;
        int bits = actorEntryBits(current.actors[i], base.actors[i], advance);
        // A window mark of -1 has to be skipped, since joining it would set every bit. A mark of 0
        // turns "no entry" into one with just the state word. Values are still taken from the
        // current frame, whichever frame the bits came from.
        for (int k = 0; k < s.windowCount; ++k)
            if (int changed = s.window[k]->changes[i]; changed >= 0)
                bits = (bits < 0 ? 0 : bits) | changed;
        if (bits < 0)
            continue;
        int entrySize = actorEntrySize(bits, current.actors[i].layerCount());
        out.need(entrySize, "sv: pkt/as buffer overrun.");
        writeActorEntry(out, int(i), bits, current.actors[i]);
        ++entries;
        if (s.log)
            std::fprintf(s.log, "actor #%i: bits = 0x%04X, state = 0x%04X, size = %iB.\n", int(i), bits,
                         current.actors[i].state, entrySize);
    }
    int actorBytes = out.size() - actorsAt;
    // The entry count shares the flags word with the part bits; the reader uses it to size its
    // actor list.
    flags |= std::uint16_t(entries & SV_ACTOR_COUNT);
    // Bodies are sent in full in every packet, with no comparison against the base.
    for (std::size_t i = 0; i < current.bodies.size(); ++i) {
        out.need(2 + NET_BODY_RECORD_SIZE, "sv: pkt/bs buffer overrun.");
        // The top four bits mark a body and the low twelve are its index: body 5 goes out as
        // 0xF005.
        out.putWord(std::uint16_t(i | 0xF000));
        current.bodies[i].write(out);
    }
    out.need(1, "sv: pkt/rplh buffer overrun.");
    out.putByte(std::uint8_t(s.rplCount));
    // Replicator frames are copied whole and in the order given; the reader finds their ends by
    // the length word they start with.
    for (int i = 0; i < s.rplCount; ++i) {
        const eNetFrameRecord& f = *s.rplFrames[i];
        out.need(f.rpl.size(), "sv: pkt/rpl buffer overrun.");
        out.put(f.rpl.data(), f.rpl.size());
    }
    out.patchWord(flagsAt, flags);
    if (stats)
        *stats = {entries, actorBytes};
    return out.size();
}

bool readTextBlock(eNetReader& in, eNetSpan& text) noexcept {
    int length = in.byte();
    text.data = in.take(length);
    // A failed take gives a null pointer, and the size follows it to zero so that the span never
    // claims bytes it lacks.
    text.size = text.data ? length : 0;
    return in.ok();
}

// Reads a count, then an index and its bytes for each buffer. The sizes come from tables and not
// from the packet, so both sides must hold the same table or the bytes after the first mismatch
// are misread.
bool readNetDataBlock(eNetReader& in, const eNetTables& tables, eSvFrame& frame) noexcept {
    int count = in.byte();
    // Failing the reader also keeps the loop below from starting, as it tests in.ok().
    if (count > tables.netDataBuffers)
        in.fail();
    frame.netDataCount = 0;
    for (int i = 0; i < count && in.ok(); ++i) {
        int index = in.byte();
        if (index >= tables.netDataBuffers) {
            in.fail();
            break;
        }
        int size = tables.netDataSizes[index];
        const std::uint8_t* bytes = in.take(size);
        frame.netDataIndex[i] = std::uint8_t(index);
        frame.netData[i] = {bytes, bytes ? size : 0};
        frame.netDataCount = i + 1;
    }
    return in.ok();
}

// Copies just the parts the entry's bits name. The other fields of e.record were not read from
// this packet and may hold anything, so r keeps its own values there; the state word is taken in
// any case.
void applyActorEntry(const eNetActorEntry& e, eNetActorRecord& r) noexcept {
    const eNetActorRecord& s = e.record;
    r.state = s.state;
    if (e.bits & ACTOR_HOLDER)
        r.holder = s.holder;
    if (e.bits & ACTOR_NODE_REFS)
        r.nodeRefMask = s.nodeRefMask;
    if (e.bits & ACTOR_MOTION) {
        std::memcpy(r.position, s.position, sizeof r.position);
        std::memcpy(r.velocity, s.velocity, sizeof r.velocity);
    }
    if (e.bits & ACTOR_ROTATION)
        std::memcpy(r.rotation, s.rotation, sizeof r.rotation);
    if (e.bits & ACTOR_SCALE)
        r.scale = s.scale;
    if (e.bits & ACTOR_MODEL_FLAGS)
        r.modelFlags = s.modelFlags;
    if (e.bits & ACTOR_LAYERS) {
        std::memcpy(r.tracks, s.tracks, sizeof r.tracks);
        std::memcpy(r.times, s.times, sizeof r.times);
        std::memcpy(r.weights, s.weights, sizeof r.weights);
    }
}

namespace {

// Returns null on success, else the reason. Index and layer count are checked before the parts are
// read, because the layers part is sized by that count.
const char* readActorEntry(eNetReader& in, const eNetTables& tables, eNetActorEntry& e) {
    std::uint16_t word = in.word();
    e.index = word & ACTOR_INDEX;
    e.bits = std::uint16_t(word & ~ACTOR_INDEX);
    eNetActorRecord& r = e.record;
    r.state = in.word();
    if (!in.ok())
        return "actor entry cut short";
    if (e.index >= tables.actors)
        return "actor index out of range";
    // The count can be as high as 7 on the wire, and the loop over r.times below would run past
    // its 4 elements.
    if (r.layerCount() > NET_MAX_LAYERS)
        return "more than 4 animation layers";
    if (e.bits & ACTOR_HOLDER)
        r.holder = std::int16_t(in.word());
    if (e.bits & ACTOR_NODE_REFS)
        r.nodeRefMask = in.dword();
    if (e.bits & ACTOR_MOTION) {
        for (float& v : r.position)
            v = in.real();
        for (float& v : r.velocity)
            v = in.real();
    }
    if (e.bits & ACTOR_ROTATION)
        for (std::int16_t& v : r.rotation)
            v = std::int16_t(in.word());
    if (e.bits & ACTOR_SCALE)
        r.scale = in.real();
    if (e.bits & ACTOR_MODEL_FLAGS)
        r.modelFlags = in.word();
    if (e.bits & ACTOR_LAYERS) {
        int n = r.layerCount();
        in.get(r.tracks, n);
        for (int i = 0; i < n; ++i)
            r.times[i] = in.real();
        in.get(r.weights, weightCount(n));
    }
    return in.ok() ? nullptr : "actor entry cut short";
}

} // namespace

// Parses a whole packet into f and returns null, or a reason at the first thing wrong. By then f
// may be partly overwritten, so its contents count only after a null return.
const char* readServerFrame(const std::uint8_t* data, int size, const eNetTables& tables, eSvFrame& f) {
    if (size < NET_MIN_FRAME_PACKET)
        return "shorter than a frame header";
    if (size > NET_MAX_PACKET_SIZE)
        return "longer than a packet";
    if (std::memcmp(data, "frm!", 4) != 0)
        return "no frame tag";
    // The reader starts after the 4-byte tag, so its positions are 4 less than offsets into data.
    eNetReader in(data + 4, size - 4);
    f.echo = in.dword();
    f.stamp = in.qword();
    f.sceneTime = in.real();
    f.flags = in.word();
    int actorCount = f.flags & SV_ACTOR_COUNT;
    f.bodyCount = in.word();
    if (actorCount > tables.actors)
        return "more actor entries than actors";
    // The builder sends every body, so the count must match exactly; the second test bounds the
    // writes to f.bodies.
    if (f.bodyCount != tables.bodies || f.bodyCount > NET_MAX_BODIES)
        return "body count differs from the level's";
    if (f.flags & SV_CRC)
        f.crc = in.dword();
    // f may carry values from an earlier packet, so absent blocks are emptied here. The crc,
    // playersMask, frameStep and own fields are not, and must be read only when their flag is set.
    f.blockFlags = 0;
    f.text = {};
    f.netDataCount = 0;
    if (f.flags & SV_BLOCKS) {
        f.blockFlags = in.word();
        for (int i = 0; i < NET_MAX_PLAYERS; ++i)
            if (f.blockFlags & (1 << i) && !f.entries[i].read(in))
                return "bad player entry";
        if (f.blockFlags & BLOCK_TEXT && !readTextBlock(in, f.text))
            return "text block cut short";
        if (f.blockFlags & BLOCK_NET_DATA && !readNetDataBlock(in, tables, f))
            return "bad net-data block";
    }
    if (f.flags & SV_PLAYERS_MASK)
        f.playersMask = in.byte();
    f.weaponMask = 0;
    if (f.flags & SV_WEAPONS) {
        f.weaponMask = in.byte();
        // The builder leaves the part out when no weapon is due, so a zero mask marks a malformed
        // packet.
        if (f.weaponMask == 0)
            return "empty weapons part";
        for (int i = 0; i < NET_MAX_PLAYERS; ++i)
            if (f.weaponMask & (1 << i))
                f.weapons[i] = in.byte();
    }
    f.ownData = {};
    if (f.flags & SV_OWN_PLAYER) {
        f.frameStep = in.real();
        if (!f.own.read(in))
            return "bad own player record";
        int n = in.byte();
        f.ownData.data = in.take(n);
        f.ownData.size = f.ownData.data ? n : 0;
    }
    // Catches short reads in the parts above that did not check for themselves, before the actor
    // list is sized.
    if (!in.ok())
        return "cut short before the actors";
    f.actors.resize(std::size_t(actorCount));
    for (eNetActorEntry& e : f.actors)
        if (const char* why = readActorEntry(in, tables, e))
            return why;
    for (int i = 0; i < f.bodyCount; ++i) {
        std::uint16_t word = in.word();
        f.bodies[i].index = word & 0x0FFF;
        // The word is judged only while the reader is good; a packet that ends among the bodies is
        // reported after the loop instead.
        if (in.ok() && ((word & 0xF000) != 0xF000 || f.bodies[i].index >= tables.bodies))
            return "bad body index";
        f.bodies[i].record.read(in);
    }
    f.rplCount = in.byte();
    if (!in.ok())
        return "cut short before the replicator frames";
    if (f.rplCount > NET_HISTORY_FRAMES)
        return "more than 64 replicator frames";
    int start = in.position();
    for (int i = 0; i < f.rplCount; ++i) {
        int length = in.word();
        // The length counts its own two bytes, so 10 means 8 more follow, and anything below 2 is
        // refused before it can give a negative take.
        if (!in.ok() || length < 2 || length > E_MAX_RPL_BUFFER_SIZE || !in.take(length - 2))
            return "bad replicator frame length";
    }
    // The span covers the frames with their length words and points into data, so the packet must
    // outlive its use; the 4 adds the tag back.
    f.rpl = {data + 4 + start, in.position() - start};
    // Leftover bytes mean the two sides disagree about the layout, so the packet is refused even
    // though its parts parsed.
    if (in.remaining() != 0)
        return "bytes after the last part";
    return nullptr;
}
