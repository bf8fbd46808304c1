// Native-call adapters: the function a script calls a native method through. It takes the
// method's arguments off the value stack (the first argument deepest, ending at top), calls
// the method on the object, gives up what the argument words owned and leaves the result in
// their place; it returns the new top (a call without arguments pushes its result). One
// adapter per signature: nativeAdapter<decltype(&Class::method)>; enumNativeMethod declares a
// method with its adapter. Kinds covered so far: bool, int, float, eString and eWString (by
// value or const reference), and void results. Text words own one count of their block.
// Adapters check nothing.
#pragma once

#include "lang/string.h"
#include "script/vocabulary/enum_msg.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

namespace native_adapter_detail {

template <class T>
struct Kind;

template <>
struct Kind<bool> {
    static bool take(const ScriptWord* word) { return *word != 0; }
    static void drop(ScriptWord*) {}
    static void give(ScriptWord* word, bool value) { *word = value ? 1 : 0; }
};

template <>
struct Kind<int> {
    static int take(const ScriptWord* word) { return int(std::int32_t(std::uint32_t(*word))); }
    static void drop(ScriptWord*) {}
    static void give(ScriptWord* word, int value) { *word = std::uint32_t(value); }
};

template <>
struct Kind<float> {
    static float take(const ScriptWord* word) { return std::bit_cast<float>(std::uint32_t(*word)); }
    static void drop(ScriptWord*) {}
    static void give(ScriptWord* word, float value) { *word = std::bit_cast<std::uint32_t>(value); }
};

template <class String>
struct TextKind {
    using Block = typename String::Block;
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
};

template <class Class, class Result, class... Args>
struct Signature<Result (Class::*)(Args...) const> : Signature<Result (Class::*)(Args...)> {};

template <class Method, std::size_t... I>
ScriptWord* call(eObject* object, Method method, ScriptWord* top, std::index_sequence<I...>) {
    using Sig = Signature<Method>;
    using Result = typename Sig::ResultType;
    ScriptWord* first = top - Sig::COUNT;
    auto* receiver = static_cast<typename Sig::Owner*>(object);
    typename Sig::Arguments arguments{
        KindOf<std::tuple_element_t<I, typename Sig::Arguments>>::take(first + I)...};
    if constexpr (std::is_void_v<Result>) {
        (receiver->*method)(std::get<I>(arguments)...);
        (KindOf<std::tuple_element_t<I, typename Sig::Arguments>>::drop(first + I), ...);
        return first;
    } else {
        std::remove_cvref_t<Result> result = (receiver->*method)(std::get<I>(arguments)...);
        (KindOf<std::tuple_element_t<I, typename Sig::Arguments>>::drop(first + I), ...);
        KindOf<Result>::give(first, result);
        return first + 1;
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
