#include "engine/scene/environment.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eEnvironment, eGroup, eCreate<eEnvironment>, noMsgHandler);
