// eRelocatable<T>: whether a T may be moved to new storage by copying its bytes and
// forgetting the old ones (no constructor or destructor runs for the move). eArray
// relies on it. Trivially copyable types are relocatable; a type that holds only
// pointers to outside data (strings, counted references, records of those) says so by
// specialising the trait. A type that points into itself (std::string, std::function)
// is not, and must never be stored in an eArray.
#pragma once

#include <type_traits>

template <class T>
struct eRelocatable : std::bool_constant<std::is_trivially_copyable_v<T>> {};

template <class T>
inline constexpr bool eIsRelocatable = eRelocatable<std::remove_cv_t<T>>::value;

// A string is one pointer to its shared text block.
class eString;
class eWString;
template <>
struct eRelocatable<eString> : std::true_type {};
template <>
struct eRelocatable<eWString> : std::true_type {};
