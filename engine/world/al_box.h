// eALBox: the axis-aligned collision box of a scene node, the broad phase of collision. The boxes
// of the current scene lie in three sorted lists (one per axis) of their minimum and maximum
// coordinates, kept by the scene's collision manager (eCollisionMgr); when a box moves its entries
// slide along their lists, and each time an entry passes an entry of the other kind of another box
// that pair's overlap on the axis flips. The three flags of every pair live in a packed triangular
// matrix (four bits a pair, kept by the box with the higher index); a box that cares records the
// owners of the boxes it overlaps in its colliders list, and reports "touch" and "untouch" to them.
//
// eALBoxOwner is the part of a scene node that holds its box (one counted reference). A box's
// owner and colliders are plain pointers: a node that gives up the box it owns takes the box out
// of the lists first. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/box.h"
#include "lang/math/point.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <iosfwd>

class eALBox;
class eCollisionMgr;

// The part of a node that owns a collision box.
class eALBoxOwner : public eRefCounter {
public:
    eALBox* getALBox() const noexcept { return _alBox; }
    // Nothing happens for the box already held; otherwise the old box is given up (taken out of
    // the lists when this node owns it) and the new one counted.
    void setALBox(eALBox* box);

    // The owner whose box stands in for this one's in touch reports (the parent node); null at
    // the top.
    virtual eALBoxOwner* getALBoxParent() const = 0;
    // For reports.
    virtual const char* ownerName() const = 0;
    // The full name for touch reports (the plain name here), and what such a report adds for the
    // owner's kind (nothing here).
    virtual eString reportName() const { return eString(ownerName()); }
    virtual eString reportDetail() const { return eString(); }

protected:
    eALBoxOwner() noexcept = default;
    eALBoxOwner(const eALBoxOwner& source, eCloner& cloner) : eRefCounter(source, cloner) {}
    ~eALBoxOwner() override;

    // Only setALBox changes it.
    eRef<eALBox> _alBox;

private:
    void giveUp(eALBox* box);
};

// One side of a box on one axis: a link of its axis list.
struct eAxisEntry {
    eAxisEntry* next = nullptr;
    eAxisEntry* prev = nullptr;
    float value = 0.0f;
    // The owning box's index, -1 for the guards.
    std::int32_t boxIndex = -1;
    std::uint8_t isMax = 0;
    std::uint8_t axis = 0;
};

class eALBox : public eRefCounter {
    E_CLASS(eALBox)

    // Groups: which boxes keep colliders of which (a box records another only when its own group is
    // not 0 and is at least the other's).
    static constexpr std::uint8_t STATIC_GEOMETRY = 0;
    static constexpr std::uint8_t DYNAMIC = 1;
    static constexpr std::uint8_t STATIC_BOX = 2;
    static constexpr std::uint8_t STATIC_BOX_OWNER = 3;

    // The bits of a pair's cell.
    static constexpr std::uint8_t TOUCHING = 0x01;
    static constexpr std::uint8_t OVERLAP_X = 0x04;
    static constexpr std::uint8_t OVERLAP_Y = 0x10;
    static constexpr std::uint8_t OVERLAP_Z = 0x40;
    static constexpr std::uint8_t OVERLAP_ALL = 0x54;

    // Empty, not in the lists, index -1, group 0.
    eALBox();
    // bounds: minimum x, y, z, then maximum x, y, z.
    eALBox(eALBoxOwner* owner, const float bounds[6]);
    // Bounds and group; the owner becomes the cloned owner; not in the lists.
    eALBox(const eALBox& source, eCloner& cloner);
    ~eALBox() override;

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eALBox(*this, cloner); }

    // Makes the box the owner's and enters it (a group-2 box only takes an index).
    void init(eALBoxOwner* owner, const float bounds[6]);
    // A box of the given group for the owner, made its box and entered into the current scene.
    static eALBox* setUp(eALBoxOwner* owner, const float bounds[6], std::uint8_t group);

    // Into the current scene's lists, unless already in a scene's.
    void enter();
    // Out of its scene's lists.
    void leave();
    bool isInLists() const noexcept { return _mgr != nullptr; }

    eBox3 getBox() const;
    void setBounds(const ePoint3& minimum, const ePoint3& maximum);
    // Keeps the size.
    void setCenter(const ePoint3& centre);

    virtual void addCollider(eALBox* other);
    virtual void removeCollider(eALBox* other);
    // Records whether node (or the nearest boxed node above it) touches this box's owner; a change
    // sends "touch" or "untouch" both ways.
    void setTouching(eALBoxOwner* node, bool touching);
    bool isTouching(const eALBox* other) const;
    // The four bits this box and other share; 0 when either has no index.
    std::uint8_t pairCell(const eALBox* other) const;

    eALBoxOwner* owner() const noexcept { return _owner; }
    void forgetOwner() noexcept { _owner = nullptr; }
    eCollisionMgr* manager() const noexcept { return _mgr; }
    std::int32_t index() const noexcept { return _index; }
    std::uint8_t group() const noexcept { return _group; }
    const eArray<eALBoxOwner*>& colliders() const noexcept { return _colliders; }
    // Entries 0..5: x minimum, x maximum, y minimum, ...
    eAxisEntry& entry(int i) noexcept { return _entries[i]; }
    const eAxisEntry& entry(int i) const noexcept { return _entries[i]; }
    // The pair row's byte count.
    int pairBytes() const noexcept { return _pairBits.count(); }

    // The group the owner's class gives: 1 for actors, observers, NPC maps and rain, else 0.
    static std::uint8_t groupOf(const eObject* owner);

    // What debug drawing shows of a box: a wire box of colour with label at its maximum corner.
    struct DebugLook {
        eBox3 box;
        ePoint4 colour;
        eString label;
    };
    // The look under debug key J (on: keyJ; mode bit 8: actorsOnly), or for an owner group named
    // "#static albox of..."; false when the box is not drawn. The label (with names on) is the
    // owner's full name, after "[disabled]" for a disabled owner.
    bool debugLook(bool keyJ, bool actorsOnly, bool names, bool ownerDisabled, DebugLook& out) const;
    // The pair cells with the static boxes (groups 2 and 3) of lower index in the table:
    // label, then "<owner>[<index>] : <cell words>" joined by " | ", then a line end.
    void dumpPairs(std::ostream& out, const char* label) const;
    // A cell's overlap bits as words, each followed by a blank.
    static eString cellWords(std::uint8_t cell);

private:
    friend class eCollisionMgr;

    void storeBounds(const float bounds[6]);
    void takeIndex(eCollisionMgr* mgr);
    void enterAsTwin(eALBox* model);
    void leaveLists();
    void leaveAsStaticBox();
    // The cell of the pair (this, lower), kept in this box's row.
    std::uint8_t readCell(int lower) const;
    void writeCell(int lower, std::uint8_t value);
    // Flips the bits of the pair (this, lower) and answers the cell as it was.
    std::uint8_t flipCell(int lower, std::uint8_t bits);
    // The cell of the pair (this, other), in whichever row keeps it.
    void writeCellWith(const eALBox* other, std::uint8_t value);
    // Reading: the link codes waiting for the scene's collision lists to be rebuilt.
    void resolveLinks(eCollisionMgr& mgr);

    // The manager whose lists hold the box, and the one whose table holds its index (a box of
    // group 2 keeps its index outside the lists).
    eCollisionMgr* _mgr = nullptr;
    eCollisionMgr* _tableMgr = nullptr;
    eALBoxOwner* _owner = nullptr;
    eAxisEntry _entries[6];
    eArray<std::uint8_t> _pairBits;
    std::int32_t _index = -1;
    eArray<eALBoxOwner*> _colliders;
    std::uint8_t _group = STATIC_GEOMETRY;
    // While reading: prev and next codes of the six entries.
    std::int32_t* _pendingLinks = nullptr;
};
