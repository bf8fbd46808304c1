/*
 * Keeps axis-aligned boxes registered with a scene's collision manager and remembers how each pair
 * stands. A box takes an index in the manager's table, then its six entries are linked into the
 * axis lists. After that setBounds goes through the manager, which flips pair cells here and calls
 * addCollider, removeCollider and setTouching. Cells are found by index, so both boxes of a pair
 * need a valid one before a cell means anything. When an archive is read, neighbours are held as
 * codes until resolveLinks turns them into pointers.
 */
#include "engine/world/al_box.h"

#include "engine/world/collision_mgr.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "platform/fatal_error.h"
#include "platform/log.h"

#include <cstring>
#include <iostream>
#include <string>

E_TABLE_CLASS_RECORD(eALBox, eRefCounter, eCreate<eALBox>, noMsgHandler);

namespace {

// Classes whose boxes are dynamic: Actor, eObserver, eNPCMap, eRain.
constexpr std::uint32_t ACTOR_CLASS_ID = 0x07EA0000;
constexpr std::uint32_t DYNAMIC_CLASS_IDS[] = {ACTOR_CLASS_ID, 0x00005000, 0xA10000FF, 0x0323A7F8};

// Starts at the object's own type and climbs through its parents, so a class derived from a listed
// one matches too.
bool hasClassId(const eObject* object, std::uint32_t classId) {
    for (const eTypeInfo* type = object->getTypeInfo(); type; type = type->parent())
        if (type->classId() == classId)
            return true;
    return false;
}

} // namespace

// ---- the owner's part

eALBoxOwner::~eALBoxOwner() {
    // The member reference is released only after this body, so the box is still alive while it
    // leaves the lists.
    giveUp(_alBox);
}

void eALBoxOwner::giveUp(eALBox* box) {
    // A box that outlives its owner (another node still holds it) must not keep pointing here.
    if (box && box->owner() == this) {
        // leave has to run while the owner is still set, because other boxes find this one in
        // their colliders by its owner pointer.
        box->leave();
        box->forgetOwner();
    }
}

void eALBoxOwner::setALBox(eALBox* box) {
    eALBox* old = _alBox;
    // Without this return, giveUp would unlink a box the node still holds.
    if (box == old)
        return;
    // The assignment below may drop the last counted reference to the old box, which giveUp still
    // has to use.
    eRef<eALBox> keep(old);
    _alBox = box;
    giveUp(old);
}

// ---- the box

namespace {

// Entry i belongs to axis i / 2 and odd entries are maxima: entry 3 is the maximum on axis 1.
void shapeEntries(eAxisEntry* entries) {
    for (int i = 0; i < 6; ++i) {
        entries[i].axis = std::uint8_t(i / 2);
        entries[i].isMax = std::uint8_t(i & 1);
    }
}

} // namespace

eALBox::eALBox() {
    shapeEntries(_entries);
}

eALBox::eALBox(eALBoxOwner* owner, const float bounds[6]) : eALBox() {
    init(owner, bounds);
}

eALBox::eALBox(const eALBox& source, eCloner& cloner) : eRefCounter(source, cloner) {
    // Links, index and managers keep their defaults, so the copy takes an index of its own when it
    // enters.
    shapeEntries(_entries);
    for (int i = 0; i < 6; ++i)
        _entries[i].value = source._entries[i].value;
    _group = source._group;
    if (source._owner)
        _owner = dynamic_cast<eALBoxOwner*>(cloner.clone(source._owner));
}

eALBox::~eALBox() {
    leave();
    // A group-2 box keeps its table slot after leave, and the table would be left with a dangling
    // pointer if it were not cleared here.
    if (_tableMgr)
        _tableMgr->clearSlot(_index, this);
    // Codes are still held here when the box was read but its lists were never linked.
    delete[] _pendingLinks;
}

// Turns three minima followed by three maxima into pairs by axis: bounds[4], the y maximum, lands
// in entry 3. No link is moved, so this suits only a box outside the lists.
void eALBox::storeBounds(const float bounds[6]) {
    for (int axis = 0; axis < 3; ++axis) {
        _entries[2 * axis].value = bounds[axis];
        _entries[2 * axis + 1].value = bounds[3 + axis];
    }
}

// The box must be outside the lists when this is called, since _mgr is set to null without
// unlinking any entry.
void eALBox::init(eALBoxOwner* owner, const float bounds[6]) {
    if (owner)
        owner->setALBox(this);
    _owner = owner;
    _mgr = nullptr;
    // Groups 2 and 3 are chosen beforehand and kept; 0 and 1 are worked out from the owner's
    // class.
    if (_group < STATIC_BOX)
        _group = owner ? groupOf(owner) : STATIC_GEOMETRY;
    storeBounds(bounds);
    if (_group == STATIC_BOX) {
        if (eCollisionMgr* mgr = eCollisionMgr::current())
            takeIndex(mgr);
    } else {
        enter();
    }
}

// The group is set before init, which would otherwise derive it from the owner. For group 2, init
// takes only an index and the enter after it does the linking; a box of another group that init
// has already entered passes through the second enter unchanged.
eALBox* eALBox::setUp(eALBoxOwner* owner, const float bounds[6], std::uint8_t group) {
    eALBox* box = new eALBox();
    box->_group = group;
    box->init(owner, bounds);
    box->enter();
    return box;
}

std::uint8_t eALBox::groupOf(const eObject* owner) {
    for (std::uint32_t id : DYNAMIC_CLASS_IDS)
        if (hasClassId(owner, id))
            return DYNAMIC;
    return STATIC_GEOMETRY;
}

eBox3 eALBox::getBox() const {
    return eBox3(ePoint3(_entries[0].value, _entries[2].value, _entries[4].value),
                 ePoint3(_entries[1].value, _entries[3].value, _entries[5].value));
}

void eALBox::setBounds(const ePoint3& minimum, const ePoint3& maximum) {
    const float values[6] = {minimum.x, maximum.x, minimum.y, maximum.y, minimum.z, maximum.z};
    // A minimum moves before its maximum and may pass it for a moment; crossings inside one box
    // are ignored. Against other boxes an even number of flips cancels out: when [0, 1] moves to
    // [5, 6] past [2, 3], the minimum passes 3, the maximum passes 2, and the bit ends as it
    // began.
    for (int i = 0; i < 6; ++i) {
        if (_mgr)
            _mgr->moveEntry(_entries[i], values[i]);
        else
            _entries[i].value = values[i];
    }
}

void eALBox::setCenter(const ePoint3& centre) {
    eBox3 box = getBox();
    ePoint3 half = (box.maximum - box.minimum) * 0.5f;
    setBounds(centre - half, centre + half);
}

void eALBox::takeIndex(eCollisionMgr* mgr) {
    // The old slot has to be cleared while _index still names it.
    if (_tableMgr)
        _tableMgr->clearSlot(_index, this);
    _index = mgr->allocId(_group >= STATIC_BOX);
    _pairBits.clear();
    // Index n has n lower partners at two per byte, so index 5 needs (5 + 1) / 2 = 3 bytes. They
    // start at zero because crossings flip bits rather than set them.
    _pairBits.addCopies(0, (_index + 1) / 2);
    mgr->setSlot(_index, this);
    // The manager gets from an entry to its box by this index, so it must be right before the
    // entry is linked.
    for (eAxisEntry& entry : _entries)
        entry.boxIndex = _index;
}

void eALBox::enter() {
    if (_mgr)
        return;
    eCollisionMgr* mgr = eCollisionMgr::current();
    if (!mgr)
        return;
    // A group-2 box may hold its index already.
    if (_tableMgr != mgr || mgr->boxAt(_index) != this)
        takeIndex(mgr);
    _mgr = mgr;
    if (_group == STATIC_BOX) {
        // Without a template box to copy, it enters as any box does.
        eALBox* model = mgr->templateBox();
        // The model must be linked in this same manager, because its entries serve as the
        // insertion points.
        if (model && model != this && model->_mgr == mgr) {
            enterAsTwin(model);
            return;
        }
    }
    for (int axis = 0; axis < 3; ++axis)
        mgr->insertPair(axis, _entries[2 * axis], _entries[2 * axis + 1]);
}

// Puts the box exactly where the model lies, replacing its own bounds, and takes relations over
// from the model instead of walking the lists. _mgr must be set already.
void eALBox::enterAsTwin(eALBox* model) {
    writeCellWith(model, OVERLAP_ALL);
    addCollider(model);
    model->addCollider(this);
    // Ids of groups 2 and 3 are appended to the table, so the walk comes down from its top and
    // ends at the first box of group 0 or 1.
    for (int id = _mgr->tableSize() - 1; id >= 0; --id) {
        eALBox* other = _mgr->boxAt(id);
        if (!other)
            continue;
        if (other->_group < STATIC_BOX)
            break;
        if (other == this || other == model || !other->_mgr)
            continue;
        std::uint8_t cell = model->pairCell(other);
        writeCellWith(other, cell);
        if ((cell & OVERLAP_ALL) == OVERLAP_ALL) {
            addCollider(other);
            other->addCollider(this);
        }
    }
    _colliders.clear();
    for (eALBoxOwner* collider : model->_colliders)
        if (eALBox* box = collider ? collider->getALBox() : nullptr; box && box->_group < STATIC_BOX)
            _colliders.push(collider);
    for (int i = 0; i < model->_pairBits.count(); ++i) {
        if (i >= _pairBits.count())
            _pairBits.push(0);
        _pairBits[i] = model->_pairBits[i];
    }
    for (int i = model->_pairBits.count(); i < _pairBits.count(); ++i)
        _pairBits[i] = 0;
    // Equal values may stand side by side, so linking each entry directly before the model's keeps
    // the list sorted without a walk or a flip.
    for (int i = 0; i < 6; ++i) {
        _entries[i].value = model->_entries[i].value;
        _entries[i].boxIndex = _index;
        eCollisionMgr::linkBefore(_entries[i], model->_entries[i]);
    }
}

void eALBox::leave() {
    if (!_mgr)
        return;
    if (_group == STATIC_BOX)
        leaveAsStaticBox();
    else
        leaveLists();
    // Cleared last, as both ways of leaving reach the table through it.
    _mgr = nullptr;
}

// The order matters: pair cells are found by index, so the colliders on both sides are removed
// before the index is given back and the row is emptied.
void eALBox::leaveLists() {
    for (int id = 0; id < _mgr->tableSize(); ++id) {
        eALBox* other = _mgr->boxAt(id);
        if (other && other != this && other->_mgr && (pairCell(other) & OVERLAP_ALL) == OVERLAP_ALL) {
            removeCollider(other);
            other->removeCollider(this);
        }
    }
    // This empties the table slot too. Higher rows may keep their cells for this id until allocId
    // zeroes them on handing it out again.
    _mgr->freeId(_index);
    _tableMgr = nullptr;
    for (eAxisEntry& entry : _entries)
        eCollisionMgr::unlink(entry);
    _pairBits.clear();
    _index = -1;
}

// Unlike leaveLists, this keeps the index, the slot and _tableMgr, so a later enter can link the
// box under the same id.
void eALBox::leaveAsStaticBox() {
    for (int id = _mgr->tableSize() - 1; id >= 0; --id) {
        eALBox* other = _mgr->boxAt(id);
        if (!other)
            continue;
        if (other->_group < STATIC_BOX)
            break;
        if (other == this)
            continue;
        if ((pairCell(other) & OVERLAP_ALL) == OVERLAP_ALL) {
            removeCollider(other);
            other->removeCollider(this);
            writeCellWith(other, 0);
        }
    }
    for (eAxisEntry& entry : _entries)
        eCollisionMgr::unlink(entry);
    _colliders.clear();
}

// A row may end before the requested cell; what lies beyond counts as zero.
std::uint8_t eALBox::readCell(int lower) const {
    int byte = lower / 2;
    if (lower < 0 || byte >= _pairBits.count())
        return 0;
    return std::uint8_t((_pairBits[byte] >> (lower & 1)) & 0x55);
}

// Two pairs are interleaved in a byte: an even lower index uses bits 0, 2, 4 and 6, an odd one
// bits 1, 3, 5 and 7. For lower index 5, OVERLAP_X goes into byte 2 as 0x04 << 1 = 0x08.
void eALBox::writeCell(int lower, std::uint8_t value) {
    if (lower < 0)
        return;
    int byte = lower / 2;
    while (byte >= _pairBits.count())
        _pairBits.push(0);
    int shift = lower & 1;
    // Only this pair's four bits change; the neighbouring pair keeps its touch bit too.
    std::uint8_t keep = std::uint8_t(~(0x55 << shift));
    _pairBits[byte] = std::uint8_t((_pairBits[byte] & keep) | ((value & 0x55) << shift));
}

std::uint8_t eALBox::flipCell(int lower, std::uint8_t bits) {
    int byte = lower / 2;
    // A missing cell stands for zero, so flipping it is the same as writing the bits, and the old
    // value is 0.
    if (lower < 0 || byte >= _pairBits.count()) {
        writeCell(lower, bits);
        return 0;
    }
    std::uint8_t& at = _pairBits[byte];
    std::uint8_t old = std::uint8_t((at >> (lower & 1)) & 0x55);
    at = std::uint8_t(at ^ ((bits & 0x55) << (lower & 1)));
    return old;
}

// The higher index keeps the cell whichever side asks: for boxes 7 and 3 it is cell 3 in the row
// of 7. That row may be the other box's, hence the const_cast.
void eALBox::writeCellWith(const eALBox* other, std::uint8_t value) {
    if (_index < 0 || other->_index < 0 || other == this)
        return;
    if (_index > other->_index)
        writeCell(other->_index, value);
    else
        const_cast<eALBox*>(other)->writeCell(_index, value);
}

std::uint8_t eALBox::pairCell(const eALBox* other) const {
    if (_index < 0 || other->_index < 0 || other == this)
        return 0;
    return _index > other->_index ? readCell(other->_index) : other->readCell(_index);
}

bool eALBox::isTouching(const eALBox* other) const {
    return (pairCell(other) & TOUCHING) != 0;
}

// The manager calls this once from each side. A pair of groups 1 and 0 is therefore recorded by
// the group-1 box alone, while two group-1 boxes record each other.
void eALBox::addCollider(eALBox* other) {
    if (_group == STATIC_GEOMETRY || _group < other->_group || !other->_owner)
        return;
    if (_colliders.find(other->_owner) < 0)
        _colliders.push(other->_owner);
}

void eALBox::removeCollider(eALBox* other) {
    if (_group == STATIC_GEOMETRY || _group < other->_group)
        return;
    int at = _colliders.find(other->_owner);
    if (at < 0)
        return;
    // The last collider fills the gap, so the order of the list is not kept.
    _colliders[at] = _colliders.last();
    _colliders.removeAt(_colliders.count() - 1);
}

// A node without a box is represented by its nearest ancestor that has one. The bit belongs to
// that ancestor's pair, but the messages still go to and from the node itself.
void eALBox::setTouching(eALBoxOwner* node, bool touching) {
    eALBoxOwner* holder = node;
    while (holder && !holder->getALBox())
        holder = holder->getALBoxParent();
    if (!holder || !_owner)
        return;
    eALBox* other = holder->getALBox();
    if (other == this || isTouching(other) == touching)
        return;
    std::uint8_t cell = pairCell(other);
    // Written before the messages go out, so a handler that asks isTouching sees the new state.
    writeCellWith(other, std::uint8_t(touching ? cell | TOUCHING : cell & ~TOUCHING));
    const char* name = touching ? "touch" : "untouch";
    if (isDebugKeyToggled('L')) {
        std::string line = std::string(name) + " : " + node->reportName().c_str() + " ---> " +
                           (_owner->ownerName() ? _owner->ownerName() : "");
        if (holder != node)
            line += std::string(" no albox at : ") + (node->ownerName() ? node->ownerName() : "");
        eString detail = node->reportDetail();
        if (!detail.isEmpty())
            line += std::string(" ") + detail.c_str();
        std::cout << line << std::endl;
        eLogf("%s\n", line.c_str());
    }
    // These references keep both ends alive across the two calls, even if a handler lets go of one
    // of them.
    eRef<eALBoxOwner> keepNode(node);
    eRef<eALBoxOwner> keepOwner(_owner);
    node->sendMsg(_owner, name, node);
    _owner->sendMsg(node, name, _owner);
}

// ---- archives

namespace {

// The code of a link: 0 none, -1 the head guard, 1 the tail guard, index + 2 a box's maximum
// entry and -(index + 2) its minimum entry.
std::int32_t linkCode(const eAxisEntry* link, const eAxisList& list) {
    // The offset of 2 leaves 0, 1 and -1 free for the special cases: index 0 gives 2 and -2, index
    // 3 gives 5 and -5.
    if (!link)
        return 0;
    if (link == &list.head)
        return -1;
    if (link == &list.tail)
        return 1;
    return link->isMax ? link->boxIndex + 2 : -(link->boxIndex + 2);
}

} // namespace

void eALBox::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    bool reading = archive.isReading();
    if (archive.version() < 129)
        eErrorf("%s: collision boxes of archive version %i are not read.", archive.name(), archive.version());

    // A box outside the lists writes a null scene, which on reading keeps it outside.
    eObject* scene = reading || !_mgr ? nullptr : _mgr->scene();
    archive.serializeObject(scene);
    eObject* owner = _owner;
    archive.serializeObject(owner);
    std::int32_t unused = 0;
    archive.serialize(unused);
    archive.serialize(_index);

    std::int32_t codes[12] = {};
    for (int i = 0; i < 6; ++i) {
        eAxisEntry& entry = _entries[i];
        std::int16_t boxIndex = std::int16_t(entry.boxIndex);
        archive.serialize(entry.value);
        archive.serialize(boxIndex);
        archive.serialize(entry.isMax);
        archive.serialize(entry.axis);
        // Pointers mean nothing in an archive, so neighbours are written as codes; an unlinked box
        // writes zeros.
        if (!reading && _mgr) {
            codes[2 * i] = linkCode(entry.prev, _mgr->axisList(i / 2));
            codes[2 * i + 1] = linkCode(entry.next, _mgr->axisList(i / 2));
        }
        archive.serialize(codes[2 * i]);
        archive.serialize(codes[2 * i + 1]);
    }
    archive.serializeArray(_pairBits);

    // The colliders follow from the pair cells; a reader rebuilds them when the lists are linked.
    if (archive.version() >= 135) {
        std::int32_t count = _colliders.count();
        archive.serializeCount(count, 4);
        for (int i = 0; i < count; ++i) {
            eObject* collider = reading ? nullptr : static_cast<eObject*>(_colliders[i]);
            archive.serializeObject(collider);
        }
    }
    if (!reading) {
        if (_group < STATIC_BOX && _owner)
            _group = groupOf(_owner);
        return;
    }

    _colliders.clear();
    _owner = nullptr;
    if (owner) {
        _owner = dynamic_cast<eALBoxOwner*>(owner);
        if (!_owner)
            eErrorf("%s: a collision box belongs to an object of class %s, not to a node.", archive.name(),
                    owner->getTypeInfo()->name());
    }
    if (_group < STATIC_BOX)
        _group = _owner ? groupOf(_owner) : STATIC_GEOMETRY;
    // The axis, isMax and boxIndex values read above are not relied on: position fixes the first
    // two, and boxIndex is set from _index below.
    shapeEntries(_entries);
    for (eAxisEntry& entry : _entries)
        entry.prev = entry.next = nullptr;

    eCollisionMgr* mgr = scene ? eCollisionMgr::ofScene(scene) : nullptr;
    _mgr = _tableMgr = nullptr;
    if (!mgr || !mgr->isLoading()) {
        // Not read with its scene's lists: the box stays out of them.
        _index = -1;
        return;
    }
    if (_index < 0 || _index > mgr->maxId())
        eErrorf("%s: collision box index %i outside the scene's %i ids.", archive.name(), _index,
                mgr->maxId() + 1);
    if (mgr->boxAt(_index))
        eErrorf("%s: two collision boxes share index %i.", archive.name(), _index);
    // The box counts as linked from here, though its links stay null until finishLoad, when its
    // neighbours are in the table as well.
    _mgr = mgr;
    mgr->setSlot(_index, this);
    for (eAxisEntry& entry : _entries)
        entry.boxIndex = _index;
    delete[] _pendingLinks;
    _pendingLinks = new std::int32_t[12];
    std::memcpy(_pendingLinks, codes, sizeof codes);
}

void eALBox::resolveLinks(eCollisionMgr& mgr) {
    if (!_pendingLinks)
        return;
    // A code that names no box in this manager's lists becomes null, and checkLists then rejects
    // the lists.
    auto resolve = [&mgr](std::int32_t code, int axis) -> eAxisEntry* {
        eAxisList& list = mgr.axisList(axis);
        if (code == -1)
            return &list.head;
        if (code == 1)
            return &list.tail;
        if (code == 0)
            return nullptr;
        // Widened before negating, because the lowest 32-bit value has no positive counterpart in
        // 32 bits.
        std::int64_t id = code > 0 ? std::int64_t(code) - 2 : -std::int64_t(code) - 2;
        eALBox* box = id >= 0 && id <= 0x7FFFFFFF ? mgr.boxAt(int(id)) : nullptr;
        if (!box || box->_mgr != &mgr)
            return nullptr;
        return &box->_entries[2 * axis + (code > 0 ? 1 : 0)];
    };
    for (int i = 0; i < 6; ++i) {
        eAxisEntry& entry = _entries[i];
        entry.prev = resolve(_pendingLinks[2 * i], i / 2);
        entry.next = resolve(_pendingLinks[2 * i + 1], i / 2);
        // The guards are not archived, so the first and last entries of each list hook themselves
        // to them.
        eAxisList& list = mgr.axisList(i / 2);
        if (entry.prev == &list.head)
            list.head.next = &entry;
        if (entry.next == &list.tail)
            list.tail.prev = &entry;
    }
    delete[] _pendingLinks;
    _pendingLinks = nullptr;
}

// ---- debug output

eString eALBox::cellWords(std::uint8_t cell) {
    eString words;
    if (cell & OVERLAP_X)
        words += "eALBox::OVERLAP_X ";
    if (cell & OVERLAP_Y)
        words += "eALBox::OVERLAP_Y ";
    if (cell & OVERLAP_Z)
        words += "eALBox::OVERLAP_Z ";
    if ((cell & OVERLAP_ALL) == OVERLAP_ALL)
        words += "eALBox::OVERLAP_ALL ";
    return words;
}

void eALBox::dumpPairs(std::ostream& out, const char* label) const {
    out << (label ? label : "");
    const eCollisionMgr* table = _tableMgr ? _tableMgr : _mgr;
    bool first = true;
    // Only cells for lower ids lie in this box's row, so the walk stops at its own index.
    for (int id = 0; table && id < _index && id < table->tableSize(); ++id) {
        const eALBox* other = table->boxAt(id);
        if (!other || other->_group < STATIC_BOX)
            continue;
        out << (first ? "" : " | ") << (other->_owner ? other->_owner->ownerName() : "") << "[" << id
            << "] : " << cellWords(pairCell(other)).c_str();
        first = false;
    }
    out << "\n";
}

bool eALBox::debugLook(bool keyJ, bool actorsOnly, bool names, bool ownerDisabled, DebugLook& out) const {
    const char* name = _owner && _owner->ownerName() ? _owner->ownerName() : "";
    const bool staticGroup = std::strncmp(name, "#static albox of", 16) == 0;
    const bool actor = _owner && hasClassId(_owner, ACTOR_CLASS_ID);
    // With key J off, only boxes whose owner's name starts with the 16-character prefix are drawn.
    if (!keyJ && !staticGroup)
        return false;
    if (keyJ && actorsOnly && !actor)
        return false;
    out.box = getBox();
    // Tested before the group, so an actor's box is white and not the red of group 1.
    if (actor || staticGroup)
        out.colour = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    else if (_group == STATIC_BOX)
        out.colour = ePoint4(0.0f, 1.0f, 0.0f, 1.0f);
    else if (_group == STATIC_BOX_OWNER)
        out.colour = ePoint4(0.0f, 0.0f, 1.0f, 1.0f);
    else if (_group == DYNAMIC)
        out.colour = ePoint4(1.0f, 0.0f, 0.0f, 1.0f);
    else
        out.colour = ePoint4(0.0f, 1.0f, 1.0f, 1.0f);
    out.label = eString();
    if (names && _owner)
        out.label = eString(ownerDisabled ? "[disabled]" : "") + _owner->reportName();
    return true;
}
