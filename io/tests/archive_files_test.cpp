#include "io/erpk_writer.h"
#include "io/file_not_found_exception.h"
#include "io/file_system.h"
#include "io/pak_writer.h"
#include "io/zst1_writer.h"
#include "lang/archive.h"
#include "lang/boxes.h"
#include "lang/core_classes.h"
#include "lang/math/srp.h"
#include "lang/msg.h"
#include "testing/file_layer_test.h"

#include <filesystem>

namespace {

// A node with a shared name, a transform and children: reading takes short cuts for the
// name's back-reference and the transform while they lie whole in the read buffer.
class SpanNode : public eRefCounter {
    E_CLASS(SpanNode)

    void serialize(Archive& archive) override {
        eRefCounter::serialize(archive);
        archive.serializeString(name);
        transform.serialize(archive);
        archive.serializeArray(children);
    }

    eString name;
    eSRP transform = eSRP::identity();
    eArray<eRef<SpanNode>> children;
};

// A node with runs of plain values: each run is read in one piece while it lies whole in the
// read buffer.
class RunNode : public eRefCounter {
    E_CLASS(RunNode)

    void serialize(Archive& archive) override {
        eRefCounter::serialize(archive);
        archive.serializeArray(values);
        archive.serializePoint3Array(points);
    }

    eArray<float> values;
    eArray<ePoint3> points;
};

} // namespace

eTypeInfo RunNode::typeInfo{"RunNode", 0x7E57F002, &eRefCounter::typeInfo, eCreate<RunNode>, noMsgHandler, 0};
std::uint32_t RunNode::classId = 0;
eTypeInfo SpanNode::typeInfo{"SpanNode",        0x7E57F001,   &eRefCounter::typeInfo,
                             eCreate<SpanNode>, noMsgHandler, 0};
std::uint32_t SpanNode::classId = 0;

namespace {

class ArchiveFilesTest : public FileLayerTest {
protected:
    void SetUp() override {
        registerCoreClasses();
        installArchiveFileAccess();
    }

    // A graph whose archive spans several read buffers: two messages sharing one long text.
    static eRef<eRefMsg> sampleGraph() {
        eString text(std::string(300000, 'q').c_str());
        eRef<eStringMsg> inner(new eStringMsg(eString("inner"), text));
        eRef<eRefMsg> outer(new eRefMsg(text, inner));
        return outer;
    }

    static void expectSample(eObject* root) {
        ASSERT_NE(root, nullptr);
        eRef<eRefMsg> outer(static_cast<eRefMsg*>(root));
        ASSERT_TRUE(outer->isKindOf(&eRefMsg::typeInfo));
        auto* inner = static_cast<eStringMsg*>(outer->object());
        ASSERT_NE(inner, nullptr);
        EXPECT_STREQ(inner->name().c_str(), "inner");
        EXPECT_EQ(inner->value().length(), 300000);
        EXPECT_EQ(inner->value().block(), outer->name().block());
    }

    Bytes archiveBytes() {
        eRef<eRefMsg> graph = sampleGraph();
        Archive archive;
        archive.beginWrite(177, false);
        archive.serializeRef(graph);
        archive.endWrite();
        return Bytes(archive.data(), archive.data() + archive.size());
    }
};

TEST_F(ArchiveFilesTest, AnArchiveFileRoundTrips) {
    std::string path = root + "/local/levels/graph.ar";
    std::filesystem::create_directories(root + "/local/levels");
    eRef<eRefMsg> graph = sampleGraph();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(saveObjectToArchive(path.c_str(), graph, 177, false));
    std::string log = testing::internal::GetCapturedStderr();
    Bytes bytes = fileBytes("local/levels/graph.ar");
    EXPECT_EQ(log, "Archive saved '" + path + "' (" + std::to_string(bytes.size()) + " bytes, 4 refs)\n");
    expectSample(loadObjectFromArchive("Levels\\GRAPH.ar", 139, 177));
}

TEST_F(ArchiveFilesTest, AFailedSaveKeepsThePreviousArchive) {
    std::string path = root + "/local/quick.ar";
    eRef<eRefMsg> graph = sampleGraph();
    ASSERT_TRUE(saveObjectToArchive(path.c_str(), graph, 177, false));
    Bytes previous = fileBytes("local/quick.ar");
    testing::internal::CaptureStderr();
    RawFS::failWritesAfter(20);
    eRef<eIntMsg> other(new eIntMsg(eString("other"), 5));
    EXPECT_FALSE(saveObjectToArchive(path.c_str(), other, 177, false));
    RawFS::failWritesAfter(-1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Can't save archive to file '" + path + "'"), std::string::npos) << log;
    EXPECT_EQ(fileBytes("local/quick.ar"), previous);
}

TEST_F(ArchiveFilesTest, MissingAndTruncatedArchiveFilesAreErrors) {
    EXPECT_THROW(loadObjectFromArchive("none.ar", 139, 177), eFileNotFoundException);
    Bytes bytes = archiveBytes();
    bytes.pop_back(), bytes.pop_back();
    put("remote/cut.ar", bytes);
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    EXPECT_EQ(fatalMessage([] { loadObjectFromArchive("cut.ar", 139, 177); }),
              "cut.ar: the archive ends early (2 more bytes wanted).");
}

TEST_F(ArchiveFilesTest, ArchivesLoadFromThePackedArchive) {
    ErpkWriter writer;
    writer.add("levels\\graph.ar", archiveBytes(), true);
    put("remote/media.erpk", writer.build());
    openPackedArchive();
    eFS::beginGroup("level", "en");
    expectSample(loadObjectFromArchive("levels/graph.ar", 139, 177));
    eFS::endGroup();
}

// Each child takes 48 bytes; shifting them by every amount up to that puts every part of a
// child (its tag, class id, name reference, transform, count) across the end of a read buffer.
TEST_F(ArchiveFilesTest, FieldsAcrossTheEndOfAReadBufferReadBack) {
    if (!TypeInfo::getTypeInfoByName("SpanNode"))
        Object::registerClass(eRegistrationOf<SpanNode>());
    constexpr int CHILDREN = Archive::READ_BUFFER_SIZE / 48 + 100;
    for (int shift = 0; shift < 48; ++shift) {
        eRef<SpanNode> parent(new SpanNode);
        parent->name = eString(std::string(std::size_t(shift), 'p').c_str());
        eString shared("child");
        for (int i = 0; i < CHILDREN; ++i) {
            eRef<SpanNode> child(new SpanNode);
            child->name = shared;
            child->transform =
                eSRP(float(i), eQuat(0.5f, float(i), 0.25f, 1.0f), ePoint3(1.0f, 2.0f, float(-i)));
            parent->children.push(child);
        }
        std::string name = "span" + std::to_string(shift) + ".ar";
        testing::internal::CaptureStderr();
        ASSERT_TRUE(saveObjectToArchive((root + "/local/" + name).c_str(), parent, 177, false));
        testing::internal::GetCapturedStderr();

        eRef<SpanNode> read(static_cast<SpanNode*>(loadObjectFromArchive(name.c_str(), 139, 177)));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->name.length(), shift);
        ASSERT_EQ(read->children.count(), CHILDREN) << "shift " << shift;
        const eString::Block* block = read->children[0]->name.block();
        for (int i = 0; i < CHILDREN; ++i) {
            const SpanNode& child = *read->children[i];
            ASSERT_EQ(child.name.block(), block) << "shift " << shift << ", child " << i;
            ASSERT_EQ(child.transform, parent->children[i]->transform)
                << "shift " << shift << ", child " << i;
        }
        EXPECT_STREQ(read->children[0]->name.c_str(), "child");
    }
}

// Each node takes 52 bytes (tag, class id, a count and three floats, a count and two points);
// shifting them by every amount up to that puts every part of both runs across the end of a read
// buffer.
TEST_F(ArchiveFilesTest, RunsAcrossTheEndOfAReadBufferReadBack) {
    if (!TypeInfo::getTypeInfoByName("SpanNode"))
        Object::registerClass(eRegistrationOf<SpanNode>());
    if (!TypeInfo::getTypeInfoByName("RunNode"))
        Object::registerClass(eRegistrationOf<RunNode>());
    constexpr int NODES = Archive::READ_BUFFER_SIZE / 52 + 100;
    for (int shift = 0; shift < 52; ++shift) {
        eRef<SpanNode> parent(new SpanNode);
        parent->name = eString(std::string(std::size_t(shift), 'p').c_str());
        eRef<SpanNode> holder(new SpanNode);
        parent->children.push(holder);
        std::vector<eRef<RunNode>> nodes;
        for (int i = 0; i < NODES; ++i) {
            eRef<RunNode> node(new RunNode);
            for (int v = 0; v < 3; ++v)
                node->values.push(float(i) + 0.25f * float(v));
            node->points.push(ePoint3(float(i), 1.0f, 2.0f));
            node->points.push(ePoint3(3.0f, float(-i), 4.0f));
            nodes.push_back(node);
        }
        Archive archive;
        archive.beginWrite(177, false);
        archive.serializeRef(parent);
        for (eRef<RunNode>& node : nodes)
            archive.serializeRef(node);
        archive.endWrite();
        std::string name = "runs" + std::to_string(shift) + ".ar";
        put("local/" + name, Bytes(archive.data(), archive.data() + archive.size()));

        Archive reader;
        reader.openRead(name.c_str());
        reader.beginRead(139, 177, false);
        eRef<SpanNode> readParent;
        reader.serializeRef(readParent);
        for (int i = 0; i < NODES; ++i) {
            eRef<RunNode> node;
            reader.serializeRef(node);
            ASSERT_NE(node, nullptr);
            ASSERT_EQ(node->values.count(), 3) << "shift " << shift << ", node " << i;
            ASSERT_EQ(node->values[2], float(i) + 0.5f) << "shift " << shift << ", node " << i;
            ASSERT_EQ(node->points.count(), 2) << "shift " << shift << ", node " << i;
            ASSERT_EQ(node->points[1], ePoint3(3.0f, float(-i), 4.0f)) << "shift " << shift << ", node " << i;
        }
        reader.endRead();
    }
}

// A parent with enough children (48 bytes each) that its archive spans many read pieces; a large
// plain file is read a few pieces ahead on a second thread.
eRef<SpanNode> manyChildren(int count) {
    if (!TypeInfo::getTypeInfoByName("SpanNode"))
        Object::registerClass(eRegistrationOf<SpanNode>());
    eRef<SpanNode> parent(new SpanNode);
    parent->name = eString("parent");
    eString shared("child");
    parent->children.reserve(count);
    for (int i = 0; i < count; ++i) {
        eRef<SpanNode> child(new SpanNode);
        child->name = shared;
        child->transform = eSRP(float(i), eQuat(0.5f, float(i), 0.25f, 1.0f), ePoint3(1.0f, 2.0f, float(-i)));
        parent->children.push(child);
    }
    return parent;
}

Bytes archiveOf(eRef<SpanNode> root) {
    Archive archive;
    archive.beginWrite(177, false);
    archive.serializeRef(root);
    archive.endWrite();
    return Bytes(archive.data(), archive.data() + archive.size());
}

constexpr int MANY_CHILDREN = 6 * Archive::READ_AHEAD_SIZE / 48;

TEST_F(ArchiveFilesTest, ALargeArchiveFileReadsAheadToTheSameGraph) {
    eRef<SpanNode> parent = manyChildren(MANY_CHILDREN);
    Bytes bytes = archiveOf(parent);
    ASSERT_GT(bytes.size(), std::size_t(4 * Archive::READ_AHEAD_SIZE));
    // A size that is not a whole number of pieces: the last piece is short.
    ASSERT_NE(bytes.size() % Archive::READ_BUFFER_SIZE, 0u);
    put("local/many.ar", bytes);
    for (int round = 0; round < 2; ++round) {
        eRef<SpanNode> read(static_cast<SpanNode*>(loadObjectFromArchive("many.ar", 139, 177)));
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->children.count(), MANY_CHILDREN);
        const eString::Block* block = read->children[0]->name.block();
        for (int i = 0; i < MANY_CHILDREN; ++i) {
            ASSERT_EQ(read->children[i]->name.block(), block) << "child " << i;
            ASSERT_EQ(read->children[i]->transform, parent->children[i]->transform) << "child " << i;
        }
        EXPECT_STREQ(read->children[0]->name.c_str(), "child");
    }
    // Data ending early is found at the same place as in a small file.
    bytes.resize(bytes.size() - 3);
    put("local/many_cut.ar", bytes);
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    EXPECT_EQ(fatalMessage([] { loadObjectFromArchive("many_cut.ar", 139, 177); }),
              "many_cut.ar: the archive ends early (3 more bytes wanted).");
}

// A file cut short after it was opened: the piece the second thread could not read in full is read
// again the ordinary way, from its own offset, and the file layer reports the short read.
TEST_F(ArchiveFilesTest, AFileCutShortWhileReadingAheadIsTheFileLayersReadError) {
    put("local/shrinks.ar", archiveOf(manyChildren(MANY_CHILDREN)));
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    EXPECT_EQ(fatalMessage([&] {
                  Archive reader;
                  reader.openRead("shrinks.ar");
                  // Nothing is taken before the first field, so only the few pieces the ring
                  // holds can have been read; the cut lies well past them.
                  std::filesystem::resize_file(root + "/local/shrinks.ar",
                                               std::uintmax_t(16 * Archive::READ_BUFFER_SIZE + 1000));
                  reader.beginRead(139, 177, false);
                  eRef<SpanNode> read;
                  reader.serializeRef(read);
              }),
              "Unable to read file - no data (readBytes=1000, requestedBytes=262144).");
}

class StreamedArchiveTest : public ArchiveFilesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StreamedArchiveTest, ArchivesLoadStraightFromTheStreamBuffers) {
    PakWriter writer("level");
    writer.addItem("before.txt", bytesOf("x"));
    writer.addItem("levels\\graph.ar", archiveBytes());
    writer.addItem("after.txt", bytesOf("after"));
    Bytes stream = writer.build();
    if (GetParam())
        put("remote/level.PAKz", makeZst1(stream, 1));
    else
        put("remote/level.PAK", stream);
    setStreamCompression(GetParam());
    eFS::enableStreaming();
    eFS::beginGroup("level", "en");
    expectSample(loadObjectFromArchive("levels\\graph.ar", 139, 177));
    EXPECT_EQ(readThroughLayer("after.txt"), bytesOf("after"));
    eFS::finishGroup();
    eFS::endGroup();
}

TEST_P(StreamedArchiveTest, ADamagedArchiveInAStreamLeavesTheStreamUsable) {
    Bytes damaged = archiveBytes();
    damaged[12] = 0x7F; // the root's tag
    PakWriter writer("level");
    writer.addItem("bad.ar", damaged);
    writer.addItem("after.txt", bytesOf("after"));
    Bytes stream = writer.build();
    if (GetParam())
        put("remote/level.PAKz", makeZst1(stream, 1));
    else
        put("remote/level.PAK", stream);
    setStreamCompression(GetParam());
    eFS::enableStreaming();
    eFS::beginGroup("level", "en");
    EXPECT_EQ(fatalMessage([] { loadObjectFromArchive("bad.ar", 139, 177); }),
              "bad.ar: reference tag 127 names entry 125, but only 0 entries were read.");
    EXPECT_EQ(readThroughLayer("after.txt"), bytesOf("after"));
    eFS::endGroup();
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, StreamedArchiveTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Compressed" : "Plain";
                         });

} // namespace
