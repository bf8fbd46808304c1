/*
 * Checks that object graphs survive a trip through Archive bytes and that damaged bytes end in an
 * exact error message. save() writes a graph into a byte vector, the tests compare or edit single
 * words of it, load() rebuilds the objects and loadError() hands back the fatal text instead.
 * SetUp must have registered TestNode, AbstractNode and Holder first, because an object is stored
 * under its class id. A reference is one tag word: 0 starts a new entry, 1 is null, and n from 2
 * up names entry n - 2. Objects and string blocks share that numbering.
 */
#include "lang/archive.h"
#include "lang/boxes.h"
#include "lang/core_classes.h"
#include "lang/math/srp.h"
#include "lang/msg.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// A damaged archive leaves the objects read before the damage to their fate: the process
// ends after the fatal error. The tests of damaged archives ignore those leaks.
using LeaksIgnored = __lsan::ScopedDisabler;
#else
struct LeaksIgnored {};
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// The order of the calls in serialize is the byte layout. Tests that patch fixed offsets or forge
// records depend on it, so a new field here moves the offsets and sizes they expect.
class TestNode : public eRefCounter {
    E_CLASS(TestNode)

    void serialize(Archive& archive) override {
        eRefCounter::serialize(archive);
        archive.serialize(value);
        archive.serializeString(name);
        archive.serializeRef(child);
        archive.serializeObject(peer);
        archive.serializeArray(children);
        // Archives below version 20 do not hold this field. The branch is taken in both
        // directions, so it also sets the field of a node being saved.
        if (archive.version() >= 20)
            archive.serialize(added);
        else
            added = -7;
    }

    std::int32_t value = 0;
    eString name;
    eRef<TestNode> child;
    TestNode* peer = nullptr; // not counted
    eArray<eRef<TestNode>> children;
    std::int32_t added = 0;
};

// Never created: its record has no factory.
class AbstractNode : public eRefCounter {
    E_CLASS(AbstractNode)
};

// A plain record behind a typed pointer.
struct Extent {
    float low = 0, high = 0;
    void serialize(Archive& archive) {
        archive.serialize(low);
        archive.serialize(high);
    }
};

class Holder : public eRefCounter {
    E_CLASS(Holder)

    ~Holder() override {
        // Extents made by reading belong to the holder; those a test sets by hand stay with the
        // test. Both pointers may name one record, so the second is deleted only when it differs.
        if (ownsExtents) {
            delete first;
            if (second != first)
                delete second;
        }
    }
    void serialize(Archive& archive) override {
        eRefCounter::serialize(archive);
        archive.serializeTypedPointer(first);
        archive.serializeTypedPointer(second);
        archive.serializeObject(node);
        archive.serializeString(wide);
        archive.serializePoint3Array(points);
        archive.serializeArray(numbers);
        archive.serializeArray(names);
        TypeInfo::serializeRef(archive, type);
        archive.serialize(flag);
        if (archive.isReading())
            ownsExtents = true;
    }

    Extent* first = nullptr;
    Extent* second = nullptr;
    bool ownsExtents = false;
    TestNode* node = nullptr;
    eWString wide;
    eArray<ePoint3> points;
    eArray<float> numbers;
    eArray<eString> names;
    const eTypeInfo* type = nullptr;
    bool flag = false;
};

} // namespace

eTypeInfo TestNode::typeInfo{"TestNode",        0x7E570001,   &eRefCounter::typeInfo,
                             eCreate<TestNode>, noMsgHandler, 0};
// DeeplyNestedObjectsAreRefused writes this value as a class id, so registration has to replace
// the 0 before a test body runs.
std::uint32_t TestNode::classId = 0;
// Registered so that its id is found, yet flagged abstract: an archive naming it gets the abstract
// object error, not the unknown class one.
eTypeInfo AbstractNode::typeInfo{"AbstractNode", 0x7E570002,   &eRefCounter::typeInfo,
                                 eCreateNothing, noMsgHandler, eTypeInfo::ABSTRACT};
std::uint32_t AbstractNode::classId = 0;
eTypeInfo Holder::typeInfo{"Holder", 0x7E570003, &eRefCounter::typeInfo, eCreate<Holder>, noMsgHandler, 0};
std::uint32_t Holder::classId = 0;

namespace {

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerCoreClasses();
        // SetUp runs before each test while registered classes outlast it, so a class already
        // found by name is not registered again.
        for (const eClassRegistration& registration :
             {eRegistrationOf<TestNode>(), eRegistrationOf<AbstractNode>(), eRegistrationOf<Holder>()})
            if (!TypeInfo::getTypeInfoByName(registration.record->name()))
                Object::registerClass(registration);
        setErrorfQuiet(true);
    }

    static Bytes save(eObject* root, int version = 177) {
        Archive archive;
        archive.beginWrite(version, false);
        archive.serializeObject(root);
        archive.endWrite();
        return Bytes(archive.data(), archive.data() + archive.size());
    }

    // The loader returns a bare pointer that holds no reference yet, and the eRef takes the first
    // one. The cast is unchecked, so T must be the class of the saved root or one of its bases. A
    // null root gives an empty eRef.
    template <class T = eRefCounter>
    static eRef<T> load(const Bytes& bytes, int minimum = 139, int current = 177) {
        eObject* root = loadObjectFromArchive(bytes.data(), int(bytes.size()), minimum, current);
        return eRef<T>(static_cast<T*>(root));
    }

    // Runs a load that is expected to fail and returns the text of the fatal error. The guard has
    // to live across the whole load, because that is when the abandoned objects are allocated.
    static std::string loadError(const Bytes& bytes, int minimum = 139, int current = 177) {
        [[maybe_unused]] LeaksIgnored leaksIgnored;
        return fatalMessage([&] { load(bytes, minimum, current); });
    }
};

// Copies the bytes because an offset in a byte vector need not be aligned for a 32-bit read. The
// caller must keep at + 4 within the vector.
std::int32_t wordAt(const Bytes& bytes, std::size_t at) {
    std::int32_t word;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

void putWord(Bytes& bytes, std::size_t at, std::int32_t word) {
    std::memcpy(bytes.data() + at, &word, 4);
}

Bytes words(std::initializer_list<std::int32_t> list) {
    Bytes bytes;
    for (std::int32_t word : list) {
        bytes.resize(bytes.size() + 4);
        putWord(bytes, bytes.size() - 4, word);
    }
    return bytes;
}

// Builds the 12 bytes before the first tag: magic, version and entry count. Fixed offsets such as
// 12 and 16 in the tests follow from this size.
Bytes header(int version, int count) {
    Bytes bytes = {'v', 'e', 'l', 'k'};
    Bytes rest = words({version, count});
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(ArchiveTest, ANullRootIsTheHeaderAndOneTag) {
    Bytes bytes = save(nullptr);
    // The whole archive is 16 bytes: a 12 byte header whose count is 0, since null makes no entry,
    // then tag 1.
    EXPECT_EQ(bytes, header(177, 0) + words({1}));
    EXPECT_EQ(load(bytes).get(), nullptr);
}

TEST_F(ArchiveTest, SharedObjectsAreStoredOnceAndReadBackShared) {
    eRef<TestNode> root(new TestNode);
    eRef<TestNode> shared(new TestNode);
    shared->value = 42;
    root->children.push(eRef<TestNode>(new TestNode));
    root->children.push(eRef<TestNode>(new TestNode));
    // The shared node is written in full under the first child. The second child stores just a tag
    // naming that entry, so the reader must hand out the same pointer twice.
    root->children[0]->child = shared;
    root->children[1]->child = shared;
    root->children[1]->peer = root;
    root->peer = root; // a cycle through an uncounted pointer

    Bytes bytes = save(root);
    EXPECT_EQ(wordAt(bytes, 8), 4 + 1) << "four objects and the one (empty) name block";

    eRef<TestNode> read = load<TestNode>(bytes);
    ASSERT_NE(read.get(), nullptr);
    ASSERT_EQ(read->children.count(), 2);
    EXPECT_EQ(read->peer, read.get());
    EXPECT_EQ(read->children[1]->peer, read.get());
    EXPECT_EQ(read->children[0]->child.get(), read->children[1]->child.get());
    EXPECT_EQ(read->children[0]->child->value, 42);
    EXPECT_EQ(read->children[0]->child->refCount(), 2) << "one reference per holding field";
    EXPECT_EQ(read->children[0]->refCount(), 1);
    EXPECT_EQ(read->refCount(), 1) << "the archive takes no reference of its own";
}

TEST_F(ArchiveTest, ACountedCycleReadsBackAsACycle) {
    eRef<TestNode> a(new TestNode), b(new TestNode);
    a->child = b;
    b->child = a;
    Bytes bytes = save(a);
    // The two nodes hold each other, so one link must be cut by hand or neither count would reach
    // 0. The bytes were saved before that, with the cycle whole.
    b->child = nullptr;

    eRef<TestNode> read = load<TestNode>(bytes);
    EXPECT_EQ(read->child->child.get(), read.get());
    read->child->child = nullptr;
}

TEST_F(ArchiveTest, StringBlocksAreStoredOncePerArchive) {
    eRef<TestNode> root(new TestNode);
    eRef<TestNode> other(new TestNode);
    root->child = other;
    root->name = "shared text";
    other->name = root->name;
    Bytes sharing = save(root);
    other->name = eString("shared text", 11); // same text, another block
    Bytes separate = save(root);
    // With a shared block the second name is a lone tag word. A separate block has a tag word too,
    // now 0, but a length word and 11 characters follow it, which makes 15 bytes more.
    EXPECT_EQ(separate.size(), sharing.size() + 11 + 4) << "the second block costs its length and characters";

    eRef<TestNode> read = load<TestNode>(sharing);
    EXPECT_STREQ(read->name.c_str(), "shared text");
    EXPECT_EQ(read->name.block(), read->child->name.block());
    eRef<TestNode> readSeparate = load<TestNode>(separate);
    EXPECT_NE(readSeparate->name.block(), readSeparate->child->name.block());
}

TEST_F(ArchiveTest, EveryFormRoundTrips) {
    eRef<Holder> holder(new Holder);
    Extent extent{1.5f, 2.5f};
    holder->first = &extent;
    holder->second = &extent;
    holder->node = nullptr;
    holder->wide = eWString(u"grüße \u2019 ok");
    holder->points.push(ePoint3(1, 2, 3));
    holder->points.push(ePoint3(-4, 5.5f, 6));
    holder->numbers.push(0.25f);
    holder->names.push(eString("one"));
    holder->names.push(eString(""));
    holder->type = &TestNode::typeInfo;
    holder->flag = true;
    Bytes bytes = save(holder);

    eRef<Holder> read = load<Holder>(bytes);
    ASSERT_NE(read->first, nullptr);
    EXPECT_EQ(read->first, read->second) << "a shared record is read once";
    EXPECT_EQ(read->first->high, 2.5f);
    EXPECT_EQ(read->wide, holder->wide);
    ASSERT_EQ(read->points.count(), 2);
    EXPECT_EQ(read->points[1], ePoint3(-4, 5.5f, 6));
    ASSERT_EQ(read->numbers.count(), 1);
    EXPECT_EQ(read->numbers[0], 0.25f);
    ASSERT_EQ(read->names.count(), 2);
    EXPECT_STREQ(read->names[0].c_str(), "one");
    EXPECT_TRUE(read->names[1].isEmpty());
    EXPECT_EQ(read->type, &TestNode::typeInfo);
    EXPECT_TRUE(read->flag);
}

TEST_F(ArchiveTest, MessagesKeepNameSenderAndTheirArchivedValue) {
    eRef<eRefMsg> carrier(new eRefMsg(eString("carry"), new eInt(7)));
    // The original sender needs this eRef as its owner, because the carrier does not count it. The
    // copy read below has no such owner and is deleted by hand.
    eRef<eFloat> sender(new eFloat(0.5f));
    carrier->setSender(sender);
    eRef<eRefMsg> readCarrier = load<eRefMsg>(save(carrier));
    EXPECT_STREQ(readCarrier->name().c_str(), "carry");
    ASSERT_NE(readCarrier->sender(), nullptr);
    EXPECT_EQ(static_cast<eFloat*>(readCarrier->sender())->getValue(), 0.5f);
    ASSERT_NE(readCarrier->object(), nullptr);
    EXPECT_EQ(static_cast<eInt*>(readCarrier->object())->getValue(), 7);
    EXPECT_EQ(readCarrier->object()->refCount(), 1);
    delete readCarrier->sender(); // senders are not counted

    // The four parts are nonzero, so zeros after the load show that the archive did not carry
    // them.
    eRef<eQuatMsg> quat(new eQuatMsg(eString("turn"), eQuat(1, 2, 3, 4)));
    eRef<eQuatMsg> readQuat = load<eQuatMsg>(save(quat));
    EXPECT_STREQ(readQuat->name().c_str(), "turn");
    EXPECT_EQ(*readQuat->getValue(), eQuat(0, 0, 0, 0)) << "the value is not archived";

    for (eMsg* msg : std::initializer_list<eMsg*>{
             new eFloatMsg(eString("f"), 2.5f), new eIntMsg(eString("i"), -3),
             new eBoolMsg(eString("b"), true), new eStringMsg(eString("s"), eString("text"))}) {
        eRef<eMsg> original(msg);
        Bytes bytes = save(original);
        eRef<eMsg> read = load<eMsg>(bytes);
        EXPECT_EQ(read->getTypeInfo(), original->getTypeInfo());
        EXPECT_EQ(save(read), bytes) << original->getTypeInfo()->name();
    }
}

TEST_F(ArchiveTest, TheTransformIsScaleThenRotationThenPosition) {
    eSRP srp(2.0f, eQuat(0.1f, 0.2f, 0.3f, 0.4f), ePoint3(5, 6, 7));
    Archive archive;
    archive.beginWrite(177, false);
    // The transform is serialized directly, not as an object, so no tag or class id precedes it
    // and the first float sits right after the 12 byte header.
    srp.serialize(archive);
    archive.endWrite();
    float values[8];
    std::memcpy(values, archive.data() + 12, sizeof values);
    const float expected[8] = {2.0f, 0.1f, 0.2f, 0.3f, 0.4f, 5, 6, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(values[i], expected[i]) << i;

    Archive reader;
    reader.openRead(archive.data(), archive.size());
    reader.beginRead(139, 177, false);
    eSRP read = eSRP::identity();
    read.serialize(reader);
    reader.endRead();
    EXPECT_EQ(read, srp);
}

TEST_F(ArchiveTest, FieldsOfLaterVersionsTakeTheirDefaultInOlderArchives) {
    eRef<TestNode> node(new TestNode);
    node->added = 5;
    // The version 20 save has to come first: saving at version 19 overwrites the node's own added
    // with -7.
    EXPECT_EQ(load<TestNode>(save(node, 20), 6, 20)->added, 5);
    EXPECT_EQ(load<TestNode>(save(node, 19), 6, 20)->added, -7);
}

TEST_F(ArchiveTest, TheCountWordDependsOnTheVersion) {
    // An archive of version 6 carries the count only when it is exactly 150 bytes long.
    Bytes nullRoot = words({1});
    // The archives of versions 6, 7 and 10 built here are 12 bytes long: magic, version and tag.
    // Those with a count are 16. Version 6 is far from 150 bytes here, so the word after the
    // version must be read as the tag.
    struct Case {
        int version;
        bool withCount;
    } cases[] = {{6, false}, {7, false}, {10, false}, {11, true}, {177, true}};
    for (const Case& c : cases) {
        Bytes bytes = c.withCount ? header(c.version, 0) + nullRoot
                                  : Bytes{'v', 'e', 'l', 'k'} + words({c.version}) + nullRoot;
        EXPECT_EQ(load(bytes, 6, 177).get(), nullptr) << c.version;
    }
    eRef<TestNode> node(new TestNode);
    // The 44 bytes are the header (12), tag and class id (8), value (4), name tag and length (8),
    // then child, peer and the children count (12). Version 6 has no added, and the writer stores
    // the count word all the same.
    node->name = std::string(106, 'x').c_str(); // 44 bytes of header and fields besides
    Bytes exactly150 = save(node, 6);
    ASSERT_EQ(exactly150.size(), 150u);
    EXPECT_STREQ(load<TestNode>(exactly150, 6, 20)->name.c_str(), node->name.c_str());
}

TEST_F(ArchiveTest, TheHeaderIsChecked) {
    // 178 is one past the current version and 138 one short of the minimum, so both ends of the
    // range are tested right at the edge. Only the version that is too new adds the required one
    // to the message.
    EXPECT_EQ(loadError(header(178, 0) + words({1})),
              "<memory>: invalid archive version 178 (versions: required: 178, current: 177, minimum: 139).");
    EXPECT_EQ(loadError(header(138, 0) + words({1})),
              "<memory>: invalid archive version 138 (versions: current: 177, minimum: 139).");
    // The magic is shown as a word with its lowest byte first, so V, E, L, K (56, 45, 4C, 4B in
    // hex) appear reversed as 4B4C4556.
    EXPECT_EQ(loadError(Bytes{'V', 'E', 'L', 'K'} + words({177, 0, 1})),
              "<memory>: invalid archive magic [0x4B4C4556].");
    EXPECT_EQ(loadError(header(177, -1) + words({1})), "<memory>: bad entry count -1 in the archive header.");
}

TEST_F(ArchiveTest, TheCountWrittenCountsObjectsStringsAndAddedObjects) {
    eRef<TestNode> a(new TestNode), b(new TestNode);
    a->name = "a";
    b->name = "b";
    Archive archive;
    archive.beginWrite(177, true);
    // Each object gets its entry here, before its fields are written, and the count includes it
    // just as if a reference had led to it.
    archive.addObject(a);
    archive.addObject(b);
    a->serialize(archive);
    b->serialize(archive);
    archive.endWrite();
    EXPECT_EQ(wordAt(Bytes(archive.data(), archive.data() + archive.size()), 8), 2 + 2);
}

TEST_F(ArchiveTest, StateOnlyArchivesOverwriteExistingObjects) {
    eRef<TestNode> scene(new TestNode), observer(new TestNode);
    scene->value = 1;
    scene->peer = observer;
    observer->value = 2;
    observer->name = "eye";
    Archive writer;
    writer.beginWrite(177, true);
    writer.addObject(scene);
    writer.addObject(observer);
    scene->serialize(writer);
    observer->serialize(writer);
    writer.endWrite();

    eRef<TestNode> liveScene(new TestNode), liveObserver(new TestNode);
    Archive reader;
    reader.openRead(writer.data(), writer.size());
    reader.beginRead(139, 177, true);
    EXPECT_TRUE(reader.stateOnly());
    // The reader must add its objects in the writer's order, because a back-reference carries only
    // an entry number: the scene's peer was the second object added, so it becomes liveObserver.
    // The serialize calls must keep the writer's order too, as they alone decide which object
    // takes which bytes.
    reader.addObject(liveScene);
    reader.addObject(liveObserver);
    liveScene->serialize(reader);
    liveObserver->serialize(reader);
    reader.endRead();
    EXPECT_EQ(liveScene->value, 1);
    EXPECT_EQ(liveScene->peer, liveObserver.get()) << "references to the roots are back-references";
    EXPECT_EQ(liveObserver->value, 2);
    EXPECT_STREQ(liveObserver->name.c_str(), "eye");
}

// Damaged archives: each edit of a good archive and the error it must give.
TEST_F(ArchiveTest, DamagedArchivesAreClearErrors) {
    // The child is reached twice and shares the root's name block, so the archive holds both a
    // string and an object back-reference. Three entries result: root 0, its name 1, the child 2.
    eRef<TestNode> root(new TestNode);
    root->name = "root";
    root->child = new TestNode;
    root->child->name = root->name;
    root->children.push(root->child);
    const Bytes good = save(root);
    // The layout: header (12), root: tag 0, id, value, name (tag 0, 4, "root"), child (tag 0, id, value,
    // name back-ref, child null, peer null, 0 children, added), peer null, children (1, back-ref), added.
    ASSERT_EQ(good.size(), 84u);
    // These checks stop the test at once if the layout moves, since the cases below patch fixed
    // offsets and would then hit other fields.
    ASSERT_EQ(wordAt(good, 12), 0);
    ASSERT_EQ(wordAt(good, 36), 0) << "the child's tag";
    const std::size_t childNameTag = 48;
    ASSERT_EQ(wordAt(good, childNameTag), 3) << "a back-reference to the name block";

    // Each case edits a fresh copy. Tag 9 names entry 9 - 2 = 7, while root, name and child are
    // the three read by then. At offset 36 only entries 0 and 1 exist, and tag 3 hits the name
    // block. The children count at 84 - 12 = 72 has 8 bytes after it, the back-reference and
    // added. Cutting 3 bytes leaves 1 of the last word's 4, so 3 more are wanted.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::string error;
    } cases[] = {
        {"unknown class", [](Bytes& b) { putWord(b, 16, 0x7E57FFFF); },
         "<memory>: unknown class id 0x7E57FFFF (TypeInfo for Index 0x7E57FFFF not found)."},
        {"abstract class", [](Bytes& b) { putWord(b, 16, 0x7E570002); },
         "<memory>: abstract object deserialization [TypeInfo: 0x7E570002 - AbstractNode]."},
        {"negative tag", [](Bytes& b) { putWord(b, 12, -5); }, "<memory>: bad reference tag -5."},
        {"tag beyond the table", [&](Bytes& b) { putWord(b, childNameTag, 9); },
         "<memory>: reference tag 9 names entry 7, but only 3 entries were read."},
        {"string tag where an object is expected", [](Bytes& b) { putWord(b, 36, 3); },
         "<memory>: reference tag 3 names a string where an object is expected."},
        {"object tag where a string is expected", [&](Bytes& b) { putWord(b, childNameTag, 2); },
         "<memory>: reference tag 2 names an object where a string is expected."},
        {"null tag for a string", [&](Bytes& b) { putWord(b, childNameTag, 1); },
         "<memory>: null reference tag where a string is expected."},
        {"negative string length", [](Bytes& b) { putWord(b, 28, -1); },
         "<memory>: bad string length -1 (" + std::to_string(good.size() - 32) + " bytes left)."},
        {"string longer than the archive", [](Bytes& b) { putWord(b, 28, 100000); },
         "<memory>: bad string length 100000 (" + std::to_string(good.size() - 32) + " bytes left)."},
        {"wrong class for the field", [](Bytes& b) { putWord(b, 40, int(eInt::typeInfo.classId())); },
         "<memory>: object of class eInt where TestNode is expected."},
        {"array count beyond the archive", [&](Bytes& b) { putWord(b, good.size() - 12, 1 << 28); },
         "<memory>: bad element count 268435456 (8 bytes left)."},
        {"count below the entries", [](Bytes& b) { putWord(b, 8, 2); },
         "<memory>: more entries than the archive header's count (2)."},
        {"cut short", [](Bytes& b) { b.pop_back(), b.pop_back(), b.pop_back(); },
         "<memory>: the archive ends early (3 more bytes wanted)."},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        EXPECT_EQ(loadError(bytes), c.error) << c.what;
    }
}

TEST_F(ArchiveTest, EveryTruncationOfAnArchiveIsAnError) {
    eRef<TestNode> root(new TestNode);
    root->name = "root";
    for (int i = 0; i < 3; ++i) {
        eRef<TestNode> child(new TestNode);
        child->name = "child";
        // The peer leads back to the root, so the children carry back-references to an object that
        // is itself still being read.
        child->peer = root;
        root->children.push(child);
    }
    Bytes good = save(root);
    // n is the length kept, from 0 to one byte short of the whole, so the header, tags, lengths
    // and text are cut at each possible byte. An empty message fails the check as well.
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::string message = loadError(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)));
        EXPECT_EQ(message.rfind("<memory>: ", 0), 0u) << n << ": " << message;
    }
}

TEST_F(ArchiveTest, DeeplyNestedObjectsAreRefused) {
    eRef<TestNode> root(new TestNode);
    TestNode* last = root;
    // The root is level 1 and the loop adds 1999 more, so the chain has exactly the 2000 levels
    // allowed.
    for (int i = 1; i < Archive::MAX_DEPTH; ++i) {
        last->child = new TestNode;
        last = last->child;
    }
    Bytes atTheLimit = save(root);
    eRef<TestNode> read = load<TestNode>(atTheLimit);
    EXPECT_NE(read.get(), nullptr);

    last->child = new TestNode;
    EXPECT_EQ(fatalMessage([&] { save(root); }), "<untitled>: objects nested deeper than 2000 levels.");
    // A forged archive nesting new objects without end.
    Bytes forged = header(177, 1 << 20);
    // A new empty string: tag 0 and length 0. A forged record ends with it, just before the child
    // field, so the next record's tag is read as that child and the records nest. The 2001 records
    // make 4002 entries at most, well under the 1048576 announced, so the depth limit is what
    // stops the read.
    Bytes name = words({0, 0});
    for (int i = 0; i <= Archive::MAX_DEPTH; ++i)
        forged = forged + words({0, int(TestNode::classId), 0}) + name;
    EXPECT_EQ(loadError(forged), "<memory>: objects nested deeper than 2000 levels.");
}

TEST_F(ArchiveTest, ClassRecordsAreArchivedAsTheirIds) {
    Archive archive;
    archive.beginWrite(177, false);
    const eTypeInfo* none = nullptr;
    const eTypeInfo* node = &TestNode::typeInfo;
    // A class record takes one word and no tag: 0 for null, otherwise the class id. The two words
    // therefore sit at offsets 12 and 16.
    TypeInfo::serializeRef(archive, none);
    TypeInfo::serializeRef(archive, node);
    archive.endWrite();
    Bytes bytes(archive.data(), archive.data() + archive.size());
    EXPECT_EQ(wordAt(bytes, 12), 0);
    EXPECT_EQ(std::uint32_t(wordAt(bytes, 16)), TestNode::typeInfo.classId());

    Archive reader;
    reader.openRead(bytes.data(), int(bytes.size()));
    reader.beginRead(139, 177, false);
    // Both pointers start with something other than the expected result, so the read has to store
    // the null as well as the record.
    const eTypeInfo* a = &Holder::typeInfo;
    const eTypeInfo* b = nullptr;
    TypeInfo::serializeRef(reader, a);
    TypeInfo::serializeRef(reader, b);
    reader.endRead();
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, &TestNode::typeInfo);
}

Bytes floats(std::initializer_list<float> list) {
    Bytes bytes(list.size() * 4);
    std::memcpy(bytes.data(), std::data(list), bytes.size());
    return bytes;
}

// Returns the first place where part occurs. Callers search for a count together with its values,
// because a lone word 2 could match elsewhere.
std::size_t offsetOf(const Bytes& bytes, const Bytes& part) {
    auto at = std::search(bytes.begin(), bytes.end(), part.begin(), part.end());
    EXPECT_NE(at, bytes.end());
    return std::size_t(at - bytes.begin());
}

// Runs of floats and points are read with one check and one copy; their counts are still
// checked against what the archive holds.
TEST_F(ArchiveTest, DamagedCountsOfPlainRunsAreErrors) {
    eRef<Holder> holder(new Holder);
    holder->points.push(ePoint3(1, 2, 3));
    holder->points.push(ePoint3(4, 5, 6));
    holder->numbers.push(0.25f);
    holder->numbers.push(0.5f);
    const Bytes good = save(holder);
    const std::size_t points = offsetOf(good, words({2}) + floats({1, 2, 3, 4, 5, 6}));
    const std::size_t numbers = offsetOf(good, words({2}) + floats({0.25f, 0.5f}));
    auto left = [&](std::size_t at) { return std::to_string(good.size() - at - 4); };
    // 16777216 points of 12 bytes and 268435456 floats of 4 bytes are sizes that still fit in 32
    // bits, so the refusal rests on the bytes left and not on an overflow.
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t count;
        std::string error;
    } cases[] = {
        {"negative point count", points, -1,
         "<memory>: bad element count -1 (" + left(points) + " bytes left)."},
        {"points beyond the archive", points, 1 << 24,
         "<memory>: bad element count 16777216 (" + left(points) + " bytes left)."},
        {"negative float count", numbers, -2,
         "<memory>: bad element count -2 (" + left(numbers) + " bytes left)."},
        {"floats beyond the archive", numbers, 1 << 28,
         "<memory>: bad element count 268435456 (" + left(numbers) + " bytes left)."},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        putWord(bytes, c.at, c.count);
        EXPECT_EQ(loadError(bytes), c.error) << c.what;
    }
    eRef<Holder> read = load<Holder>(good);
    ASSERT_EQ(read->points.count(), 2);
    EXPECT_EQ(read->points[1], ePoint3(4, 5, 6));
    ASSERT_EQ(read->numbers.count(), 2);
    EXPECT_EQ(read->numbers[1], 0.5f);
}

TEST_F(ArchiveTest, TheWriteTableGrowsPastItsFirstSize) {
    eRef<TestNode> root(new TestNode);
    const int n = 600000;
    root->children.setCapacity(n);
    for (int i = 0; i < n; ++i) {
        eRef<TestNode> child(new TestNode);
        child->value = i;
        root->children.push(child);
    }
    Bytes bytes = save(root);
    EXPECT_EQ(wordAt(bytes, 8), n + 2);
    eRef<TestNode> read = load<TestNode>(bytes);
    ASSERT_EQ(read->children.count(), n);
    EXPECT_EQ(read->children[n - 1]->value, n - 1);
    // The first and the last child still share a block, so an entry stored before the table grew
    // was found again afterwards.
    EXPECT_EQ(read->children[0]->name.block(), read->children[n - 1]->name.block());
}

} // namespace
