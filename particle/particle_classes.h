// The classes of the effects layer, for the class table that registers every class of the program
// in its fixed order: bindParticleClasses hands their records to it before it registers every class.
#pragma once

void bindParticleClasses();
