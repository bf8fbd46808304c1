// Native-call adapters: the function a script calls a native method through. It takes the
// method's arguments off the value stack (the first argument deepest, ending at top), calls
// the method on the object, gives up what the argument words owned and leaves the result in
// their place; it returns the new top (a call without arguments pushes its result). One
// adapter per signature: nativeAdapter<decltype(&Class::method)>; enumNativeMethod declares a
// method with its adapter.
// Kinds: bool; int and the narrow integers; float; object pointers (classes derived from
// eRefCounter: an argument's slot reference is given up after the call, a result gets one
// script reference); eString and eWString by value or const reference (a text word owns one
// count of its block); and the 2-, 3- and 4-float values (points, planes, lines, quaternions)
// by value or const reference, one float per word. A word is wider than a float, so a
// const-reference value argument refers to a float copy of the words, not to the stack.
// Adapters check nothing: the caller guarantees the argument words and a non-null receiver.
#pragma once

#include "lang/math/plane.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/object.h"
#include "lang/string.h"
#include "script/vocabulary/enum_msg.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

// A float as the low half of a value word, and back.
inline ScriptWord floatWord(float value) noexcept {
    return std::bit_cast<std::uint32_t>(value);
}
inline float wordFloat(ScriptWord word) noexcept {
    return std::bit_cast<float>(std::uint32_t(word));
}
// A 32-bit integer as the low half of a value word, and back.
inline ScriptWord intWord(std::int32_t value) noexcept {
    return std::uint32_t(value);
}
inline std::int32_t wordInt(ScriptWord word) noexcept {
    return std::int32_t(std::uint32_t(word));
}

namespace native_adapter_detail {

template <class T, class Enable = void>
struct Kind;

template <>
struct Kind<bool> {
    static constexpr int WIDTH = 1;
    static bool take(const ScriptWord* word) { return *word != 0; }
    static void drop(ScriptWord*) {}
    static void give(ScriptWord* word, bool value) { *word = value ? 1 : 0; }
};

// int, short, signed and plain char, char16_t: sign- or zero-extended into the low half.
template <class T>
struct Kind<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && (sizeof(T) <= 4)>> {
    static constexpr int WIDTH = 1;
    static T take(const ScriptWord* word) { return T(wordInt(*word)); }
    static void drop(ScriptWord*) {}
    static void give(ScriptWord* word, T value) { *word = intWord(std::int32_t(value)); }
};

template <>
struct Kind<float> {
    static constexpr int WIDTH = 1;
    static float take(const ScriptWord* word) { return wordFloat(*word); }
    static void drop(ScriptWord*) {}
    static void give(ScriptWord* word, float value) { *word = floatWord(value); }
};

// Object words hold eRefCounter pointers; the slot owns one script reference.
template <class T>
struct Kind<T*, std::enable_if_t<std::is_base_of_v<eRefCounter, T>>> {
    static constexpr int WIDTH = 1;
    static T* take(const ScriptWord* word) { return static_cast<T*>(reinterpret_cast<eRefCounter*>(*word)); }
    static void drop(ScriptWord* word) { scriptRelease(reinterpret_cast<eRefCounter*>(*word)); }
    static void give(ScriptWord* word, T* value) {
        eRefCounter* object = value;
        scriptAddRef(object);
        *word = reinterpret_cast<ScriptWord>(object);
    }
};

template <class String>
struct TextKind {
    using Block = typename String::Block;
    static constexpr int WIDTH = 1;
    static Block* blockOf(const ScriptWord* word) { return reinterpret_cast<Block*>(*word); }
    static String take(const ScriptWord* word) { return String::shareBlock(blockOf(word)); }
    static void drop(ScriptWord* word) { String::releaseBlock(blockOf(word)); }
    // The slot owns one count of the result's block.
    static void give(ScriptWord* word, const String& value) {
        Block* block = const_cast<Block*>(value.block());
        ++block->count;
        *word = reinterpret_cast<ScriptWord>(block);
    }
};

template <>
struct Kind<eString> : TextKind<eString> {};
template <>
struct Kind<eWString> : TextKind<eWString> {};

// A value of N floats, one per word, lowest component in the deepest word.
template <class T, int N>
struct FloatsKind {
    static_assert(sizeof(T) == N * sizeof(float) && std::is_trivially_copyable_v<T>);
    static constexpr int WIDTH = N;
    static T take(const ScriptWord* words) {
        float floats[N];
        for (int i = 0; i < N; ++i)
            floats[i] = wordFloat(words[i]);
        T value;
        std::memcpy(static_cast<void*>(&value), floats, sizeof value);
        return value;
    }
    static void drop(ScriptWord*) {}
    static void give(ScriptWord* words, const T& value) {
        float floats[N];
        std::memcpy(floats, &value, sizeof floats);
        for (int i = 0; i < N; ++i)
            words[i] = floatWord(floats[i]);
    }
};

template <>
struct Kind<ePoint2> : FloatsKind<ePoint2, 2> {};
template <>
struct Kind<ePoint3> : FloatsKind<ePoint3, 3> {};
template <>
struct Kind<eLine2> : FloatsKind<eLine2, 3> {};
template <>
struct Kind<ePoint4> : FloatsKind<ePoint4, 4> {};
template <>
struct Kind<ePlane> : FloatsKind<ePlane, 4> {};
template <>
struct Kind<eQuat> : FloatsKind<eQuat, 4> {};

template <class T>
using KindOf = Kind<std::remove_cvref_t<T>>;

template <class Method>
struct Signature;

template <class Class, class Result, class... Args>
struct Signature<Result (Class::*)(Args...)> {
    using Owner = Class;
    using ResultType = Result;
    using Arguments = std::tuple<std::remove_cvref_t<Args>...>;
    static constexpr int COUNT = int(sizeof...(Args));
    // Word offset of every argument from the deepest one, and the total width.
    static constexpr std::array<int, sizeof...(Args) + 1> OFFSETS = [] {
        std::array<int, sizeof...(Args) + 1> offsets{};
        int widths[] = {KindOf<Args>::WIDTH..., 0};
        for (std::size_t i = 0; i < sizeof...(Args); ++i)
            offsets[i + 1] = offsets[i] + widths[i];
        return offsets;
    }();
    static constexpr int WORDS = OFFSETS[sizeof...(Args)];
};

template <class Class, class Result, class... Args>
struct Signature<Result (Class::*)(Args...) const> : Signature<Result (Class::*)(Args...)> {};
template <class Class, class Result, class... Args>
struct Signature<Result (Class::*)(Args...) noexcept> : Signature<Result (Class::*)(Args...)> {};
template <class Class, class Result, class... Args>
struct Signature<Result (Class::*)(Args...) const noexcept> : Signature<Result (Class::*)(Args...)> {};

template <class Method, std::size_t... I>
ScriptWord* call(eObject* object, Method method, ScriptWord* top, std::index_sequence<I...>) {
    using Sig = Signature<Method>;
    using Result = typename Sig::ResultType;
    ScriptWord* first = top - Sig::WORDS;
    auto* receiver = static_cast<typename Sig::Owner*>(object);
    typename Sig::Arguments arguments{
        KindOf<std::tuple_element_t<I, typename Sig::Arguments>>::take(first + Sig::OFFSETS[I])...};
    if constexpr (std::is_void_v<Result>) {
        (receiver->*method)(std::get<I>(arguments)...);
        (KindOf<std::tuple_element_t<I, typename Sig::Arguments>>::drop(first + Sig::OFFSETS[I]), ...);
        return first;
    } else {
        std::remove_cvref_t<Result> result = (receiver->*method)(std::get<I>(arguments)...);
        (KindOf<std::tuple_element_t<I, typename Sig::Arguments>>::drop(first + Sig::OFFSETS[I]), ...);
        KindOf<Result>::give(first, result);
        return first + KindOf<Result>::WIDTH;
    }
}

} // namespace native_adapter_detail

template <class Method>
ScriptWord* nativeAdapter(eObject* object, NativeMethod method, ScriptWord* top) {
    using Sig = native_adapter_detail::Signature<Method>;
    return native_adapter_detail::call(object, std::bit_cast<Method>(method), top,
                                       std::make_index_sequence<Sig::COUNT>());
}

// Words a native signature's arguments take, and its result (0 for void).
template <class Method>
constexpr int nativeArgumentWords() {
    return native_adapter_detail::Signature<Method>::WORDS;
}
template <class Method>
constexpr int nativeResultWords() {
    using Result = typename native_adapter_detail::Signature<Method>::ResultType;
    if constexpr (std::is_void_v<Result>)
        return 0;
    else
        return native_adapter_detail::KindOf<Result>::WIDTH;
}

// Declares a native method of Owner to an "enum" visitor together with the adapter made for
// the method's own signature.
template <class Owner, class Method>
void enumNativeMethod(eEnumMsg* msg, const char* name, Method method, ScriptTypeWord result,
                      std::initializer_list<ScriptTypeWord> arguments) {
    msg->enumFunction(name, nativeMethod(method), &Owner::typeInfo, &nativeAdapter<Method>, result,
                      arguments);
}
