// Native-call adapters: the function a script calls a native method through. It takes the
// method's arguments off the value stack (the first argument deepest, ending at top), calls
// the method on the object, gives up what the argument words owned and leaves the result in
// their place; it returns the new top (a call without arguments pushes its result). One
// adapter per signature: nativeAdapter<decltype(&Class::method)>; enumNativeMethod declares a
// method with its adapter. Kinds covered: bool, int, float, eString and eWString (by value or
// const reference; a text word owns one count of its block), object pointers of classes derived
// from eRefCounter (an argument's script reference is given up after the call, a result gets one),
// points and quaternions (one float per word, the first component deepest), and void results.
// Adapters check nothing.
#pragma once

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

template <>
struct Kind<int> {
    static constexpr int WIDTH = 1;
    static int take(const ScriptWord* word) { return int(std::int32_t(std::uint32_t(*word))); }
    static void drop(ScriptWord*) {}
    static void give(ScriptWord* word, int value) { *word = std::uint32_t(value); }
};

template <>
struct Kind<float> {
    static constexpr int WIDTH = 1;
    static float take(const ScriptWord* word) { return std::bit_cast<float>(std::uint32_t(*word)); }
    static void drop(ScriptWord*) {}
    static void give(ScriptWord* word, float value) { *word = std::bit_cast<std::uint32_t>(value); }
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

// An object word holds the pointer and owns one script reference.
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

// N floats, one per word.
template <class T, int N>
struct FloatsKind {
    static_assert(sizeof(T) == N * sizeof(float) && std::is_trivially_copyable_v<T>);
    static constexpr int WIDTH = N;
    static T take(const ScriptWord* words) {
        float floats[N];
        for (int i = 0; i < N; ++i)
            floats[i] = Kind<float>::take(words + i);
        T value;
        std::memcpy(static_cast<void*>(&value), floats, sizeof value);
        return value;
    }
    static void drop(ScriptWord*) {}
    static void give(ScriptWord* words, const T& value) {
        float floats[N];
        std::memcpy(floats, &value, sizeof floats);
        for (int i = 0; i < N; ++i)
            Kind<float>::give(words + i, floats[i]);
    }
};

template <>
struct Kind<ePoint3> : FloatsKind<ePoint3, 3> {};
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
    // Each argument's word offset from the deepest one; the last entry is the total width.
    static constexpr std::array<int, sizeof...(Args) + 1> OFFSETS = [] {
        std::array<int, sizeof...(Args) + 1> offsets{};
        int widths[] = {Kind<std::remove_cvref_t<Args>>::WIDTH..., 0};
        for (std::size_t i = 0; i < sizeof...(Args); ++i)
            offsets[i + 1] = offsets[i] + widths[i];
        return offsets;
    }();
    static constexpr int WORDS = OFFSETS[sizeof...(Args)];
};

template <class Class, class Result, class... Args>
struct Signature<Result (Class::*)(Args...) const> : Signature<Result (Class::*)(Args...)> {};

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

// Declares a native method of Owner to an "enum" visitor together with the adapter made for
// the method's own signature.
template <class Owner, class Method>
void enumNativeMethod(eEnumMsg* msg, const char* name, Method method, ScriptTypeWord result,
                      std::initializer_list<ScriptTypeWord> arguments) {
    msg->enumFunction(name, nativeMethod(method), &Owner::typeInfo, &nativeAdapter<Method>, result,
                      arguments);
}
