/*
 * Builds a table of names and indices from macro definitions and, for a publishing pool, describes
 * the table's value fields as properties at run time. load runs the definitions file through the
 * preprocessor just for its defines, filters them by prefix and fills _entries and _typeRecord in
 * step, so entry i and property i belong together. postEdit relies on that pairing when it pushes
 * the values out through setPersistentFloat.
 */
#include "data/pfa_pool.h"

#include "data/internal/preprocessed_file.h"
#include "data/persistent_values.h"

#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/compiler/token_codes.h"

#include <cstring>

namespace {

eObject* createPfaPool() {
    return new ePfaPool("", false);
}

bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

} // namespace

E_TABLE_CLASS_RECORD(ePfaPool, eRefCounter, createPfaPool, noMsgHandler);

ePfaPool pfaPool("PFA_", true);
ePfaPool aidPool("AID_", false);

ePfaPool::ePfaPool(const char* prefix, bool publish) : _prefix(prefix), _publish(publish) {
    addRef();
}

ePfaPool::~ePfaPool() = default;

int ePfaPool::handleMsg(eMsg*) {
    return -1;
}

bool ePfaPool::postEdit() {
    for (int i = 0; i < _count; ++i) {
        const PfaEntry& entry = _entries[i];
        // Properties are defined only when publishing, so _publish has to be tested before
        // property(i) is asked for.
        bool isBool = _publish && _typeRecord.property(i).type == PROPERTY_BOOL;
        setPersistentFloat(entry.index, isBool ? (entry.boolValue ? 1.0f : 0.0f) : entry.floatValue);
    }
    return eObject::postEdit();
}

void ePfaPool::load() {
    _count = 0;
    _typeRecord.derive(&ePfaPool::typeInfo);

    PreprocessedFile file(FILE_NAME);
    Token token;
    if (file.next(token) != TokenCode::END_OF_INPUT) {
        eContinuableErrorf("Code not expected in '%s'.", file.preprocessor().getFileName().c_str());
        // The defines are complete only once the whole input has been scanned, so stray tokens are
        // read past rather than ending the load.
        while (file.next(token) != TokenCode::END_OF_INPUT) {
        }
    }
    file.finish();

    std::size_t prefixLength = std::strlen(_prefix);
    // Field offsets are measured from the eObject part of the pool, not from the start of
    // ePfaPool; with two base classes the two need not coincide.
    const char* self = reinterpret_cast<const char*>(static_cast<const eObject*>(this));
    for (const Preprocessor::Define& define : file.preprocessor().defines()) {
        // A name that consists of the prefix alone is skipped, as it would leave an empty entry
        // name.
        if (!define.name.startsWith(_prefix) || std::size_t(define.name.length()) <= prefixLength ||
            define.token.kind != TokenCode::I_LTRL)
            continue;
        if (_count == MAX_ENTRIES) {
            eContinuableErrorf("ePfaPool: Too many entries for prefix '%s'. Increase MAX_ENTRIES (%i).",
                               _prefix, MAX_ENTRIES);
            continue;
        }
        int n = _count;
        PfaEntry& entry = _entries[n];
        // With the prefix "PFA_", a define PFA_hasKey of 12 becomes the entry "hasKey" with index
        // 12.
        entry.name = define.name.mid(int(prefixLength), define.name.length() - int(prefixLength));
        entry.index = define.token.value.intValue;
        _count = n + 1;
        if (_publish) {
            _typeRecord.setPropertyCount(n + 1);
            bool isBool = isBoolName(entry.name.c_str());
            const char* field = isBool ? reinterpret_cast<const char*>(&entry.boolValue)
                                       : reinterpret_cast<const char*>(&entry.floatValue);
            _typeRecord.defineProperty(n, entry.name, isBool ? PROPERTY_BOOL : PROPERTY_FLOAT,
                                       std::int32_t(field - self));
        }
    }
}

eString ePfaPool::getNameOfIndex(int index) const {
    for (int i = 0; i < _count; ++i)
        if (_entries[i].index == index)
            return _entries[i].name;
    return eString("???");
}

bool ePfaPool::isBoolIndex(int index) const {
    return isBoolName(getNameOfIndex(index).c_str());
}

bool isBoolName(const char* name) {
    // A match of three characters guarantees that name[3] exists, if only as the terminator.
    // "canFly" and "can" pass, "cancel" does not; likewise "isOpen" passes and "island" does not.
    for (const char* prefix : {"can", "has", "was"})
        if (std::strncmp(name, prefix, 3) == 0)
            return !isLower(name[3]);
    return std::strncmp(name, "is", 2) == 0 && !isLower(name[2]);
}
