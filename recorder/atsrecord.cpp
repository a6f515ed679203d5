// Entry points of atsrecord: every call goes to the one recorder, which hands it to the plug-in it wraps and writes
// it down. No recorder call throws, so nothing escapes into the host.
#include "interface/export.hpp"
#include "recorder/recorder.hpp"

namespace {

// One object serves all entry points, so the handle positions, the vehicle spec and an open
// recording last from call to call; its destructor ends a recording still open when the host
// unloads without Dispose.
atsrecord::Recorder recorder;

using atshost::Call;
using atshost::Entry;

void forward(Entry entry, std::int32_t value = 0) noexcept { recorder.call({.entry = entry, .value = value}); }

}  // namespace

extern "C" {
ATS_ENTRY_POINT(void, Load, ()) { recorder.load(); }
ATS_ENTRY_POINT(void, Dispose, ()) { recorder.dispose(); }
// Answered without asking the plug-in, since load has already refused one whose version differs.
ATS_ENTRY_POINT(std::int32_t, GetPluginVersion, ()) { return recorder.version(); }
// The recorder keeps the spec too, because each run's script opens with it; an Initialize before
// it starts no recording.
ATS_ENTRY_POINT(void, SetVehicleSpec, (ATS_VEHICLESPEC spec)) {
    recorder.call({.entry = Entry::SetVehicleSpec, .spec = spec});
}
// The plug-in gets the call first; then the old run's script is closed and a new one begun, so
// this call lands in the new one.
ATS_ENTRY_POINT(void, Initialize, (std::int32_t mode)) { forward(Entry::Initialize, mode); }
// Without a plug-in, the handles last set by SetPower, SetBrake and SetReverser come back and both
// arrays stay untouched.
ATS_ENTRY_POINT(ATS_HANDLES, Elapse, (ATS_VEHICLESTATE state, std::int32_t* panel, std::int32_t* sound)) {
    return recorder.elapse(state, panel, sound);
}
ATS_ENTRY_POINT(void, SetPower, (std::int32_t notch)) { forward(Entry::SetPower, notch); }
ATS_ENTRY_POINT(void, SetBrake, (std::int32_t notch)) { forward(Entry::SetBrake, notch); }
ATS_ENTRY_POINT(void, SetReverser, (std::int32_t position)) { forward(Entry::SetReverser, position); }
ATS_ENTRY_POINT(void, KeyDown, (std::int32_t key)) { forward(Entry::KeyDown, key); }
ATS_ENTRY_POINT(void, KeyUp, (std::int32_t key)) { forward(Entry::KeyUp, key); }
ATS_ENTRY_POINT(void, HornBlow, (std::int32_t horn)) { forward(Entry::HornBlow, horn); }
ATS_ENTRY_POINT(void, DoorOpen, ()) { forward(Entry::DoorOpen); }
ATS_ENTRY_POINT(void, DoorClose, ()) { forward(Entry::DoorClose); }
ATS_ENTRY_POINT(void, SetSignal, (std::int32_t aspect)) { forward(Entry::SetSignal, aspect); }
ATS_ENTRY_POINT(void, SetBeaconData, (ATS_BEACONDATA beacon)) {
    recorder.call({.entry = Entry::SetBeaconData, .beacon = beacon});
}
ATS_ENTRY_POINT(void, MasconKeyLoc, (std::int32_t value)) { forward(Entry::MasconKeyLoc, value); }
ATS_ENTRY_POINT(void, CabSelectSWChanged, (std::int32_t value)) { forward(Entry::CabSelectSWChanged, value); }
}
