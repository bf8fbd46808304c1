/*
 * Turns the compile-time class table and property rows into the run-time class registry. Owners
 * hand in their records through bind and bindEnumDescriptor; registerAll then fills the unbound
 * rows with placeholders, builds the property tables, registers the records in row order and lets
 * selfCheck read the result back. The row index ties the parts together: lookups by name or id
 * yield it, and theRows, the placeholder storage and the registry positions share it. Binding has
 * to come before registerAll, and release() forgets the bindings, so owners bind again before
 * another registerAll.
 */
#include "lang/registration.h"

#include "lang/attributes.h"
#include "lang/core_classes.h"
#include "lang/exception.h"
#include "lang/internal/record_table.h"
#include "lang/object.h"
#include "platform/fatal_error.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ClassTable {
namespace {

// The property tables must agree with the class table and with themselves.
constexpr bool tablesNameRegisteredClasses() {
    for (const ePropertyTableSpec& table : PropertyRows::PROPERTY_TABLES) {
        if (indexOf(table.className) < 0)
            return false;
        for (const ePropertyRow& row : table.rows)
            if (row.referencedClass && indexOf(row.referencedClass) < 0)
                return false;
    }
    return true;
}

// Holds when enum entries, and no others, name an enumeration, when reference entries, and no
// others, name a class, when inputs and outputs are void, and when no name repeats within a table.
// buildPropertyTable relies on this and does not test it again.
constexpr bool entriesAreWellFormed() {
    for (const ePropertyTableSpec& table : PropertyRows::PROPERTY_TABLES)
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
            const ePropertyRow& row = table.rows[i];
            // Masking PROPERTY_ARRAY off makes an array of references count as a reference, so it
            // too has to name its class.
            bool isEnum = row.kind == PROPERTY_DATA && (row.type & ~PROPERTY_ARRAY) == PROPERTY_ENUM;
            bool isReference =
                row.kind == PROPERTY_DATA && ((row.type & ~PROPERTY_ARRAY) == PROPERTY_OBJECT_REF ||
                                              (row.type & ~PROPERTY_ARRAY) == PROPERTY_WEAK_PTR);
            if (isEnum != (row.enumeration != eEnumKey::NONE) ||
                isReference != (row.referencedClass != nullptr))
                return false;
            if (row.kind != PROPERTY_DATA && row.type != PROPERTY_VOID)
                return false;
            // placementOf finds an entry's place by name alone, so two entries of one name would
            // share one offset.
            for (std::size_t j = 0; j < i; ++j)
                if (std::string_view(row.name) == table.rows[j].name)
                    return false;
        }
    return true;
}

constexpr int tablesWithProperties() {
    int count = 0;
    for (const ePropertyTableSpec& table : PropertyRows::PROPERTY_TABLES)
        count += table.rows.empty() ? 0 : 1;
    return count;
}

// 41 of the 53 tables have rows; the other twelve are empty. Adding or removing a table, or giving
// an empty one its first row, means changing these counts too.
static_assert(PropertyRows::PROPERTY_TABLE_COUNT == 53 && tablesWithProperties() == 41);
static_assert(tablesNameRegisteredClasses(), "a property table names a class that has no row");
static_assert(entriesAreWellFormed(),
              "a property entry's kind, type and descriptor disagree, or a name repeats");

} // namespace

namespace {

using PropertyRows::PROPERTY_TABLES;

// What an owner bound to one row of CLASS_TABLE. While bound is false the binding is empty and the
// row is served by its placeholder.
struct RowState {
    eClassBinding binding{};
    bool bound = false;
};

std::array<RowState, CLASS_COUNT> theRows;

// The records of rows nobody binds, built in place by registerAll. Their addresses are
// fixed from the start, so other records can point at them before they exist.
alignas(eTypeInfo) unsigned char thePlaceholderStorage[CLASS_COUNT][sizeof(eTypeInfo)];

// Gives the address only. The record there can be read once constructPlaceholder has run for the
// row; until then the pointer may just be stored.
eTypeInfo* placeholderSlot(int index) noexcept {
    return reinterpret_cast<eTypeInfo*>(thePlaceholderStorage[index]);
}

std::array<const eINgEnumDesc*, std::size_t(eEnumKey::COUNT)> theBoundEnumDescriptors{};

// Property tables built by registerAll: count + 1 entries each, entry 0 first.
struct BuiltTable {
    // Held by pointer so that the array stays where it is when the vector grows: the record and
    // byRecord keep pointers into it.
    std::unique_ptr<eTypeProperty[]> entries;
    std::int32_t count;
    eTypeInfo* record;
};

struct BuiltTables {
    std::vector<BuiltTable> tables;
    std::unordered_map<const eTypeInfo*, const eTypeProperty*> byRecord; // the first table of each

    // The registry's release deletes the attributes; whatever is left goes with the tables.
    void deleteAttributes() noexcept {
        // The loop runs to i <= count because entry 0, the class itself, comes on top of the
        // count. Each pointer is taken by reference and nulled, so a second pass, such as the
        // destructor after release(), deletes nothing twice.
        for (BuiltTable& table : tables)
            for (std::int32_t i = 0; i <= table.count; ++i)
                for (eAttribute*& attribute : table.entries[i].attributes) {
                    delete attribute;
                    attribute = nullptr;
                }
    }
    ~BuiltTables() { deleteAttributes(); }
};

BuiltTables theTables;

bool theRegistered = false;

// FNV-1a over the bytes of the name. The cast to an unsigned byte gives the same hash whether char
// is signed or not, and the compile-time table and the run-time lookups share this one function,
// as they must to reach the same slots.
constexpr std::uint32_t rowNameHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (char c : name)
        hash = (hash ^ std::uint8_t(c)) * 16777619u;
    return hash;
}

// Callers keep only the low bits of the hash. The low bits of a product depend only on the low
// bits of the id, so the shifted id is mixed in to let its upper bits count as well.
constexpr std::uint32_t rowIdHash(std::uint32_t classId) {
    return (classId * 2654435769u) ^ (classId >> 15);
}

// A power of two, so that & (ROW_SLOT_COUNT - 1) can wrap an index, and at least twice the row
// count, so that half the slots stay empty and every probe ends. With 300 rows it would be
// bit_ceil(600) = 1024.
constexpr std::size_t ROW_SLOT_COUNT = std::bit_ceil(std::size_t(CLASS_COUNT) * 2);
static_assert(CLASS_COUNT < 32768, "row indices are kept in 16 bits");

// The rows by name and by id, open-addressed and built by the compiler: every row binds and
// registers once, and neither a scan per row (the square of the table) nor a map built at each
// start-up is needed. A key's slot holds its first row; `repeats` counts the rows whose key an
// earlier row holds.
struct RowSlots {
    std::array<std::int16_t, ROW_SLOT_COUNT> slots{};
    int repeats = 0;
};

// Places the rows by linear probing: a row starts at its hash and moves on past slots held by
// other keys. It stops at an empty slot, which it takes, or at a row with its own key, in which
// case the earlier row stays and the repeat is only counted.
template <class Key, class Hash>
constexpr RowSlots rowSlots(Key key, Hash hash) {
    RowSlots built;
    // -1 marks an empty slot, since 0 is a valid row.
    for (std::int16_t& slot : built.slots)
        slot = -1;
    for (int i = 0; i < CLASS_COUNT; ++i) {
        std::size_t at = hash(key(i)) & (ROW_SLOT_COUNT - 1);
        while (built.slots[at] >= 0 && key(built.slots[at]) != key(i))
            at = (at + 1) & (ROW_SLOT_COUNT - 1);
        if (built.slots[at] < 0)
            built.slots[at] = std::int16_t(i);
        else
            ++built.repeats;
    }
    return built;
}

constexpr std::string_view rowName(int row) {
    return CLASS_TABLE[row].name;
}

constexpr RowSlots ROWS_BY_NAME = rowSlots(rowName, rowNameHash);
constexpr RowSlots ROWS_BY_ID = rowSlots([](int row) { return CLASS_TABLE[row].classId; }, rowIdHash);

constexpr int rowsWithoutId() {
    int count = 0;
    for (const eClassRow& row : CLASS_TABLE)
        count += row.classId == eTypeInfo::NO_CLASS_ID ? 1 : 0;
    return count;
}

// The registry takes the table whole, unchecked row by row: it must not repeat a name, nor an id
// other than NO_CLASS_ID.
static_assert(ROWS_BY_NAME.repeats == 0, "the class table repeats a name");
// Rows without an id share the key NO_CLASS_ID: the first takes the slot and the rest count as
// repeats. Five such rows account for 4 repeats; one more means that a real id occurs twice.
static_assert(ROWS_BY_ID.repeats == (rowsWithoutId() > 0 ? rowsWithoutId() - 1 : 0),
              "the class table repeats an id");

// The row of a name, or -1. It follows the same probe path as rowSlots, so reaching an empty slot
// proves that the name is absent; the loop needs no other end because empty slots are guaranteed.
int rowIndexOf(std::string_view name) {
    for (std::size_t at = rowNameHash(name) & (ROW_SLOT_COUNT - 1);; at = (at + 1) & (ROW_SLOT_COUNT - 1)) {
        int row = ROWS_BY_NAME.slots[at];
        if (row < 0 || name == CLASS_TABLE[row].name)
            return row;
    }
}

// rowOfName and rowOfId are the lookups that registerAll hands to the registry along with the
// records. Both answer with a row index, so the records have to be passed in row order.
int rowOfName(const char* name) {
    return rowIndexOf(name);
}

// Asked for NO_CLASS_ID, this returns the first row without an id, as that row holds the slot for
// them all.
int rowOfId(std::uint32_t classId) {
    for (std::size_t at = rowIdHash(classId) & (ROW_SLOT_COUNT - 1);; at = (at + 1) & (ROW_SLOT_COUNT - 1)) {
        int row = ROWS_BY_ID.slots[at];
        if (row < 0 || CLASS_TABLE[row].classId == classId)
            return row;
    }
}

// Each row's property table, matched once: scanning every table for each row (by build and by
// check) made the start-up grow with the product of both tables.
const ePropertyTableSpec* specOfRow(int index) {
    // Built on the first call and kept from then on. If two tables name one class the first wins,
    // and a class without a table keeps null.
    static const auto specs = [] {
        std::array<const ePropertyTableSpec*, CLASS_COUNT> byRow{};
        for (const ePropertyTableSpec& table : PropertyRows::PROPERTY_TABLES) {
            int row = rowIndexOf(table.className);
            if (row >= 0 && !byRow[row])
                byRow[row] = &table;
        }
        return byRow;
    }();
    return specs[index];
}

[[noreturn]] void notBuilt(int index) {
    eErrorf("class %s (0x%08X) is not built.", CLASS_TABLE[index].name, CLASS_TABLE[index].classId);
}

// The row is a template argument because a factory is called without arguments: this is how the
// report knows which class was asked for. The call ends in notBuilt and returns no object.
template <int INDEX>
eObject* placeholderFactory() {
    notBuilt(INDEX);
}

template <std::size_t... INDEX>
constexpr std::array<eClassFactory, CLASS_COUNT> makePlaceholderFactories(std::index_sequence<INDEX...>) {
    // The pack expands in order, so element i is the factory of row i.
    return {&placeholderFactory<int(INDEX)>...};
}

// One factory per row, so that each names its own class.
constexpr std::array<eClassFactory, CLASS_COUNT> PLACEHOLDER_FACTORIES =
    makePlaceholderFactories(std::make_index_sequence<CLASS_COUNT>());

// The one place that decides which record stands for a row. Since the answer is an address fixed
// beforehand, parents and property entries can refer to rows whose placeholder is constructed
// later; the owner must have bound its record by then, or the placeholder's address is stored
// instead.
const eTypeInfo* resolvedRecord(int index) noexcept {
    const RowState& row = theRows[index];
    return row.bound ? row.binding.registration.record : placeholderSlot(index);
}

// Builds the record of an unbound row in its own storage from the table data. A concrete class
// gets the factory that reports it as not built, other classes get eCreateNothing, and an
// interface has no message handler.
void constructPlaceholder(int index) {
    const eClassRow& row = CLASS_TABLE[index];
    int parent = PARENT_INDEX[index];
    bool concrete = row.flags == CONCRETE;
    new (thePlaceholderStorage[index])
        eTypeInfo(row.name, row.classId, parent < 0 ? nullptr : resolvedRecord(parent),
                  concrete ? PLACEHOLDER_FACTORIES[index] : eCreateNothing,
                  row.flags == INTERFACE ? nullptr : noMsgHandler, row.flags);
}

// The caller owns the result, null for NONE; entries keep it until deleteAttributes. Integer
// ranges travel as doubles, which hold any 32-bit integer exactly, so casting them back loses
// nothing.
eAttribute* makeAttribute(const eAttributeSpec& spec) {
    switch (spec.kind) {
    case eAttributeSpec::NONE:
        return nullptr;
    case eAttributeSpec::HIDDEN:
        return new eHiddenAttribute();
    case eAttributeSpec::INT_RANGE:
        return new eIntMinMaxStepAttribute(std::int32_t(spec.min), std::int32_t(spec.max),
                                           std::int32_t(spec.step));
    case eAttributeSpec::FLOAT_RANGE:
        return new eFloatMinMaxStepAttribute(float(spec.min), float(spec.max), float(spec.step));
    }
    return nullptr;
}

const ePropertyPlacement* placementOf(std::span<const ePropertyPlacement> placements, const char* name) {
    for (const ePropertyPlacement& placement : placements)
        if (std::strcmp(placement.name, name) == 0)
            return &placement;
    return nullptr;
}

// Every placement must name an entry of the class's own table, and every entry of a built
// class needs its place: a field without one would be read and written at offset 0.
void checkPlacements(int index, const ePropertyTableSpec* spec) {
    const RowState& row = theRows[index];
    if (!row.bound)
        return;
    std::span<const ePropertyPlacement> placements = row.binding.placements;
    for (const ePropertyPlacement& placement : placements) {
        // Stays false when the class has no table, so any placement at all is an error there.
        bool known = false;
        if (spec)
            for (const ePropertyRow& entry : spec->rows)
                known = known || std::strcmp(entry.name, placement.name) == 0;
        if (!known)
            eErrorf("class %s places %s, which its property table does not have.", CLASS_TABLE[index].name,
                    placement.name);
    }
    if (!spec)
        return;
    // The opposite direction: entries without a placement. Inputs also need a handler, because
    // buildPropertyTable stores the handler for them and leaves the offset at 0.
    for (const ePropertyRow& entry : spec->rows) {
        const ePropertyPlacement* placement = placementOf(placements, entry.name);
        if (!placement || (entry.kind == PROPERTY_INPUT && !placement->handler))
            eErrorf("class %s does not place property %s.", CLASS_TABLE[index].name, entry.name);
    }
}

// Validates the row's placements, then copies its spec into a new array, fills in offsets,
// handlers, descriptors and attributes, and attaches the array to the record. A class without a
// spec gets no table.
void buildPropertyTable(int index, eTypeInfo* record) {
    const ePropertyTableSpec* spec = specOfRow(index);
    checkPlacements(index, spec);
    if (!spec)
        return;
    const std::int32_t count = std::int32_t(spec->rows.size());
    // Three rows make four entries: entry 0 describes the class and row i goes to entry i + 1. The
    // record is given &table[1] with a count of 3, so entry 0 lies just before the table it sees.
    std::unique_ptr<eTypeProperty[]> table(new eTypeProperty[count + 1]);
    table[0].attributes[1] = makeAttribute(spec->classAttribute);
    std::span<const ePropertyPlacement> placements = theRows[index].binding.placements;
    for (std::int32_t i = 0; i < count; ++i) {
        const ePropertyRow& row = spec->rows[i];
        eTypeProperty& entry = table[i + 1];
        entry.kind = row.kind;
        entry.type = row.type;
        entry.name = row.name;
        // A placeholder has no placements, so this finds nothing and its entries keep their
        // initial offset and handler. For a bound class checkPlacements has made sure that a
        // placement exists.
        if (const ePropertyPlacement* placement = placementOf(placements, row.name)) {
            entry.offset = row.kind == PROPERTY_INPUT ? 0 : placement->offset;
            entry.handler = row.kind == PROPERTY_INPUT ? placement->handler : nullptr;
        }
        // The static assertions guarantee that the class has a row and that no entry has both
        // descriptors. A run-time enumeration yields what is bound at this moment, which is why
        // bindEnumDescriptor refuses later calls.
        if (row.referencedClass)
            entry.typeDesc = resolvedRecord(rowIndexOf(row.referencedClass));
        else if (row.enumeration != eEnumKey::NONE)
            entry.typeDesc = enumDescriptor(row.enumeration);
        entry.attributes[1] = makeAttribute(row.attribute);
    }
    record->setPropertyTable(&table[1], count);
    theTables.byRecord.try_emplace(record, &table[1]);
    // Moving the unique_ptr leaves the array in place, so the pointers just given to the record
    // and to byRecord remain valid.
    theTables.tables.push_back({std::move(table), count, record});
}

[[noreturn]] void selfCheckFailed(int position, const char* what, const char* registered,
                                  const char* expected) {
    eErrorf("class table self-check: at position %d the registry has %s %s where the table has %s.", position,
            what, registered, expected);
}

const eTypeProperty* builtTableOf(const eTypeInfo* record) {
    auto found = theTables.byRecord.find(record);
    return found == theTables.byRecord.end() ? nullptr : found->second;
}

} // namespace

// Finds the row by the record's own name. Binding the same record again replaces the earlier
// binding whole, placements included; binding a different record to the row is an error.
void bind(std::span<const eClassBinding> bindings) {
    for (const eClassBinding& binding : bindings) {
        const eTypeInfo* record = binding.registration.record;
        if (theRegistered)
            eErrorf("ClassTable::bind(): class %s is bound after the classes were registered.",
                    record->name());
        int index = rowIndexOf(record->name());
        if (index < 0)
            eErrorf("ClassTable::bind(): class %s is not in the class table.", record->name());
        RowState& row = theRows[index];
        if (row.bound && row.binding.registration.record != record)
            eErrorf("ClassTable::bind(): class %s is bound to two different records.", record->name());
        row.binding = binding;
        row.bound = true;
    }
}

void bind(std::span<const eClassRegistration> registrations) {
    for (const eClassRegistration& registration : registrations) {
        // This form carries no placements, so it suits only classes whose property table is absent
        // or empty: checkPlacements reports any entry left unplaced.
        eClassBinding binding{registration};
        bind(std::span<const eClassBinding>(&binding, 1));
    }
}

// Only the pointer is kept, so the descriptor stays its owner's. Binding a key that has a fixed
// enumeration has no effect, because enumDescriptor looks there first.
void bindEnumDescriptor(eEnumKey key, const eINgEnumDesc* descriptor) {
    if (theRegistered)
        eErrorf("ClassTable::bindEnumDescriptor(): bound after the classes were registered.");
    theBoundEnumDescriptors[std::size_t(key)] = descriptor;
}

const eINgEnumDesc* enumDescriptor(eEnumKey key) noexcept {
    // Created on the first call and owned by this static, so pointers to the fixed descriptors
    // hold until the program ends. Keys of run-time enumerations stay null here and fall through
    // to the bound ones.
    static const auto fixed = [] {
        std::array<std::unique_ptr<eNgSimpleRangedEnum>, std::size_t(eEnumKey::COUNT)> descriptors;
        for (const eEnumSpec& spec : PropertyRows::FIXED_ENUMERATIONS)
            descriptors[std::size_t(spec.key)] =
                std::make_unique<eNgSimpleRangedEnum>(spec.name, spec.first, spec.count, spec.items);
        return descriptors;
    }();
    if (key == eEnumKey::NONE || key >= eEnumKey::COUNT)
        return nullptr;
    if (fixed[std::size_t(key)])
        return fixed[std::size_t(key)].get();
    return theBoundEnumDescriptors[std::size_t(key)];
}

const eTypeInfo* recordOf(std::string_view name) noexcept {
    int index = rowIndexOf(name);
    // Before registerAll an unbound class yields the address of a placeholder that is not
    // constructed yet.
    return index < 0 ? nullptr : resolvedRecord(index);
}

bool isRegistered() noexcept {
    return theRegistered;
}

// Does nothing when the classes are registered already. The order matters: bindings first, then
// placeholders, property tables, registration and the self-check.
void registerAll() {
    if (theRegistered)
        return;
    installErrorfThrower();
    bind(coreClassRegistrations());
    static constexpr eClassRegistration ATTRIBUTES[] = {
        eRegistrationOf<eAttribute>(),
        eRegistrationOf<eDeprecatedAttribute>(),
        eRegistrationOf<eHiddenAttribute>(),
        eRegistrationOf<eMinMaxStepAttribute>(),
        eRegistrationOf<eIntMinMaxStepAttribute>(),
        eRegistrationOf<eFloatMinMaxStepAttribute>(),
    };
    bind(ATTRIBUTES);
    // Registry positions must equal row indices, which selfCheck compares one by one; a class
    // registered earlier would shift them all.
    if (typeInfoRegistry && typeInfoRegistry->count() > 0)
        eErrorf("ClassTable::registerAll(): the registry already holds %d classes, the first %s.",
                typeInfoRegistry->count(), (*typeInfoRegistry)[0]->name());
    // All placeholders are constructed before the loop below, which reads their names and ids and
    // attaches tables to them.
    for (int i = 0; i < CLASS_COUNT; ++i)
        if (!theRows[i].bound)
            constructPlaceholder(i);
    // Records that carry their row's name and id go in as one table; a record that differs is
    // registered with the per-record checks, which name the clash, and the self-check reports it.
    std::array<const eTypeInfo*, CLASS_COUNT> records;
    // A single record with another name or id turns this off for the whole table, and all records
    // then go in one at a time.
    bool asTheTable = true;
    for (int i = 0; i < CLASS_COUNT; ++i) {
        RowState& row = theRows[i];
        eTypeInfo* record = row.bound ? row.binding.registration.record : placeholderSlot(i);
        buildPropertyTable(i, record);
        records[i] = record;
        asTheTable = asTheTable && record->classId() == CLASS_TABLE[i].classId &&
                     std::strcmp(record->name(), CLASS_TABLE[i].name) == 0;
    }
    if (asTheTable)
        TypeInfo::registerTable({records.data(), CLASS_COUNT, rowOfName, rowOfId});
    for (int i = 0; i < CLASS_COUNT; ++i) {
        const RowState& row = theRows[i];
        if (asTheTable) {
            // registerTable receives the records but not the owners' id variables, so the ids are
            // stored here. On the other path registerClass gets the whole registration instead.
            if (row.bound && row.binding.registration.classId)
                *row.binding.registration.classId = records[i]->classId();
        } else if (row.bound && row.binding.registration.classId) {
            Object::registerClass(row.binding.registration);
        } else {
            Object::registerTypeInfo(records[i]);
        }
    }
    // Set before the self-check: if that reports by throwing, the classes still count as
    // registered, and registerAll does nothing more until release() has run.
    theRegistered = true;
    selfCheck();
}

// Compares the registry with the table row by row and reports the first difference in name,
// record, id, flags, parent or property table. The count comes first, so that the loop can index
// the registry by row.
void selfCheck() {
    int count = typeInfoRegistry ? typeInfoRegistry->count() : 0;
    if (count != CLASS_COUNT)
        eErrorf("class table self-check: the registry holds %d classes, the table %d.", count, CLASS_COUNT);
    // snprintf cuts a long name to fit and still terminates it, so only the message gets shorter.
    char registered[64];
    char expected[64];
    for (int i = 0; i < CLASS_COUNT; ++i) {
        const eTypeInfo* record = (*typeInfoRegistry)[i];
        const eClassRow& row = CLASS_TABLE[i];
        if (std::strcmp(record->name(), row.name) != 0)
            selfCheckFailed(row.position, "class", record->name(), row.name);
        if (record != resolvedRecord(i))
            selfCheckFailed(row.position, "another record of", record->name(), "its bound record");
        if (record->classId() != row.classId) {
            std::snprintf(registered, sizeof registered, "%s 0x%08X", row.name, record->classId());
            std::snprintf(expected, sizeof expected, "0x%08X", row.classId);
            selfCheckFailed(row.position, "id of", registered, expected);
        }
        if (record->flags() != row.flags) {
            std::snprintf(registered, sizeof registered, "%s %u", row.name, record->flags());
            std::snprintf(expected, sizeof expected, "%u", row.flags);
            selfCheckFailed(row.position, "flags of", registered, expected);
        }
        const eTypeInfo* parent = record->parent();
        int parentIndex = PARENT_INDEX[i];
        // A row without a parent must have none in its record; any other must point at the very
        // record that serves the parent's row, not merely at one of the same name.
        if (parentIndex < 0 ? parent != nullptr : parent != resolvedRecord(parentIndex)) {
            std::snprintf(registered, sizeof registered, "%s: %s", row.name,
                          parent ? parent->name() : "none");
            selfCheckFailed(row.position, "parent of", registered, row.parent ? row.parent : "none");
        }
        const ePropertyTableSpec* spec = specOfRow(i);
        const eTypeProperty* table = spec ? builtTableOf(record) : nullptr;
        // The pointer must be the array built for this record. A spec without rows still has one:
        // its single entry describes the class, and the record holds the address just past it with
        // a count of 0.
        if (record->propertyTable() != table ||
            record->propertyCount() != (spec ? std::int32_t(spec->rows.size()) : 0))
            selfCheckFailed(row.position, "another property table for", row.name, spec ? "its own" : "none");
    }
}

// Undoes registerAll and the bindings. The attributes go first, while the tables that point to
// them still exist; clearing the tables frees only the entries.
void release() {
    theTables.deleteAttributes();
    releaseEnumDescriptors();
    if (typeInfoRegistry)
        TypeInfo::releaseRegistry();
    // Records outlive their tables, so each is detached before the arrays are freed and keeps no
    // dangling pointer.
    for (BuiltTable& table : theTables.tables)
        table.record->setPropertyTable(nullptr, 0);
    theTables.tables.clear();
    theTables.byRecord.clear();
    // Has to precede the reset of theRows, which holds the only pointers to the owners' id
    // variables.
    for (RowState& row : theRows)
        if (row.bound && row.binding.registration.classId)
            *row.binding.registration.classId = 0;
    theRows = {};
    theBoundEnumDescriptors = {};
    theRegistered = false;
}

} // namespace ClassTable
