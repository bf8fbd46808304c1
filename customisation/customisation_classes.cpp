/*
 * Makes the customisation classes known to the class table: a constant array holds one
 * registration per class, and bindCustomisationClasses hands the whole array over in one call.
 */
#include "customisation/customisation_classes.h"

#include "customisation/customisation_asset_manager.h"
#include "customisation/customisation_controller.h"
#include "customisation/customization_bitmap.h"
#include "customisation/customization_items.h"
#include "customisation/customizator.h"
#include "lang/registration.h"

namespace {

// Built at compile time and kept for the whole run, so binding does not depend on the order in
// which other static objects are set up.
constexpr eClassRegistration CUSTOMISATION_CLASSES[] = {
    eRegistrationOf<eCustomizationItem>(),
    eRegistrationOf<eCustomizationPart>(),
    eRegistrationOf<eCustomizationGroup>(),
    eRegistrationOf<eCustomizationMesh>(),
    eRegistrationOf<eCustomizationPredef>(),
    eRegistrationOf<eCustomizationBitmap>(),
    eRegistrationOf<eCustomizationHLS>(),
    eRegistrationOf<eCustomizationBank>(),
    eRegistrationOf<eCustomisationAssetManager>(),
    eRegistrationOf<eCustomisationController>(),
    eRegistrationOf<eCustomizator>(),
    eRegistrationOf<eMultiCustomizator>(),
};

} // namespace

void bindCustomisationClasses() {
    ClassTable::bind(CUSTOMISATION_CLASSES);
}
