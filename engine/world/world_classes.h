// The collision and navigation classes built so far, for the class table: bindWorldClasses hands
// their records to it before start-up registers every class (lang/registration.h).
#pragma once

void bindWorldClasses();
