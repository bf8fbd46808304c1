// The readable description of a customisation bank, and the bank archive made from it.
//
//   <bank name="..." id="-2" modelFolder="...">
//     <bitmap key="k" name="file.tga" id="n" blendMode="0" hasSecondary="1" x="0" y="0" width="64"
//     height="64"/> <hls key="k" name="..." id="n" hue="0" lightness="100" saturation="100"/> <actor
//     name="..." prefix="..." bodyScale="100" headScale="100" values="id id ..."/> <part name="..." id="n"
//     showMeshes="1" requireCamera="1">
//       <group name="..." id="n" layerOrder="0">
//         <mesh name="node" id="n"/>
//         <predef name="..." id="n" bitmap="k" hls="k" private="0"/>
//       </group>
//     </part>
//   </bank>
//
// Every attribute may be left out (the item's default); bitmaps and colour changes are declared
// before the predefs that name them by key, and one item serves every predef naming it. Actor
// values list one predef id per part in bank order, -1 for none, at most 20. Anything else
// (unknown elements or attributes, bad numbers, unknown keys) is a fatal error naming the file.
#pragma once

#include "customisation/customization_items.h"
#include "lang/ref.h"

#include <cstdint>
#include <string>
#include <vector>

// name is the file the text came from, for the errors.
eRef<eCustomizationBank> readBankDescription(const std::string& name, const std::string& text);

// The bank archive's bytes at version (BANK_OLDEST_VERSION..BANK_CURRENT_VERSION).
std::vector<std::uint8_t> bankArchiveBytes(eCustomizationBank* bank, int version);
