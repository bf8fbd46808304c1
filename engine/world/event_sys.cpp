#include "engine/world/event_sys.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eEventSys, eObject, eCreate<eEventSys>, noMsgHandler);
