// eCollisionMgr: the scene's bookkeeping of its collision boxes. It owns the three sorted axis
// lists the boxes' entries lie in, hands out box ids (indices into its table of boxes and into
// the boxes' pair rows), and keeps the queue of requests (AxisListEntryRequest) with which
// gadgets ask for boxes of their own, made once when the level has loaded. Every scene embeds one;
// the current scene's is current() (boxes enter its lists). The manager is not counted and holds
// no reference to its boxes; the lists stay sorted by value, equal values in insertion order.
// Main thread only.
#pragma once

#include "engine/world/al_box.h"
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"

#include <algorithm>
#include <cstdint>

// A sorted doubly linked list of entries between two guards (values -1e15 and 1e15).
struct eAxisList {
    eAxisList();
    eAxisList(const eAxisList&) = delete;
    eAxisList& operator=(const eAxisList&) = delete;

    bool isEmpty() const noexcept { return head.next == &tail; }
    // Entries between the guards.
    int count() const;

    eAxisEntry head;
    eAxisEntry tail;
};

// A gadget's request for boxes: one of group 3 for node, one of group 2 for each extra node, all
// with the same bounds.
class AxisListEntryRequest : public eRefCounter {
    E_CLASS(AxisListEntryRequest)

    AxisListEntryRequest() = default;
    // bounds: minimum x, y, z, then maximum x, y, z.
    AxisListEntryRequest(eObject* owner, eALBoxOwner* node, const float bounds[6])
        : owner(owner), node(node) {
        std::copy(bounds, bounds + 6, this->bounds);
    }
    // The member array releases its storage before the counted part goes.
    ~AxisListEntryRequest() override = default;

    // The object that asked; not used by the manager.
    eObject* owner = nullptr;
    eALBoxOwner* node = nullptr;
    // Minimum x, y, z, then maximum x, y, z.
    float bounds[6] = {};
    eArray<eALBoxOwner*> extraNodes;
};

class eCollisionMgr : public eObject {
    E_CLASS(eCollisionMgr)

    // The largest box id an archive may name.
    static constexpr std::int32_t MAX_ID = 0xFFFFFF;

    // scene: the object that embeds the manager (boxes name it in archives).
    explicit eCollisionMgr(eObject* scene = nullptr);
    eCollisionMgr(const eCollisionMgr&) = delete;
    eCollisionMgr& operator=(const eCollisionMgr&) = delete;
    ~eCollisionMgr() override;

    // freeIds and maxId; reading replaces the table by maxId + 1 empty slots and waits for
    // finishLoad to rebuild the lists.
    void serialize(Archive& archive) override;

    // A box id: with append (boxes of groups 2 and 3) the table's size, else the top of the free
    // stack (skipping ids whose slot is taken). Every box of a higher id forgets its pair with it.
    int allocId(bool append);
    void freeId(int id);
    // Turns the queued requests into boxes, then forgets them and the template box.
    void addRequest(AxisListEntryRequest* request);
    void processRequests();
    // Gives the node a group-2 box with the bounds, unless it has one.
    void createBox(eALBoxOwner* node, const float bounds[6]);
    // The box new group-2 boxes copy their pairs from; set around attaching copies of colliding nodes.
    void setTemplateBox(eALBox* box) noexcept { _templateBox = box; }
    eALBox* templateBox() const noexcept { return _templateBox; }
    // Takes every box out of the lists and starts the ids again from 0.
    void reset();
    // After reading: the boxes read into the table are linked into the lists again; damaged lists
    // are an error naming the archive.
    void finishLoad(Archive& archive);

    // Sorted insertion of one box's pair on an axis, flipping the overlaps it passes.
    void insertPair(int axis, eAxisEntry& minimum, eAxisEntry& maximum);
    // Moves one entry to a new value, flipping the overlaps of the entries it passes.
    void moveEntry(eAxisEntry& entry, float value);
    static void unlink(eAxisEntry& entry);
    // Links entry directly below before.
    static void linkBefore(eAxisEntry& entry, eAxisEntry& before);

    eAxisList& axisList(int axis) noexcept { return _axisLists[axis]; }
    // The first box met walking the axis list from its head whose index is index; null when none.
    eALBox* findBox(int axis, int index) const;
    // Fatal ("%s: cycle in axis list: %s / %s", the label and the two entries' owners) at the first
    // entry whose successor does not point back, or when the walk passes more entries than the boxes
    // of the table can hold.
    void checkCycles(int axis, const char* label) const;
    // The list's end: checked first when entries remain, which are then unlinked; the guards are left
    // linked to each other only.
    void removeGuards(int axis);
    eALBox* boxAt(int id) const noexcept {
        return id >= 0 && id < _boxesById.count() ? _boxesById[id] : nullptr;
    }
    int tableSize() const noexcept { return _boxesById.count(); }
    int maxId() const noexcept { return _maxId; }
    const eArray<std::int32_t>& freeIds() const noexcept { return _freeIds; }
    int requestCount() const noexcept { return _requests.count(); }
    eObject* scene() const noexcept { return _scene; }
    bool isLoading() const noexcept { return _loading; }
    // Entry moves and crossings since the last reset, for the frame statistics.
    std::int32_t moveCount() const noexcept { return _moveCount; }
    std::int32_t swapCount() const noexcept { return _swapCount; }
    void resetCounts() noexcept { _moveCount = _swapCount = 0; }

    // The manager whose lists boxes enter (the current scene's); null when there is none.
    static eCollisionMgr* current() noexcept;
    static void setCurrent(eCollisionMgr* mgr) noexcept;
    // The live manager embedded in scene, or null.
    static eCollisionMgr* ofScene(const eObject* scene) noexcept;

private:
    friend class eALBox;

    // An entry passed another of the other kind: the two boxes' overlap on the axis flips.
    void swapped(const eAxisEntry& passed, const eAxisEntry& moving);
    void setSlot(int id, eALBox* box);
    void clearSlot(int id, const eALBox* box);
    bool checkLists() const;

    eObject* _scene;
    eArray<std::int32_t> _freeIds;
    std::int32_t _maxId = 0;
    eAxisList _axisLists[3];
    eArray<eALBox*> _boxesById;
    eArray<eRef<AxisListEntryRequest>> _requests;
    eALBox* _templateBox = nullptr;
    bool _loading = false;
    std::int32_t _moveCount = 0;
    std::int32_t _swapCount = 0;
};
