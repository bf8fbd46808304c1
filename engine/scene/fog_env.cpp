/*
 * Defines the class record of eFogEnv, which derives from eRefCounter and handles no messages.
 */
#include "engine/scene/fog_env.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eFogEnv, eRefCounter, eCreate<eFogEnv>, noMsgHandler);
