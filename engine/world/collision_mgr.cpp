/*
 * Keeps the ends of linked boxes sorted along each axis and reads overlaps from their order,
 * without comparing boxes pair by pair. insertPair and moveEntry walk an entry along its list and
 * hand crossings to swapped, which flips one axis bit of the pair and updates colliders when a
 * full overlap begins or ends. The table leads from an entry's index back to its box, so a box
 * needs its slot before it is linked. Loading has a fixed order: serialize opens it, boxes
 * register themselves, and finishLoad links and checks the lists, then fills the colliders.
 */
#include "engine/world/collision_mgr.h"

#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <iostream>

E_TABLE_CLASS_RECORD(eCollisionMgr, eObject, eCreate<eCollisionMgr>, noMsgHandler);
E_TABLE_CLASS_RECORD(AxisListEntryRequest, eRefCounter, eCreate<AxisListEntryRequest>, noMsgHandler);

namespace {

constexpr float GUARD_VALUE = 1e15f;

// Boxes enter the manager named here; while it is null, enter leaves them outside.
eCollisionMgr* currentMgr = nullptr;

// Every live manager, so that a box read from an archive finds the one of the scene it names.
eArray<eCollisionMgr*>& liveManagers() {
    // A local static is built on first use, so it is ready even for a manager created during
    // static initialisation.
    static eArray<eCollisionMgr*> managers;
    return managers;
}

bool isGuard(const eAxisEntry* entry) {
    return entry->boxIndex < 0;
}

} // namespace

eAxisList::eAxisList() {
    head.value = -GUARD_VALUE;
    head.isMax = 1;
    tail.value = GUARD_VALUE;
    tail.isMax = 0;
    head.next = &tail;
    tail.prev = &head;
}

int eAxisList::count() const {
    int n = 0;
    for (const eAxisEntry* entry = head.next; entry && entry != &tail; entry = entry->next)
        ++n;
    return n;
}

eCollisionMgr::eCollisionMgr(eObject* scene) : _scene(scene) {
    for (int axis = 0; axis < 3; ++axis) {
        _axisLists[axis].head.axis = _axisLists[axis].tail.axis = std::uint8_t(axis);
    }
    // The bottom of this stack is the next id not handed out so far. allocId and freeId keep the
    // stack from running empty.
    _freeIds.push(0);
    liveManagers().push(this);
}

eCollisionMgr::~eCollisionMgr() {
    if (currentMgr == this)
        currentMgr = nullptr;
    // Boxes that outlive their scene forget it.
    for (int id = 0; id < _boxesById.count(); ++id) {
        eALBox* box = _boxesById[id];
        if (!box)
            continue;
        for (eAxisEntry& entry : box->_entries)
            entry.prev = entry.next = nullptr;
        if (box->_mgr == this)
            box->_mgr = nullptr;
        if (box->_tableMgr == this)
            box->_tableMgr = nullptr;
        // With no table manager and no index, the box's destructor skips clearSlot and pairCell
        // answers 0, so nothing reaches back into this manager.
        box->_index = -1;
    }
    eArray<eCollisionMgr*>& managers = liveManagers();
    int at = managers.find(this);
    if (at >= 0)
        managers.removeAt(at);
}

eCollisionMgr* eCollisionMgr::current() noexcept {
    return currentMgr;
}

void eCollisionMgr::setCurrent(eCollisionMgr* mgr) noexcept {
    currentMgr = mgr;
}

eCollisionMgr* eCollisionMgr::ofScene(const eObject* scene) noexcept {
    for (eCollisionMgr* mgr : liveManagers())
        if (mgr->_scene == scene)
            return mgr;
    return nullptr;
}

// Fills only the table side; whether the box counts as linked depends on _mgr, which the caller
// sets.
void eCollisionMgr::setSlot(int id, eALBox* box) {
    while (id >= _boxesById.count())
        _boxesById.push(nullptr);
    _boxesById[id] = box;
    box->_tableMgr = this;
}

void eCollisionMgr::clearSlot(int id, const eALBox* box) {
    if (boxAt(id) == box)
        _boxesById[id] = nullptr;
}

// Appending takes the end of the table, otherwise the top of the free stack is popped. From {0}
// the first call returns 0 and leaves {1}; after freeId(0) the stack is {1, 0}, and 0 is handed
// out again.
int eCollisionMgr::allocId(bool append) {
    int id;
    if (append) {
        id = _boxesById.count();
    } else {
        for (;;) {
            int candidate = _freeIds.last();
            _freeIds.removeAt(_freeIds.count() - 1);
            if (_freeIds.isEmpty())
                _freeIds.push(candidate + 1);
            if (candidate > _maxId)
                _maxId = candidate;
            // Appended boxes sit on ids the stack never gave out, so a popped id may be occupied
            // and is passed over.
            if (boxAt(candidate))
                continue;
            id = candidate;
            break;
        }
    }
    while (id >= _boxesById.count())
        _boxesById.push(nullptr);
    // Higher rows may still hold cells of the id's former user. Crossings only flip bits, so a
    // leftover bit would invert the overlaps of the new box.
    for (int higher = id + 1; higher < _boxesById.count(); ++higher)
        if (eALBox* box = _boxesById[higher])
            box->writeCell(id, 0);
    return id;
}

void eCollisionMgr::freeId(int id) {
    _freeIds.push(id);
    if (id >= 0 && id < _boxesById.count())
        _boxesById[id] = nullptr;
}

void eCollisionMgr::addRequest(AxisListEntryRequest* request) {
    _requests.pushRef(request);
}

// A node with a group-2 box keeps it, bounds included. A box of another group leaves the lists,
// and setUp then makes the node replace it.
void eCollisionMgr::createBox(eALBoxOwner* node, const float bounds[6]) {
    eALBox* old = node->getALBox();
    if (old && old->group() == eALBox::STATIC_BOX)
        return;
    if (old)
        old->leave();
    eALBox::setUp(node, bounds, eALBox::STATIC_BOX);
}

// setUp enters boxes into the current manager, so this one has to be current here. The extra nodes
// of all requests come first; new group-3 boxes thus get higher ids and keep the cells of those
// pairs in their own rows.
void eCollisionMgr::processRequests() {
    for (AxisListEntryRequest* request : _requests)
        for (eALBoxOwner* node : request->extraNodes)
            if (node)
                createBox(node, request->bounds);
    for (AxisListEntryRequest* request : _requests) {
        eALBoxOwner* node = request->node;
        if (!node)
            continue;
        eALBox* old = node->getALBox();
        if (old && old->group() == eALBox::STATIC_BOX_OWNER)
            continue;
        if (old) {
            old->leave();
            node->setALBox(nullptr);
        }
        eALBox::setUp(node, request->bounds, eALBox::STATIC_BOX_OWNER);
    }
    _requests.clear();
    _templateBox = nullptr;
}

void eCollisionMgr::reset() {
    // Each round takes out at least the first entry: a box known here removes all six of its own,
    // a stray entry is unlinked alone.
    for (eAxisList& list : _axisLists) {
        while (!list.isEmpty()) {
            eAxisEntry* first = list.head.next;
            eALBox* box = boxAt(first->boxIndex);
            if (box && box->_mgr == this)
                box->leave();
            else
                unlink(*first);
        }
    }
    // Done after the boxes have left, since leaving pushes ids. Group-2 boxes keep their slots,
    // and allocId steps over them.
    _freeIds.clear();
    _maxId = 0;
    _freeIds.push(0);
}

// ---- the lists

void eCollisionMgr::unlink(eAxisEntry& entry) {
    if (entry.prev)
        entry.prev->next = entry.next;
    if (entry.next)
        entry.next->prev = entry.prev;
    entry.prev = entry.next = nullptr;
}

// The entry linked against needs a predecessor; in a whole list the head guard provides one even
// for the first.
void eCollisionMgr::linkBefore(eAxisEntry& entry, eAxisEntry& before) {
    entry.prev = before.prev;
    entry.next = &before;
    before.prev->next = &entry;
    before.prev = &entry;
}

void eCollisionMgr::swapped(const eAxisEntry& passed, const eAxisEntry& moving) {
    ++_swapCount;
    if (passed.boxIndex == moving.boxIndex)
        return;
    eALBox* a = boxAt(passed.boxIndex);
    eALBox* b = boxAt(moving.boxIndex);
    if (!a || !b)
        return;
    // The entries carry their boxes' indices, so only the row's keeper is read: most crossings
    // flip one bit and touch no other memory.
    bool aHigh = passed.boxIndex > moving.boxIndex;
    eALBox* high = aHigh ? a : b;
    eALBox* low = aHigh ? b : a;
    // OVERLAP_X shifted by twice the axis gives 0x04, 0x10 or 0x40. The cell comes back as it was
    // before the flip, and the same XOR below yields the new one.
    std::uint8_t old = high->flipCell(aHigh ? moving.boxIndex : passed.boxIndex,
                                      std::uint8_t(eALBox::OVERLAP_X << (2 * moving.axis)));
    std::uint8_t now = std::uint8_t(old ^ (eALBox::OVERLAP_X << (2 * moving.axis)));
    // The pair overlaps fully once the third axis joins: 0x44 flipped by 0x10 gives 0x54. Flips
    // between partial states touch no collider list.
    if ((now & eALBox::OVERLAP_ALL) == eALBox::OVERLAP_ALL) {
        high->addCollider(low);
        low->addCollider(high);
    } else if ((old & eALBox::OVERLAP_ALL) == eALBox::OVERLAP_ALL) {
        high->removeCollider(low);
        low->removeCollider(high);
        // One call is enough, because setTouching sends both ways; it does nothing if the pair was
        // not touching.
        high->setTouching(low->_owner, false);
    }
}

// The pair bits of this axis must be clear beforehand. With [0, 10] in the list, inserting [4, 6]
// passes the 0 and sets the bit, while [12, 14] passes 0 and 10 and leaves it clear.
void eCollisionMgr::insertPair(int axis, eAxisEntry& minimum, eAxisEntry& maximum) {
    eAxisList& list = _axisLists[axis];
    eAxisEntry* at = list.head.next;
    // A box lying wholly below flips twice and ends unchanged; one whose interval holds the
    // minimum flips once.
    while (at != &list.tail && at->value <= minimum.value) {
        swapped(*at, minimum);
        at = at->next;
    }
    linkBefore(minimum, *at);
    // Only minima count from here: they belong to boxes starting inside the new one. A maximum met
    // here belongs to a box whose minimum was already counted.
    while (at != &list.tail && at->value <= maximum.value) {
        if (!at->isMax)
            swapped(*at, maximum);
        at = at->next;
    }
    linkBefore(maximum, *at);
}

void eCollisionMgr::moveEntry(eAxisEntry& entry, float value) {
    if (value == entry.value)
        return;
    ++_moveCount;
    // Either way the entry ends below entries of equal value: going down it passes them, going up
    // it stops at them. Between its neighbours only the value changes.
    if (value < entry.value) {
        eAxisEntry* below = entry.prev;
        while (below && !isGuard(below) && below->value >= value) {
            // Only unlike ends change an overlap; two minima or two maxima trading places leave it
            // as it is.
            if (below->isMax != entry.isMax)
                swapped(*below, entry);
            below = below->prev;
        }
        if (below && below != entry.prev) {
            eAxisEntry* before = below->next;
            unlink(entry);
            linkBefore(entry, *before);
        }
    } else {
        eAxisEntry* above = entry.next;
        while (above && !isGuard(above) && above->value < value) {
            if (above->isMax != entry.isMax)
                swapped(*above, entry);
            above = above->next;
        }
        if (above && above != entry.next) {
            unlink(entry);
            linkBefore(entry, *above);
        }
    }
    entry.value = value;
}

// ---- archives

void eCollisionMgr::serialize(Archive& archive) {
    if (archive.version() > 130)
        eObject::serialize(archive);
    // Neither the table nor the lists are stored here; each box writes its own index and links.
    archive.serializeArray(_freeIds);
    archive.serialize(_maxId);
    if (!archive.isReading())
        return;
    if (_freeIds.isEmpty())
        eErrorf("%s: the collision manager has no free box id.", archive.name());
    if (_maxId < 0 || _maxId > MAX_ID)
        eErrorf("%s: the collision manager's highest box id %i is outside 0..%i.", archive.name(), _maxId,
                MAX_ID);
    // One above the highest id is allowed, as that is the next unused id at the bottom of the
    // stack.
    for (std::int32_t id : _freeIds)
        if (id < 0 || id > _maxId + 1)
            eErrorf("%s: free box id %i is outside 0..%i.", archive.name(), id, _maxId + 1);
    // An id below the bound that is not waiting in the free stack belongs to a box still to come,
    // and every box takes far more than a byte: a bound the rest cannot hold is damage, refused
    // before the table is sized by it.
    long long idsInUse = (long long)_maxId + 1 - _freeIds.count();
    // The estimate errs low: a highest id of 9 with free ids {10, 4} gives 8, though nine ids from
    // 0 to 9 are not free, because 10 is subtracted too.
    if (idsInUse > archive.bytesLeft())
        eErrorf("%s: the collision manager's highest box id %i leaves %lli ids to boxes, but only %lli "
                "bytes follow.",
                archive.name(), _maxId, idsInUse, archive.bytesLeft());
    // The table grows as boxes arrive and takes its full size only once the lists are whole: an
    // archive's id bound alone costs nothing.
    _boxesById.clear();
    _loading = true;
}

bool eCollisionMgr::checkLists() const {
    // Each linked box has two entries per axis, so three boxes must give exactly six steps. The
    // same bound ends a walk that goes round in a circle.
    int inLists = 0;
    for (eALBox* box : _boxesById)
        if (box && box->_mgr == this)
            ++inLists;
    for (int axis = 0; axis < 3; ++axis) {
        const eAxisList& list = _axisLists[axis];
        const eAxisEntry* previous = &list.head;
        const eAxisEntry* entry = list.head.next;
        int steps = 0;
        while (entry != &list.tail) {
            // Back links and order are tested as well, since moveEntry walks both ways and stops
            // by comparing values.
            if (!entry || entry->prev != previous || entry->axis != axis || isGuard(entry) ||
                ++steps > 2 * inLists || (previous != &list.head && entry->value < previous->value))
                return false;
            previous = entry;
            entry = entry->next;
        }
        if (list.tail.prev != previous || steps != 2 * inLists)
            return false;
    }
    return true;
}

void eCollisionMgr::finishLoad(Archive& archive) {
    if (!_loading)
        return;
    // Cleared first, so that a box read after this stays outside the lists.
    _loading = false;
    for (eAxisList& list : _axisLists) {
        list.head.next = &list.tail;
        list.tail.prev = &list.head;
    }
    // This waits until the boxes have been read, as a code may name one that came later in the
    // archive.
    for (eALBox* box : _boxesById)
        if (box && box->_mgr == this)
            box->resolveLinks(*this);
    if (!checkLists()) {
        // Nothing of the damaged lists is kept.
        for (eALBox* box : _boxesById) {
            if (!box)
                continue;
            for (eAxisEntry& entry : box->_entries)
                entry.prev = entry.next = nullptr;
            // The boxes themselves live on, but as unlinked ones with no tie to the table emptied
            // below.
            box->_mgr = box->_tableMgr = nullptr;
            box->_index = -1;
        }
        _boxesById.clear();
        for (eAxisList& list : _axisLists) {
            list.head.next = &list.tail;
            list.tail.prev = &list.head;
        }
        eErrorf("%s: the collision boxes' axis lists are damaged.", archive.name());
    }
    if (_boxesById.count() <= _maxId)
        _boxesById.addCopies(nullptr, _maxId + 1 - _boxesById.count());
    // The colliders follow from the cells.
    for (eALBox* a : _boxesById) {
        if (!a || a->_mgr != this)
            continue;
        for (int byte = 0; byte < a->_pairBits.count(); ++byte) {
            if (a->_pairBits[byte] == 0)
                continue;
            // The last byte of a row can reach the box's own index: index 3 has two bytes with
            // cells 0 to 3, so the walk must stop at 2.
            for (int low = 2 * byte; low < 2 * byte + 2 && low < a->_index; ++low) {
                eALBox* b = boxAt(low);
                // Only the collider lists are filled; the cells stay as read and no touch message
                // is sent.
                if (b && b->_mgr == this && (a->readCell(low) & eALBox::OVERLAP_ALL) == eALBox::OVERLAP_ALL) {
                    a->addCollider(b);
                    b->addCollider(a);
                }
            }
        }
    }
}

eALBox* eCollisionMgr::findBox(int axis, int index) const {
    const eAxisList& list = _axisLists[axis];
    // A whole list holds two entries per box on an axis, well under this limit, which ends the
    // search in a circular one.
    int limit = 6 * _boxesById.count() + 1;
    for (const eAxisEntry* entry = list.head.next; entry && entry != &list.tail && limit-- > 0;
         entry = entry->next) {
        eALBox* box = boxAt(entry->boxIndex);
        if (box && box->index() == index)
            return box;
    }
    return nullptr;
}

namespace {

const char* entryOwnerName(const eCollisionMgr& mgr, const eAxisEntry* entry) {
    // A missing entry, box, owner or name gives an empty string, so the error text can still be
    // formed.
    const eALBox* box = entry ? mgr.boxAt(entry->boxIndex) : nullptr;
    const char* name = box && box->owner() ? box->owner()->ownerName() : nullptr;
    return name ? name : "";
}

} // namespace

void eCollisionMgr::checkCycles(int axis, const char* label) const {
    const eAxisList& list = _axisLists[axis];
    // Every real entry belongs to a box of the table: a longer walk goes round in a circle.
    int limit = 6 * _boxesById.count() + 1;
    // Starts at the head guard so that its link to the first entry is tested too.
    for (const eAxisEntry* entry = &list.head; entry != &list.tail; entry = entry->next) {
        const eAxisEntry* next = entry->next;
        if (!next || next->prev != entry || limit-- < 0) {
            std::cout << std::endl;
            constexpr eErrorSite site{"AxisList", 199};
            eErrorfAt(site, "%s: cycle in axis list: %s / %s", label ? label : "",
                      entryOwnerName(*this, entry), entryOwnerName(*this, next));
        }
    }
}

// Takes the box entries out of one list and joins its two guards, which stay. The boxes' _mgr is
// left unchanged.
void eCollisionMgr::removeGuards(int axis) {
    eAxisList& list = _axisLists[axis];
    if (list.isEmpty())
        return;
    // The loop below follows the links with no limit or null test of its own, so a broken chain
    // has to be caught first.
    checkCycles(axis, "removeGuards");
    for (eAxisEntry* entry = list.head.next; entry != &list.tail;) {
        // Read before the entry's links are set to null, or the walk would lose its way.
        eAxisEntry* next = entry->next;
        entry->prev = entry->next = nullptr;
        entry = next;
    }
    list.head.next = &list.tail;
    list.tail.prev = &list.head;
}
