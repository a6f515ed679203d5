// A plug-in that breaks the host's calling convention in one entry point, for the stack check of atshost.exe.
//
// Every entry point does nothing and returns neutral results, except that one routine, chosen by FAULT when the
// DLL is built, has a prototype or convention other than the host's:
//   FAULT_CDECL_ELAPSE     Elapse in the C convention: the caller is left to remove the arguments
//   FAULT_POINTER_BEACON   SetBeaconData takes the record's address instead of the record (removes 4, not 16)
//   FAULT_SHORT_ELAPSE     Elapse takes the vehicle state by address (removes 16, not 52)
//   FAULT_ARGUMENT_DISPOSE Dispose takes an argument (removes 4, not 0): the last call of a run, after the output
//   FAULT_TAIL_AFTER_RETURN KeyUp ends, for any key but 0, in a routine that removes 8 bytes, not 4, through a jump
//                          that lies right after a return and right before that routine, as the jump of the
//                          assembler's padding before a 64-byte line does (for the static check, which must follow it)
// Two more break the rules of the DLL itself rather than the convention, for the static checks:
//   FAULT_X87              Elapse computes with the speed; the DLL is built with x87 arithmetic (-mfpmath=387)
//   FAULT_STARTUP          a static object with a constructor; the DLL is linked the ordinary way, with the C
//                          run-time start-up (TLS directory, constructor list, DllMainCRTStartup)
#include <cstdint>

#include "interface/ats_records.hpp"
#include "interface/export.hpp"
#include "interface/version.hpp"

extern "C" {

ATS_ENTRY_POINT(void, Load, ()) {}
#if defined(FAULT_ARGUMENT_DISPOSE)
ATS_ENTRY_POINT(void, Dispose, (std::int32_t)) {}
#else
ATS_ENTRY_POINT(void, Dispose, ()) {}
#endif
ATS_ENTRY_POINT(std::int32_t, GetPluginVersion, ()) { return ats::PluginVersion; }
ATS_ENTRY_POINT(void, SetVehicleSpec, (ATS_VEHICLESPEC)) {}
ATS_ENTRY_POINT(void, Initialize, (std::int32_t)) {}
ATS_ENTRY_POINT(void, SetPower, (std::int32_t)) {}
ATS_ENTRY_POINT(void, SetBrake, (std::int32_t)) {}
ATS_ENTRY_POINT(void, SetReverser, (std::int32_t)) {}
ATS_ENTRY_POINT(void, KeyDown, (std::int32_t)) {}
#if defined(FAULT_TAIL_AFTER_RETURN)
}  // extern "C"
__asm__(".text\n"
        ".globl _KeyUp\n"
        ".p2align 6\n"
        "_KeyUp:\n"
        "    cmpl $0, 4(%esp)\n"
        "    jne 1f\n"
        "    ret $4\n"
        "1:  jmp keyUpRest\n"
        ".org _KeyUp + 64, 0x90\n"  // one-byte no-ops up to the next 64-byte line, without a jump of the padding's own
        "keyUpRest:\n"
        "    ret $8\n");
extern "C" {
#else
ATS_ENTRY_POINT(void, KeyUp, (std::int32_t)) {}
#endif
ATS_ENTRY_POINT(void, HornBlow, (std::int32_t)) {}
ATS_ENTRY_POINT(void, DoorOpen, ()) {}
ATS_ENTRY_POINT(void, DoorClose, ()) {}
ATS_ENTRY_POINT(void, SetSignal, (std::int32_t)) {}

#if defined(FAULT_POINTER_BEACON)
ATS_ENTRY_POINT(void, SetBeaconData, (const ATS_BEACONDATA*)) {}
#else
ATS_ENTRY_POINT(void, SetBeaconData, (ATS_BEACONDATA)) {}
#endif

#if defined(FAULT_CDECL_ELAPSE)
ATS_HANDLES Elapse(ATS_VEHICLESTATE, std::int32_t*, std::int32_t*) ATS_SYMBOL(Elapse);
ATS_HANDLES Elapse(ATS_VEHICLESTATE, std::int32_t*, std::int32_t*) { return {}; }
#elif defined(FAULT_SHORT_ELAPSE)
ATS_ENTRY_POINT(ATS_HANDLES, Elapse, (const ATS_VEHICLESTATE*, std::int32_t*, std::int32_t*)) { return {}; }
#elif defined(FAULT_X87)
ATS_ENTRY_POINT(ATS_HANDLES, Elapse, (ATS_VEHICLESTATE state, std::int32_t* panel, std::int32_t*)) {
    panel[0] = state.speed * state.speed > 100.0f ? 1 : 0;
    return {};
}
#else
ATS_ENTRY_POINT(ATS_HANDLES, Elapse, (ATS_VEHICLESTATE, std::int32_t*, std::int32_t*)) { return {}; }
#endif

}  // extern "C"

#if defined(FAULT_STARTUP)
namespace {
struct Counter {
    Counter() { constructed = 1; }
    static inline volatile int constructed = 0;
};
Counter counter;
}  // namespace
#endif
