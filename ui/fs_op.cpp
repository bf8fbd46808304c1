#include "ui/fs_op.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eFSOp, eUIRoot, nullptr, eFSOp::meta);
