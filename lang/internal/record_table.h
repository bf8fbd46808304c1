// The registry's intake of a whole table of records (the class table's), for the registration
// only: lang/registration.cpp hands the table over, lang/type_info.cpp keeps it. Main thread,
// at start-up.
#pragma once

#include "lang/type_info.h"

#include <cstdint>

namespace TypeInfo {

// A table of records with distinct names and ids (NO_CLASS_ID aside), and its own finders of the
// first row holding a name or an id (-1 for none).
struct eRecordTable {
    const eTypeInfo* const* records;
    int count;
    int (*rowOfName)(const char* name);
    int (*rowOfId)(std::uint32_t classId);
};

// Appends the table's records to an empty registry without checking each against those before it;
// look-ups of them go through the table's finders. Records registered later are checked as usual.
void registerTable(const eRecordTable& table);

} // namespace TypeInfo
