// Adapters that let the script library call engine functions through its generic calling convention. On this
// platform its native convention marshals every call's arguments anew from the declaration, which costs
// more than the adapters' reads from the script stack at offsets known when compiling; the often called
// members (node transforms, vectors, quaternions, the running script's node, array elements) are registered
// through them.
#pragma once

#include <angelscript.h>

#include <cstddef>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Morvek
{

namespace GenericDetail
{

/// Script stack words a parameter takes: references and handles travel as addresses, everything else
/// (bool, enums, numbers) in its own size, at least one word.
template <class A> constexpr unsigned StackWords()
{
    using T = std::remove_cv_t<std::remove_reference_t<A>>;
    // How a value is laid out on the stack depends on its registration: such functions stay native.
    static_assert(std::is_reference_v<A> || !std::is_class_v<T>, "Objects by value are not supported");
    if constexpr (std::is_reference_v<A> || std::is_pointer_v<A>)
        return sizeof(void*) / sizeof(asDWORD);
    else
        return sizeof(T) > sizeof(asDWORD) ? sizeof(T) / sizeof(asDWORD) : 1;
}

/// Position of parameter index among the parameters A.
template <class... A> constexpr unsigned StackOffset(std::size_t index)
{
    constexpr unsigned sizes[] = {StackWords<A>()..., 0};
    unsigned offset = 0;
    for (std::size_t i = 0; i < index; ++i)
        offset += sizes[i];
    return offset;
}

/// A parameter read from its place on the script stack.
template <class A> A Argument(asDWORD* slot)
{
    using T = std::remove_cv_t<std::remove_reference_t<A>>;
    if constexpr (std::is_reference_v<A>)
        return **reinterpret_cast<T**>(slot);
    else
        return *reinterpret_cast<T*>(slot);
}

/// Hand a result to the script library as the native convention would.
template <class R> void SetReturn(asIScriptGeneric* generic, R&& value)
{
    using T = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (std::is_reference_v<R> && !std::is_pointer_v<T>)
        generic->SetReturnAddress(const_cast<T*>(&value));
    else if constexpr (std::is_pointer_v<T>)
        // A handle: the library adds the reference of an auto handle itself.
        generic->SetReturnAddress(const_cast<std::remove_const_t<std::remove_pointer_t<T>>*>(value));
    else if constexpr (std::is_class_v<T>)
        new (generic->GetAddressOfReturnLocation()) T(std::forward<R>(value));
    else
        *static_cast<T*>(generic->GetAddressOfReturnLocation()) = value;
}

/// Call f with the first parameters of the list A (as many as the indices) read from the stack, handing
/// over its result.
template <class R, class... A, class F, std::size_t... I>
void Invoke(asIScriptGeneric* generic, F&& f, std::index_sequence<I...>)
{
    using Params = std::tuple<A...>;
    [[maybe_unused]] auto* args = static_cast<asDWORD*>(sizeof...(I) ? generic->GetAddressOfArg(0) : nullptr);
    if constexpr (std::is_void_v<R>)
        f(Argument<std::tuple_element_t<I, Params>>(args + StackOffset<A...>(I))...);
    else
        SetReturn<R>(generic, f(Argument<std::tuple_element_t<I, Params>>(args + StackOffset<A...>(I))...));
}

template <class T, class F, F f> struct Method;

template <class T, class C, class R, class... A, R (C::*f)(A...)> struct Method<T, R (C::*)(A...), f>
{
    static void Call(asIScriptGeneric* generic)
    {
        C* object = static_cast<T*>(generic->GetObject());
        Invoke<R, A...>(
            generic, [object](A... args) -> R { return (object->*f)(std::forward<A>(args)...); },
            std::index_sequence_for<A...>());
    }
};

template <class T, class C, class R, class... A, R (C::*f)(A...) const> struct Method<T, R (C::*)(A...) const, f>
{
    static void Call(asIScriptGeneric* generic)
    {
        const C* object = static_cast<T*>(generic->GetObject());
        Invoke<R, A...>(
            generic, [object](A... args) -> R { return (object->*f)(std::forward<A>(args)...); },
            std::index_sequence_for<A...>());
    }
};

template <class F, F f> struct Function;

template <class R, class... A, R (*f)(A...)> struct Function<R (*)(A...), f>
{
    static void Call(asIScriptGeneric* generic) { Invoke<R, A...>(generic, f, std::index_sequence_for<A...>()); }
};

template <class T, class F, F f> struct ObjectLast;

// The script's parameters are all but the last, which receives the object.
template <class T, class R, class... P, R (*f)(P...)> struct ObjectLast<T, R (*)(P...), f>
{
    static_assert(sizeof...(P) > 0, "The last parameter takes the object");
    using Object = std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>;

    static void Call(asIScriptGeneric* generic)
    {
        Object object = static_cast<T*>(generic->GetObject());
        Invoke<R, P...>(
            generic, [object](auto&&... args) -> R { return f(std::forward<decltype(args)>(args)..., object); },
            std::make_index_sequence<sizeof...(P) - 1>());
    }
};

}

/// A member function of T (or of a base of T) for a method of the script type registered for T.
template <class T, auto f> inline void GenericMethod(asIScriptGeneric* generic)
{
    GenericDetail::Method<T, decltype(f), f>::Call(generic);
}

/// A free function for a global function.
template <auto f> inline void GenericFunction(asIScriptGeneric* generic)
{
    GenericDetail::Function<decltype(f), f>::Call(generic);
}

/// A free function whose last parameter is the object, for a method of the script type registered for T.
template <class T, auto f> inline void GenericObjectLast(asIScriptGeneric* generic)
{
    GenericDetail::ObjectLast<T, decltype(f), f>::Call(generic);
}

/// Constructs a T from the parameters A in the memory of a value being constructed.
template <class T, class... A> inline void GenericConstructor(asIScriptGeneric* generic)
{
    void* memory = generic->GetObject();
    GenericDetail::Invoke<void, A...>(
        generic, [memory](A... args) { new (memory) T(std::forward<A>(args)...); }, std::index_sequence_for<A...>());
}

}

/// Registration arguments of a member function of class T through the generic convention.
#define MORVEK_GENERIC_METHOD(T, function) asFUNCTION((Morvek::GenericMethod<T, &function>)), asCALL_GENERIC
/// The same for one overload: parameters in parentheses and the return type, as asMETHODPR takes them.
#define MORVEK_GENERIC_METHODPR(T, C, name, params, ret) \
    asFUNCTION((Morvek::GenericMethod<T, static_cast<ret(C::*) params>(&C::name)>)), asCALL_GENERIC
