// Calls a plug-in entry point, checking on 32-bit Windows that the routine removed exactly its own arguments.
//
// Every call atshost makes into a plug-in goes through checkedCall, so a plug-in built with the wrong calling
// convention or argument size is caught at its first call instead of corrupting the host's stack.
//
// On 32-bit Windows the call is made by a short assembly sequence rather than by the compiler: it copies the
// arguments, laid out as the host's stdcall call lays them out (the hidden result address first for a record
// result, then each argument rounded up to 4 bytes, records whole), onto a fresh 16-byte aligned area below the
// stack pointer, calls the routine, compares the stack pointer after the return with the end of the argument area
// and then restores the stack pointer it saved. Reading ESP around an ordinary compiled call would not do: the
// compiler may pre-allocate argument space and re-adjust ESP after a stdcall call, or merge adjustments, so the
// value read after the call need not show what the routine did. Because the saved stack pointer is restored
// whatever the routine removed, the host survives a wrong routine and reports it by its entry point name.
//
// Elsewhere (Linux, 64-bit Windows) there is one calling convention and checkedCall is a plain call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "host/plugin/entry_points.hpp"
#include "host/plugin/load_error.hpp"

namespace atshost {

// A routine broke the host's calling convention: it removed a different number of argument bytes from the stack,
// or it returned its record result elsewhere than at the address the host gave it. The library cannot be used.
class CallingConventionError : public LoadError {
public:
    using LoadError::LoadError;
};

#if defined(_WIN32) && defined(__i386__)

namespace stack_check {

template <class R, class... P>
struct Signature {
    using Result = R;
    using Params = std::tuple<P...>;
};
// Only a stdcall routine pointer matches: a host prototype without ATS_CALL does not compile.
template <class R, class... P>
Signature<R, P...> signatureOf(R(__stdcall*)(P...));

constexpr std::size_t slotBytes(std::size_t size) { return (size + 3) / 4 * 4; }

// A record result that the convention returns through a hidden address: anything but 1, 2, 4 or 8 bytes.
template <class R>
constexpr bool viaHiddenAddress() {
    if constexpr (std::is_class_v<R>) return sizeof(R) != 1 && sizeof(R) != 2 && sizeof(R) != 4 && sizeof(R) != 8;
    else return false;
}

// The results the call below returns: none, an integer or address in EAX, a record through the hidden address.
template <class R>
constexpr bool handledResult() {
    if constexpr (std::is_void_v<R> || std::is_pointer_v<R>) return true;
    else if constexpr (std::is_integral_v<R>) return sizeof(R) <= 4;
    else return viaHiddenAddress<R>() && std::is_trivially_copyable_v<R>;
}

template <class R>
constexpr std::size_t hiddenBytes() {
    return viaHiddenAddress<R>() ? 4 : 0;
}

template <class R, class... P>
constexpr std::size_t argumentBytes(Signature<R, P...>) {
    return hiddenBytes<R>() + (std::size_t{0} + ... + slotBytes(sizeof(P)));
}

// The bytes that a stdcall routine of pointer type Fn removes from the stack: the hidden result address for a
// record result, then each parameter rounded up to 4 bytes, records whole.
template <class Fn>
constexpr std::size_t argumentBytes() {
    return argumentBytes(decltype(signatureOf(std::declval<Fn>())){});
}

struct Outcome {
    std::uint32_t eax;
    std::int32_t imbalance;  // bytes the routine removed beyond (positive) or short of (negative) its arguments
};

// Calls `routine` with `bytes` argument bytes copied from `arguments` and reports EAX and the imbalance. Leaves
// ESP as it found it. Callee-saved registers (EBX, ESI, EDI, EBP) are the routine's duty; EBX holds the saved stack
// pointer across the call, EDI the end of the argument area. 64 spare bytes above the arguments keep a routine that
// reads or writes more arguments than it was given off the caller's frame.
inline Outcome call(const void* routine, const void* arguments, std::uint32_t bytes) {
    std::uint32_t eax;
    std::uint32_t edx;
    std::uint32_t imbalance;
    const void* source = arguments;
    void* end;
    __asm__ volatile(
        "movl %%esp, %%ebx\n\t"
        "leal -64(%%esp), %%esp\n\t"
        "subl %%ecx, %%esp\n\t"
        "andl $-16, %%esp\n\t"
        "movl %%esp, %%edi\n\t"
        "cld\n\t"
        "rep movsb\n\t"
        "call *%%eax\n\t"
        "movl %%esp, %%ecx\n\t"
        "subl %%edi, %%ecx\n\t"
        "movl %%ebx, %%esp\n\t"
        : "=a"(eax), "=d"(edx), "=c"(imbalance), "+S"(source), "=D"(end)
        : "0"(routine), "2"(bytes)
        : "ebx", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
    (void)edx;
    (void)end;
    return {eax, static_cast<std::int32_t>(imbalance)};
}

[[noreturn]] inline void reportImbalance(const char* entryPoint, std::size_t expected, std::int32_t imbalance) {
    const long long removed = static_cast<long long>(expected) + imbalance;
    throw CallingConventionError(std::string(entryPoint) + ": the routine removed " + std::to_string(removed) +
                                 " argument bytes from the stack instead of " + std::to_string(expected) +
                                 " (not the host's stdcall convention or prototype)");
}

}  // namespace stack_check

template <class Fn, class... Args>
auto checkedCall(const char* entryPoint, Fn fn, Args&&... args) {
    using Sig = decltype(stack_check::signatureOf(fn));
    using R = typename Sig::Result;
    using Params = typename Sig::Params;
    static_assert(std::tuple_size_v<Params> == sizeof...(Args), "checkedCall: wrong number of arguments");
    static_assert(stack_check::handledResult<R>(), "checkedCall: result type the stack check does not handle");

    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        using std::tuple_element_t;
        static_assert((std::is_trivially_copyable_v<tuple_element_t<I, Params>> && ...),
                      "checkedCall: arguments are copied bytewise onto the stack");
        constexpr std::size_t hidden = stack_check::hiddenBytes<R>();
        constexpr std::size_t bytes = stack_check::argumentBytes<Fn>();

        // Each argument converted to its parameter type first, so the bytes are those of the prototype.
        const std::tuple<tuple_element_t<I, Params>...> converted(std::forward<Args>(args)...);
        alignas(16) unsigned char frame[bytes == 0 ? 1 : bytes] = {};
        std::conditional_t<stack_check::viaHiddenAddress<R>(), R, char> result{};
        if constexpr (hidden != 0) {
            const std::uint32_t address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&result));
            std::memcpy(frame, &address, 4);
        }
        std::size_t offset = hidden;
        ((std::memcpy(frame + offset, &std::get<I>(converted), sizeof(tuple_element_t<I, Params>)),
          offset += stack_check::slotBytes(sizeof(tuple_element_t<I, Params>))),
         ...);

        const stack_check::Outcome outcome =
            stack_check::call(reinterpret_cast<const void*>(fn), frame, static_cast<std::uint32_t>(bytes));
        if (outcome.imbalance != 0) stack_check::reportImbalance(entryPoint, bytes, outcome.imbalance);

        if constexpr (std::is_void_v<R>) {
            return;
        } else if constexpr (hidden != 0) {
            if (outcome.eax != static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&result))) {
                throw CallingConventionError(std::string(entryPoint) +
                                             ": the routine did not return the address of its result record");
            }
            return result;
        } else if constexpr (std::is_pointer_v<R>) {
            return reinterpret_cast<R>(static_cast<std::uintptr_t>(outcome.eax));
        } else {
            return static_cast<R>(outcome.eax);
        }
    }(std::make_index_sequence<sizeof...(Args)>{});
}

#else

template <class Fn, class... Args>
decltype(auto) checkedCall(const char* /*entryPoint*/, Fn fn, Args&&... args) {
    return fn(std::forward<Args>(args)...);
}

#endif

}  // namespace atshost
