/*
 * Each eEditorOptions takes a reference to itself on construction, eCreate's included.
 */
#include "xml/editor_options.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eEditorOptions, eRefCounter, eCreate<eEditorOptions>, noMsgHandler);

eEditorOptions::eEditorOptions() {
    addRef();
}

eEditorOptions theEditorOptions;
