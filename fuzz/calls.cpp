#include "fuzz/calls.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>

#include "host/script/call_script.hpp"

namespace atsfuzz {
namespace {

using atshost::Arguments;
using atshost::Entry;

// The byte form numbers the entry points by their place in atshost's list; inputs kept in corpora depend on it.
static_assert(atshost::entryCount == 18);
// The count alone would not notice two entry points trading places, so a few positions are pinned
// as well.
static_assert(static_cast<int>(Entry::Load) == 0 && static_cast<int>(Entry::SetVehicleSpec) == 3 &&
              static_cast<int>(Entry::Elapse) == 5 && static_cast<int>(Entry::SetBeaconData) == 15 &&
              static_cast<int>(Entry::CabSelectSWChanged) == 17);

constexpr std::uint8_t compactFlag = 0x80;
constexpr float compactSpeedScale = 10.0f;  // compact speeds are tenths of a km/h

// The int32 fields of a call that the byte form carries, in its order (Elapse: time only; location and speed
// come before them).
template <class C>
auto intFields(C& call) noexcept {
    using Field = decltype(&call.value);
    // For a const call these are pointers to const, so one table serves encoding, comparing and
    // decoding in place. begin and end cover just the first count pointers, so the null ones left
    // in the array are never dereferenced.
    struct Fields {
        std::array<Field, 3> at{};
        std::size_t count = 0;
        Field* begin() noexcept { return at.data(); }
        Field* end() noexcept { return at.data() + count; }
    };
    switch (atshost::entryPoint(call.entry).arguments) {
        case Arguments::VehicleSpec: return Fields{{&call.spec.brakeNotches, &call.spec.cars}, 2};
        case Arguments::BeaconData: return Fields{{&call.beacon.type, &call.beacon.signal, &call.beacon.value}, 3};
        case Arguments::VehicleState: return Fields{{&call.state.time}, 1};
        case Arguments::Int32: return Fields{{&call.value}, 1};
        case Arguments::None: break;
    }
    return Fields{};
}

// Reads little-endian fields; past the end every byte reads as zero.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool done() const noexcept { return pos_ >= bytes_.size(); }
    std::uint8_t byte() noexcept { return pos_ < bytes_.size() ? bytes_[pos_++] : std::uint8_t{0}; }
    std::uint64_t little(int count) noexcept {
        std::uint64_t v = 0;
        // Each byte is widened before the shift, since the eighth moves up by 56 bits, more than
        // an int holds. Bytes 0x34 0x12 give 0x1234.
        for (int i = 0; i < count; ++i) v |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return v;
    }
    std::int32_t int32(bool compact) noexcept {
        // Going through int16 restores the sign: bytes 0xff 0xff read as 65535 and become -1.
        if (compact) return static_cast<std::int16_t>(static_cast<std::uint16_t>(little(2)));
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(little(4)));
    }
    float speed(bool compact) noexcept {
        if (compact) return static_cast<float>(int32(true)) / compactSpeedScale;
        return std::bit_cast<float>(static_cast<std::uint32_t>(little(4)));
    }
    double location(bool compact) noexcept {
        if (compact) return static_cast<double>(int32(true));
        return std::bit_cast<double>(little(8));
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

void putLittle(std::vector<std::uint8_t>& out, std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool fitsCompactInt(std::int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

bool fitsCompactSpeed(float v) {
    // The limit keeps the product within int16 (3276 * 10 = 32760), because converting an
    // out-of-range float to an integer is undefined.
    if (!std::isfinite(v) || std::fabs(v) > 3276.0f) return false;
    // Exactly the decoder's path back, so -0 and speeds between two tenths take the full form.
    const auto tenths = static_cast<std::int16_t>(std::nearbyint(v * compactSpeedScale));
    // 117.5 becomes 1175 and comes back equal. 0.25 becomes 2 under the default rounding and comes
    // back as 0.2, so it is refused.
    return std::bit_cast<std::uint32_t>(static_cast<float>(tenths) / compactSpeedScale) ==
           std::bit_cast<std::uint32_t>(v);
}

bool fitsCompactLocation(double v) {
    // -0.0 passes the range and trunc tests because it equals zero, so its bits have to decide: an
    // int16 has no negative zero.
    return std::isfinite(v) && v >= INT16_MIN && v <= INT16_MAX && std::trunc(v) == v &&
           std::bit_cast<std::uint64_t>(v) != std::bit_cast<std::uint64_t>(-0.0);
}

// One record.
void encodeCall(const Call& call, std::vector<std::uint8_t>& out) {
    const bool elapse = call.entry == Entry::Elapse;
    // One flag covers the whole record, so a single wide argument makes all of them full:
    // SetVehicleSpec with 8 and 40000 takes 1 + 4 + 4 bytes, not 1 + 2 + 2.
    bool compact = true;
    for (const std::int32_t* field : intFields(call)) compact = compact && fitsCompactInt(*field);
    if (elapse) compact = compact && fitsCompactSpeed(call.state.speed) && fitsCompactLocation(call.state.location);
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(call.entry) | (compact ? compactFlag : 0)));
    if (elapse) {
        if (compact) {
            putLittle(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(call.state.location)), 2);
            putLittle(out,
                      static_cast<std::uint16_t>(
                          static_cast<std::int16_t>(std::nearbyint(call.state.speed * compactSpeedScale))),
                      2);
        } else {
            putLittle(out, std::bit_cast<std::uint64_t>(call.state.location), 8);
            putLittle(out, std::bit_cast<std::uint32_t>(call.state.speed), 4);
        }
    }
    for (const std::int32_t* field : intFields(call)) {
        const auto bits = static_cast<std::uint32_t>(*field);
        putLittle(out, compact ? (bits & 0xffffu) : bits, compact ? 2 : 4);
    }
}

// The call once for every frame it stands for: an Elapse of several frames gives one Elapse per frame.
template <class Each>
void eachFrame(const Call& call, Each&& each) {
    // A frame count of zero or less also gives one call, passed on unchanged.
    if (call.entry != Entry::Elapse || call.frames <= 1) {
        each(call);
        return;
    }
    for (std::int32_t n = 0; n < call.frames; ++n) {
        Call frame = call;
        // Each frame is computed from the original call and the frame's number, not from the frame
        // before. With frames set to 1, the result passes through here unchanged if it is expanded
        // again.
        frame.state = atshost::frameState(call, n);
        frame.frames = 1;
        frame.stepMs = 0;
        each(frame);
    }
}

}  // namespace

bool sameCall(const Call& a, const Call& b) noexcept {
    if (a.entry != b.entry) return false;
    const auto x = intFields(a);
    const auto y = intFields(b);
    for (std::size_t i = 0; i < x.count; ++i) {
        if (*x.at[i] != *y.at[i]) return false;
    }
    return a.entry != Entry::Elapse ||
           (std::bit_cast<std::uint32_t>(a.state.speed) == std::bit_cast<std::uint32_t>(b.state.speed) &&
            std::bit_cast<std::uint64_t>(a.state.location) == std::bit_cast<std::uint64_t>(b.state.location));
}

std::vector<Call> decode(std::span<const std::uint8_t> bytes) {
    std::vector<Call> calls;
    Reader in(bytes);
    while (!in.done()) {
        const std::uint8_t head = in.byte();
        const bool compact = (head & compactFlag) != 0;
        Call call;
        // Several op bytes name the same call: 0x05 and 0x17 (23 % 18 = 5) are both a full Elapse.
        // encode writes only the lowest, so decoded input need not encode to the same bytes. The
        // entry must be set before intFields is asked for the call's fields.
        call.entry = static_cast<Entry>((head & 0x7f) % atshost::entryCount);
        if (call.entry == Entry::Elapse) {
            call.state.location = in.location(compact);
            call.state.speed = in.speed(compact);
        }
        for (std::int32_t* field : intFields(call)) *field = in.int32(compact);
        calls.push_back(call);
    }
    return calls;
}

std::vector<std::uint8_t> encode(std::span<const Call> calls) {
    std::vector<std::uint8_t> out;
    for (const Call& call : calls) eachFrame(call, [&out](const Call& one) { encodeCall(one, out); });
    return out;
}

// Unlike encode, this does not unroll: an Elapse of several frames goes to appendCall as it is.
std::string format(std::span<const Call> calls) {
    std::string text;
    for (const Call& call : calls) {
        atshost::appendCall(text, call);
        text += '\n';
    }
    return text;
}

std::vector<Call> parse(const atshost::InputFile& file) {
    const atshost::CallScript script = atshost::parseCallScript(file, {.anyOrder = true});
    std::vector<Call> calls;
    for (const atshost::ScriptStep& step : script.steps) {
        if (!step.isExpect) eachFrame(step.call, [&calls](const Call& one) { calls.push_back(one); });
    }
    return calls;
}

std::vector<Call> parse(std::string text, const std::string& origin) {
    return parse(atshost::splitInput(origin, std::move(text)));
}

}  // namespace atsfuzz
