/*
 * Supplies the defaults that concrete controllers inherit or override, together with the class
 * records of the controller bases. Constructors and destructor keep one shared count of live
 * controllers. By default a controller counts as not animated and equals only itself.
 */
#include "engine/anim/ctrl.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eCtrlBase, eRefCounter, eCreate<eCtrlBase>, noMsgHandler);

namespace {

std::int32_t theLiveCount = 0;

} // namespace

eCtrlBase::eCtrlBase() noexcept {
    ++theLiveCount;
}

eCtrlBase::eCtrlBase(const eCtrlBase& source, eCloner& cloner) : eRefCounter(source, cloner) {
    // The copying constructor must count too, because the destructor subtracts one for copies as
    // well.
    ++theLiveCount;
}

eCtrlBase::~eCtrlBase() {
    --theLiveCount;
}

// Returns a reference to the counter itself, so a caller that keeps it sees later changes.
const std::int32_t& eCtrlBase::liveCount() noexcept {
    return theLiveCount;
}

// The abstract controllers take their records from their rows; their factories make nothing.
#define CTRL_RECORD(Value, Name)                                                                             \
    template <>                                                                                              \
    constinit eTypeInfo eCtrl<Value>::typeInfo{                                                              \
        Name,         ClassTable::rowOf(Name).classId, &eCtrlBase::typeInfo, eCreateNothing,                 \
        noMsgHandler, ClassTable::rowOf(Name).flags};                                                        \
    template <>                                                                                              \
    constinit std::uint32_t eCtrl<Value>::classId = 0

// The records are constant-initialised, so their contents do not depend on the order in which
// source files run their static initialisers.
CTRL_RECORD(eSRP, "eCtrl<eSRP>");
CTRL_RECORD(ePoint3, "eCtrl<ePoint3>");
CTRL_RECORD(eQuat, "eCtrl<eQuat>");
CTRL_RECORD(float, "eCtrl<float>");

void eCtrlBase::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "[" << getTypeInfo()->name() << "] - ??? "
       << "\n";
}

bool eCtrlBase::isAnimated() {
    return false;
}

bool eCtrlBase::equal(eCtrlBase* other) {
    return other == this;
}

// An override of equal needs a matching override here if it can accept objects whose class ids
// differ.
std::uint32_t eCtrlBase::hash() {
    return getTypeInfo()->classId();
}
