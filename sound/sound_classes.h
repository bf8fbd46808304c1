// The sound library's classes for the class table (the emitters), bound before the table is
// registered (lang/registration.h). Binding also lets the scene's proxy pass upload emitters'
// samples, so whatever reads emitters from archives binds them here first.
#pragma once

void bindSoundClasses();
