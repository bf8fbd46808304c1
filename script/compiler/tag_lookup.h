// Whether a localisation tag exists, for the compile-time check of TAG("...") arguments. The
// localisation lives above the compiler: the program installs its lookup at start-up; without
// one every tag is taken. Main thread only.
#pragma once

using TagLookup = bool (*)(const char* tag);

// Installs the lookup (null: every tag exists) and returns the previous one.
TagLookup setTagLookup(TagLookup lookup) noexcept;
bool tagExists(const char* tag);
