// The animation classes built so far, for the class table: bindAnimClasses hands their records to
// it before start-up registers every class (lang/registration.h).
#pragma once

void bindAnimClasses();
