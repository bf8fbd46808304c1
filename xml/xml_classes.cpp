/*
 * Describes the XML classes to ClassTable: a field list feeds the binding of eEditorOptions, and
 * the bindings are handed over as one span.
 */
#include "xml/xml_classes.h"

#include "xml/editor_options.h"
#include "xml/xml_document.h"

namespace {

// A field missing from this list is not part of the binding, so a new option must be added here as
// well.
const ePropertyPlacement EDITOR_OPTIONS_FIELDS[] = {
    E_PLACE_FIELD(eEditorOptions, _canOpenRecentAtStartup),
    E_PLACE_FIELD(eEditorOptions, _canShowDiagramObjectTypes),
    E_PLACE_FIELD(eEditorOptions, _canCreateParentForVectorTypes),
    E_PLACE_FIELD(eEditorOptions, _canExpandExternalAssets),
    E_PLACE_FIELD(eEditorOptions, _canExpandInternalObjects),
    E_PLACE_FIELD(eEditorOptions, _canKeepConstantScreenHeight),
    E_PLACE_FIELD(eEditorOptions, _canSortProperties),
    E_PLACE_FIELD(eEditorOptions, _isPreviewActiveInBackground),
    E_PLACE_FIELD(eEditorOptions, _canShowObjectArraysProperties),
    E_PLACE_FIELD(eEditorOptions, _canShowSafeFrame),
    E_PLACE_FIELD(eEditorOptions, _canUseSquareDiagramLines),
    E_PLACE_FIELD(eEditorOptions, _canShowTestClasses),
    E_PLACE_FIELD(eEditorOptions, _showingSelectArea),
    E_PLACE_FIELD(eEditorOptions, _canShowSelectedObject),
    E_PLACE_FIELD(eEditorOptions, _platformID),
    E_PLACE_FIELD(eEditorOptions, _langID),
};

// eXmlDocument is bound without a field list.
const eClassBinding XML_CLASSES[] = {
    {eRegistrationOf<eXmlDocument>()},
    {eRegistrationOf<eEditorOptions>(), EDITOR_OPTIONS_FIELDS},
};

} // namespace

// The span views a static array, so it stays valid after the call.
std::span<const eClassBinding> xmlClassBindings() {
    return XML_CLASSES;
}

void bindXmlClasses() {
    ClassTable::bind(xmlClassBindings());
}
