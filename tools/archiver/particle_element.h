// The archiver's "particles" element: a particle effect. As the root of a description it is the
// whole archive (the effects under "fx/"); inside a scene it is an emitter node placed by the
// transform above it.
//   <particles shape="point" duration="1000" loop="1" stopped="0" cone="5" azimuth="360" tilt="0,0"
//              length="128" size="256,256" radius="256" inward="1" local="0">
//     <curve of="alpha" keys="0,1 1000,0"/>          (first, alpha, scale or speed, over the cycle)
//     <set name="" rate="2" max="60" lifetime="30" continuous="1" variance="life,size,speed,spin"
//          color="r,g,b[,a]" blend="alpha" spin="0" imagelist="" fps="5">
//       <curve of="travel" keys="0,4 1,1"/>          (travel, vertical, size, opacity, spin,
//                                                    wobblex, wobbley, wobblefx or wobblefy)
//       <color keys="0,1,1,1 1,1,0.5,0"/>            (t,r,g,b keys over the particle's life)
//     </set>
//     <sound sample="spark.wav" range="100,1000"/>  (a sample under "_sound/", played at each restart)
//   </particles>
// "shape" is point, line, plane or sphere; "length" is the line's, "size" the plane's, "radius" and
// "inward" the sphere's. Curves left out are flat (emitter curves 1, the set's travel, vertical,
// spin and wobble amplitudes 0, size 4, opacity 1, wobble frequencies 1); a curve needs two keys
// or more with rising parameters. A set's particles are round spots of its colour, "blend" alpha
// or add. "flakes" is weather around the camera: "kind" snow (the default), forest, lava, plankton
// or bubble, each with its kind's own counts and motion, drawn as spots of "color" ("blend" as a
// set's). Errors name the file and the element.
#pragma once

#include "lang/ref.h"
#include "xml/xml_document.h"

#include <string>

class eNode;

// The emitter of a "particles" element or the weather of a "flakes" element; null for an element
// of another kind.
eRef<eNode> makeParticleElement(const eXmlNode* element, const std::string& file);
