// Arbitrary bytes read as an object archive from memory: an object graph, or a fatal report naming
// what is damaged. The one registered class is a node that uses every archive form. Its objects,
// including those a damaged archive leaves behind and counted cycles, are collected after each
// input, so any other leak still shows.
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/math/point.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace {

std::set<class FuzzNode*>& liveNodes() {
    static std::set<FuzzNode*> nodes;
    return nodes;
}

struct Span {
    float low = 0, high = 0;
    void serialize(Archive& archive) {
        archive.serialize(low);
        archive.serialize(high);
    }
};

class FuzzNode : public eRefCounter {
    E_CLASS(FuzzNode)

    FuzzNode() { liveNodes().insert(this); }
    ~FuzzNode() override { liveNodes().erase(this); }

    void serialize(Archive& archive) override {
        eRefCounter::serialize(archive);
        archive.serialize(number);
        archive.serialize(flag);
        archive.serializeString(name);
        archive.serializeString(wide);
        archive.serializeRef(child);
        archive.serializeObject(peer);
        archive.serializeObject(anything);
        archive.serializeArray(children);
        archive.serializeArray(names);
        archive.serializeArray(values);
        archive.serializePoint3Array(points);
        TypeInfo::serializeRef(archive, type);
        if (archive.version() >= 100)
            archive.serializeTypedPointer(span);
    }

    // Drops every counted reference this node holds (collection after an input).
    // The node may hold the last reference to itself: take everything out of it first.
    void dropReferences() {
        eRef<FuzzNode> oldChild(std::move(child));
        eArray<eRef<FuzzNode>> oldChildren(std::move(children));
    }

    std::int32_t number = 0;
    bool flag = false;
    eString name;
    eWString wide;
    eRef<FuzzNode> child;
    FuzzNode* peer = nullptr;
    eObject* anything = nullptr;
    eArray<eRef<FuzzNode>> children;
    eArray<eString> names;
    eArray<float> values;
    eArray<ePoint3> points;
    const eTypeInfo* type = nullptr;
    Span* span = nullptr; // shared records are owned by the collection
};

} // namespace

eTypeInfo FuzzNode::typeInfo{"FuzzNode",        0x7E5F0001,   &eRefCounter::typeInfo,
                             eCreate<FuzzNode>, noMsgHandler, 0};
std::uint32_t FuzzNode::classId = 0;

namespace {

// Every reference between nodes is dropped (which deletes some nodes on the way), then what
// is left, held by nothing, is deleted. Counts are never raised: they may be at their limit.
void collect() {
    std::set<Span*> spans;
    std::vector<FuzzNode*> nodes(liveNodes().begin(), liveNodes().end());
    for (FuzzNode* node : nodes) {
        if (node->span)
            spans.insert(node->span);
        node->span = nullptr;
    }
    for (FuzzNode* node : nodes)
        if (liveNodes().count(node))
            node->dropReferences();
    for (FuzzNode* node : nodes)
        if (liveNodes().count(node))
            delete node;
    for (Span* span : spans)
        delete span;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    Object::registerClass(eRegistrationOf<FuzzNode>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        // The root, like every object read, is a node: the collection releases it.
        loadObjectFromArchive(data, int(size), 0, 177);
    } catch (const eException&) {
    }
    collect();
    return 0;
}
