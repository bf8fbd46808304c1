/*
 * Defines the type records of the attribute classes, each linked to its parent's. The bases
 * eAttribute and eMinMaxStepAttribute are given eCreateNothing, while the four leaf classes get
 * eCreate for their own type.
 */
#include "lang/attributes.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eAttribute, eRefCounter, eCreateNothing, noMsgHandler);
E_TABLE_CLASS_RECORD(eDeprecatedAttribute, eAttribute, eCreate<eDeprecatedAttribute>, noMsgHandler);
E_TABLE_CLASS_RECORD(eHiddenAttribute, eAttribute, eCreate<eHiddenAttribute>, noMsgHandler);
E_TABLE_CLASS_RECORD(eMinMaxStepAttribute, eAttribute, eCreateNothing, noMsgHandler);
E_TABLE_CLASS_RECORD(eIntMinMaxStepAttribute, eMinMaxStepAttribute, eCreate<eIntMinMaxStepAttribute>,
                     noMsgHandler);
E_TABLE_CLASS_RECORD(eFloatMinMaxStepAttribute, eMinMaxStepAttribute, eCreate<eFloatMinMaxStepAttribute>,
                     noMsgHandler);
