/*
 * Tests the byte record that carries a hero's state to its copy on another machine: motion, rates,
 * surface kinds, flags, an optional edge, then each client's bytes behind a length byte. The
 * gadget called history writes the record and peer reads it. Clients are matched by position,
 * since the record holds no names, so both sides add theirs in the same order. Edges travel as an
 * index into a shared table, which a test must fill first. A record that does not fit is dropped
 * whole and counted.
 */
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/geo_edge.h"
#include "gadgets/hero/tests/history_test_support.h"
#include "platform/debug_keys.h"
#include "testing/output_capture.h"

#include <sstream>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A client whose record is a fixed run of bytes; it keeps what it was last given.
class ByteClient : public eReplicationClient {
public:
    explicit ByteClient(Bytes bytes) : written(std::move(bytes)) {}
    int writeReplica(std::uint8_t* buffer) override {
        std::copy(written.begin(), written.end(), buffer);
        return int(written.size());
    }
    // Reads are counted apart from the bytes, so that a read of 0 bytes can be told from no read.
    void readReplica(const std::uint8_t* buffer, int size) override {
        ++reads;
        read.assign(buffer, buffer + size);
    }
    void dumpReplica(std::ostream& stream, const std::uint8_t*, int size) override {
        stream << "bytes.count = " << size << "\n";
    }
    Bytes written;
    Bytes read;
    int reads = 0;
};

// Writes one byte too many for its length byte.
class WideClient : public ByteClient {
public:
    WideClient() : ByteClient(Bytes(256, 0x11)) {}
};

class HistoryReplica : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        history->addReplicaClient(&three);
        history->addReplicaClient(&empty);
        actor->motionVector = ePoint3(1, 2, 3);
        history->yawRate = 0.5f;
        history->pitchRate = 0.25f;
        history->rollRate = -1.0f;
        // The kinds and flags are set directly, with no trace behind them, so the expected bytes
        // are fixed.
        history->ceilType = 3;
        history->groundType = 0x2000000D;
        history->envState = 0x21;

        other = makeActor("peer");
        peer = new eHistory;
        peer->addReplicaClient(&peerThree);
        peer->addReplicaClient(&peerEmpty);
        Gadget* base = peer.get();
        // The qualified call runs only the base class's begin, so peer gets its actor without the
        // set-up that eHistory's own begin does, such as the demand for a collision box.
        base->Gadget::begin(other.get(), nullptr);
    }
    void TearDown() override {
        // The edge table is shared by the whole class. A test that filled it swaps it for one
        // without a level before the base class takes down the rest.
        if (edges) {
            eHistory::releaseEdgeTable();
            eHistory::acquireEdgeTable(nullptr);
        }
        HistoryTest::TearDown();
    }

    // The level's edges: "ledge0" and "ledge1" below one group, numbered by the table.
    void useEdges() {
        edges = new eGroup(eString("level"));
        // The order of attachment gives the numbers: "ledge0" becomes edge 0 and "ledge1" edge 1.
        for (const char* name : {"ledge0", "ledge1"}) {
            auto* edge = new eGeoEdge;
            edge->setName(eString(name));
            edges->attachChild(edge, -1);
        }
        // The table is released first, so that acquiring it again numbers the edges of this group.
        eHistory::releaseEdgeTable();
        eHistory::acquireEdgeTable(edges.get());
        ASSERT_EQ(eHistory::edgeCount(), 2);
    }

    Bytes written() {
        // The record is written into a buffer of full capacity and then cut to the size that
        // writeReplica answers.
        Bytes buffer(eHistory::REPLICA_CAPACITY);
        buffer.resize(std::size_t(history->writeReplica(buffer.data())));
        return buffer;
    }

    ByteClient three{Bytes{0xAA, 0xBB, 0xCC}};
    ByteClient empty{Bytes{}};
    // The peer's clients have nothing to write, as they are only there to receive.
    ByteClient peerThree{Bytes{}};
    ByteClient peerEmpty{Bytes{}};
    eRef<Actor> other;
    eRef<eHistory> peer;
    eRef<eGroup> edges;
};

// The first 36 bytes of a record, lowest byte first: six floats and three 32-bit values. The edge
// index follows at 36 and 37, which makes the fixed 38, and the first client's length byte is at
// 38.
const Bytes FIXED_PART = {
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // motion (1, 2, 3)
    0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0xBF, // rates 0.5, 0.25, -1
    0x03, 0x00, 0x00, 0x00,                                                 // ceiling: ear
    0x0D, 0x00, 0x00, 0x20,                                                 // ground: hurt lava
    0x21, 0x00, 0x00, 0x00,                                                 // flags
};

TEST_F(HistoryReplica, TheRecordWithoutAnEdgeIsTheFixedPartAndEachClientBehindItsLength) {
    Bytes expected = FIXED_PART;
    // 0xFFFF in the index means no edge. Then come length 3 with its bytes and length 0 with none,
    // so the record has 38 + 4 + 1 = 43 bytes.
    expected.insert(expected.end(), {0xFF, 0xFF, 0x03, 0xAA, 0xBB, 0xCC, 0x00});
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(expected.size(), std::size_t(eHistory::REPLICA_SIZE + 4 + 1));
}

TEST_F(HistoryReplica, TheRecordWithAnEdgeCarriesItsIndexAndTwelveFloats) {
    useEdges();
    history->edgeOwner = eHistory::edge(1);
    history->edgeNormal = ePoint3(0, 0, 1);
    history->edgeNavyPoint = ePoint3(2, 0, 0);
    history->edgeLocalBegin = ePoint3(-1, 0, 0);
    history->edgeLocalEnd = ePoint3(1, 0, 0);
    Bytes expected = FIXED_PART;
    expected.insert(expected.end(), {0x01, 0x00});
    // The order is normal, navy point, local begin, local end. These 48 bytes raise the fixed part
    // from 38 to 86, and the clients' 5 make 91.
    const float floats[12] = {0, 0, 1, 2, 0, 0, -1, 0, 0, 1, 0, 0};
    for (float f : floats) {
        std::uint8_t b[4];
        putReplicaFloat(b, f);
        expected.insert(expected.end(), b, b + 4);
    }
    expected.insert(expected.end(), {0x03, 0xAA, 0xBB, 0xCC, 0x00});
    Bytes bytes = written();
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), std::size_t(eHistory::REPLICA_EDGE_SIZE + 5));

    peer->readReplica(bytes.data(), int(bytes.size()));
    EXPECT_EQ(peer->edgeOwner, eHistory::edge(1));
    EXPECT_EQ(peer->edgeNavyPoint, ePoint3(2, 0, 0));
    EXPECT_EQ(peer->edgeLocalEnd, ePoint3(1, 0, 0));

    // An edge the table does not hold travels as none.
    eRef<eGeoEdge> stray(new eGeoEdge);
    // The edge is not among those numbered, so the index is 0xFFFF and the 48 bytes of floats are
    // left out as well.
    history->edgeOwner = stray.get();
    bytes = written();
    EXPECT_EQ(bytes[36], 0xFF);
    EXPECT_EQ(bytes[37], 0xFF);
    EXPECT_EQ(bytes.size(), std::size_t(eHistory::REPLICA_SIZE + 5));
}

TEST_F(HistoryReplica, ReadingRestoresTheStateSoThatNoEventsFollowAndFeedsEveryClient) {
    Bytes bytes = written();
    peer->readReplica(bytes.data(), int(bytes.size()));
    EXPECT_EQ(eHistory::droppedReplicas(), 0);
    EXPECT_EQ(other->motionVector, ePoint3(1, 2, 3));
    EXPECT_EQ(peer->rollRate, -1.0f);
    EXPECT_EQ(peer->groundType, 0x2000000D);
    // The previous values are set to the ones just read. If they kept their old values, the next
    // comparison would take the whole state for a change and send its events again.
    EXPECT_EQ(peer->groundTypePrev, 0x2000000D);
    EXPECT_EQ(peer->ceilTypePrev, 3);
    EXPECT_EQ(peer->envStatePrev, 0x21u);
    EXPECT_EQ(peer->edgeOwner, nullptr);
    EXPECT_EQ(peerThree.read, (Bytes{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(peerEmpty.reads, 1) << "a client of 0 bytes is still read";
    EXPECT_TRUE(peerEmpty.read.empty());
}

TEST_F(HistoryReplica, TheDumpListsTheFieldsThenEachClient) {
    Bytes bytes = written();
    std::ostringstream text;
    history->dumpReplica(text, bytes.data(), int(bytes.size()));
    // Kinds and flags are printed as eight hex digits, and a record without an edge still gets a
    // line for it.
    EXPECT_EQ(text.str(), "history.motionV    = (1, 2, 3)\n"
                          "history.yawRate    = 0.5\n"
                          "history.pitchRate  = 0.25\n"
                          "history.rollRate   = -1\n"
                          "history.ceilType   = 0x00000003\n"
                          "history.groundType = 0x2000000D\n"
                          "history.envState   = 0x00000021\n"
                          "history.edgeOwner = <null>\n"
                          "bytes.count = 3\n"
                          "bytes.count = 0\n");

    useEdges();
    history->edgeOwner = eHistory::edge(0);
    history->edgeNormal = ePoint3(0, 1, 0);
    bytes = written();
    text.str("");
    history->dumpReplica(text, bytes.data(), int(bytes.size()));
    // The edge is named by its path from the group, which the reader gets from the index through
    // the table.
    EXPECT_NE(text.str().find("history.edgeOwner      = level/ledge0\n"
                              "history.edgeNormal     = (0, 1, 0)\n"),
              std::string::npos)
        << text.str();

    // The debug key dumps one record read, then lets go.
    setDebugKeyCount('i', 1);
    std::string out = stdoutOf([&] { peer->readReplica(bytes.data(), int(bytes.size())); });
    EXPECT_NE(out.find("// ------"), std::string::npos);
    EXPECT_NE(out.find("history.edgeOwner      = level/ledge0"), std::string::npos);
    EXPECT_FALSE(isDebugKeyToggled('i'));
}

TEST_F(HistoryReplica, EveryHostileRecordIsDroppedCountedAndChangesNothing) {
    useEdges();
    const Bytes good = written();
    // Changes bytes in place, so the record keeps its 43 bytes and only the meaning of the changed
    // ones differs.
    auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> values) {
        Bytes bytes = good;
        std::copy(values.begin(), values.end(), bytes.begin() + std::ptrdiff_t(at));
        return bytes;
    };
    auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(size)); };
    // The fixed part with nine empty clients: each is well formed alone, so only the limit of 8
    // can refuse it.
    Bytes nineClients(good.begin(), good.begin() + eHistory::REPLICA_SIZE);
    nineClients.insert(nineClients.end(), 9, 0x00);
    // Edge 1 does exist, but an index other than 0xFFFF calls for 86 bytes and the record has 43.
    Bytes edgeTooShort = with(36, {0x01, 0x00});
    // Keeps the first client, 1 length byte and 3 of content, and cuts off the second one's length
    // byte.
    Bytes oneClient = cut(eHistory::REPLICA_SIZE + 4);
    Bytes extraClient = good;
    extraClient.push_back(0x00);

    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    // The bytes left are counted after the length byte: with 43 in all, the one at 38 leaves 4 and
    // the one at 42 leaves 0.
    const Case cases[] = {
        {"nothing", {}, "0 bytes, shorter than the fixed 38"},
        {"one byte short of the fixed part", cut(37), "37 bytes, shorter than the fixed 38"},
        {"an edge the table lacks", with(36, {0x02, 0x00}), "edge 2 outside the table of 2"},
        {"an edge of index 0xFFFE", with(36, {0xFE, 0xFF}), "edge 65534 outside the table of 2"},
        {"an edge without its 48 bytes", edgeTooShort, "shorter than the fixed 86 with an edge"},
        {"a length byte past the end", with(38, {0xC8}), "client 0 of 200 bytes with 4 left"},
        {"a last length byte past the end", with(42, {0x01}), "client 1 of 1 bytes with 0 left"},
        {"nine clients", nineClients, "more than 8 clients"},
        {"fewer clients than the actor has", oneClient, "holds 1 clients, the actor has 2"},
        {"more clients than the actor has", extraClient, "holds 3 clients, the actor has 2"},
    };
    int count = 0;
    for (const Case& c : cases) {
        // The records hold a roll rate of -1, so 7 survives only if nothing was applied, even when
        // the fault comes in the last client.
        peer->rollRate = 7.0f;
        peerThree.reads = 0;
        std::string out = stdoutOf([&] { peer->readReplica(c.bytes.data(), int(c.bytes.size())); });
        ++count;
        EXPECT_EQ(eHistory::droppedReplicas(), count) << c.what;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.what << ": " << out;
        EXPECT_NE(out.find(std::to_string(count) + " so far"), std::string::npos) << c.what;
        EXPECT_EQ(peer->rollRate, 7.0f) << c.what << ": nothing is applied";
        EXPECT_EQ(peerThree.reads, 0) << c.what;
        std::ostringstream dump;
        // The dump checks the record too but does not add to the dropped count, or the next row's
        // count would be off.
        peer->dumpReplica(dump, c.bytes.data(), int(c.bytes.size()));
        EXPECT_EQ(dump.str().rfind("history: malformed replica (", 0), 0u) << c.what;
    }
    // A null buffer is dropped and counted even though the size of 50 would be long enough.
    stdoutOf([&] { peer->readReplica(nullptr, 50); });
    EXPECT_EQ(eHistory::droppedReplicas(), count + 1);
}

// A length byte holds at most 255, so 256 cannot be written down. This stops the writer instead of
// sending a wrong length that would shift everything after it.
TEST_F(HistoryReplica, AClientWritingMoreThanItsLengthByteHoldsIsFatalNamingItsClass) {
    WideClient wide;
    history->addReplicaClient(&wide);
    std::string message = fatalMessage([&] { written(); });
    EXPECT_NE(message.find("WideClient"), std::string::npos) << message;
    EXPECT_NE(message.find("wrote 256 bytes"), std::string::npos) << message;
}

} // namespace
