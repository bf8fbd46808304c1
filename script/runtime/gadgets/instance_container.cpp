/*
 * Registers the class record of a gadget base that is never created itself.
 */
#include "script/runtime/gadgets/instance_container.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eInstanceContainer, Gadget, eCreateNothing, noMsgHandler);
