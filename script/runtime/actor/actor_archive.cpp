#include "lang/archive.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"

namespace {

// The placement of a snapshot: the local position, then the rotation's four words.
void serializeSnapshot(Archive& archive, eSRP& srp, eString& defName) {
    archive.serializePoint3(srp.position);
    archive.serializeQuat(srp.rotation);
    // A list of texts that snapshots always write empty; what a reader finds there is skipped.
    eArray<eString> unused;
    archive.serializeArray(unused);
    archive.serializeString(defName);
}

} // namespace

void Actor::addArchivedNodeRef(eRefCounter* node) {
    _archivedRefs.push(eRef<eRefCounter>(node));
    _nodeRefs.push(node);
}

void Actor::serialize(Archive& archive) {
    if (archive.stateOnly()) {
        eSRP srp = getLocalSRP();
        serializeSnapshot(archive, srp, _defName);
        if (archive.isReading())
            setSRP(srp);
        return;
    }
    ePivot::serialize(archive);
    if (!archive.isReading()) {
        // An actor read and not yet bound writes the shell it read, so a copy stays identical.
        archive.serializeRef(_script ? _script : _archivedScript);
        archive.serializeString(_defName);
        std::int32_t count = _nodeRefs.count();
        archive.serializeCount(count, 4);
        for (eRefCounter* node : _nodeRefs)
            archive.serializeObject(node);
        archive.serializeArray(_gadgets);
        return;
    }
    // Scripts have no archive form: the one read is an empty shell, set aside so that
    // registration compiles the script defName names and builds the tables afresh.
    setScript(nullptr);
    archive.serializeRef(_archivedScript);
    archive.serializeString(_defName);
    // The references may be the first mention of nodes that the scene's tree names later, so
    // they are held here until a script is bound.
    archive.serializeArray(_archivedRefs);
    for (const eRef<eRefCounter>& node : _archivedRefs)
        _nodeRefs.push(node.get());
    archive.serializeArray(_gadgets);
}
