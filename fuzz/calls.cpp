#include "fuzz/calls.hpp"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace atsfuzz {
namespace {

constexpr std::array<std::string_view, opCount> opNames = {
    "Load",     "Dispose",  "GetPluginVersion", "SetVehicleSpec", "Initialize", "Elapse",
    "SetPower", "SetBrake", "SetReverser",      "KeyDown",        "KeyUp",      "HornBlow",
    "DoorOpen", "DoorClose", "SetSignal",       "SetBeaconData",  "MasconKeyLoc", "CabSelectSWChanged",
};

constexpr std::uint8_t compactFlag = 0x80;
constexpr float compactSpeedScale = 10.0f;  // compact speeds are tenths of a km/h

// Reads little-endian fields; past the end every byte reads as zero.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool done() const noexcept { return pos_ >= bytes_.size(); }
    std::uint8_t byte() noexcept { return pos_ < bytes_.size() ? bytes_[pos_++] : std::uint8_t{0}; }
    std::uint64_t little(int count) noexcept {
        std::uint64_t v = 0;
        for (int i = 0; i < count; ++i) v |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return v;
    }
    std::int32_t int32(bool compact) noexcept {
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
    if (!std::isfinite(v) || std::fabs(v) > 3276.0f) return false;
    // Exactly the decoder's path back, so -0 and speeds between two tenths take the full form.
    const auto tenths = static_cast<std::int16_t>(std::nearbyint(v * compactSpeedScale));
    return std::bit_cast<std::uint32_t>(static_cast<float>(tenths) / compactSpeedScale) ==
           std::bit_cast<std::uint32_t>(v);
}

bool fitsCompactLocation(double v) {
    return std::isfinite(v) && v >= INT16_MIN && v <= INT16_MAX && std::trunc(v) == v &&
           std::bit_cast<std::uint64_t>(v) != std::bit_cast<std::uint64_t>(-0.0);
}

std::string formatFloat(float v) {
    if (std::isnan(v)) return fmt::format("bits:{:#010x}", std::bit_cast<std::uint32_t>(v));
    return fmt::format("{}", v);
}

std::string formatDouble(double v) {
    if (std::isnan(v)) return fmt::format("bits:{:#018x}", std::bit_cast<std::uint64_t>(v));
    return fmt::format("{}", v);
}

struct LineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::uint64_t parseBits(std::string_view token, int hexDigits) {
    const std::string_view hex = token.substr(std::string_view("bits:0x").size());
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    if (ec != std::errc{} || end != hex.data() + hex.size() || hex.empty() ||
        hex.size() > static_cast<std::size_t>(hexDigits)) {
        throw LineError(fmt::format("bad bit pattern '{}'", token));
    }
    return v;
}

template <class T>
T parseFloating(std::string_view token) {
    constexpr int hexDigits = sizeof(T) * 2;
    if (token.starts_with("bits:0x")) {
        const std::uint64_t bits = parseBits(token, hexDigits);
        if constexpr (sizeof(T) == 4) return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        else return std::bit_cast<double>(bits);
    }
    // strtod/strtof read decimal and hexadecimal literals, inf and nan; from_chars lacks hex prefixes.
    const std::string text(token);
    char* end = nullptr;
    errno = 0;
    T v;
    if constexpr (sizeof(T) == 4) v = std::strtof(text.c_str(), &end);
    else v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0') throw LineError(fmt::format("'{}' is not a number", token));
    return v;  // out-of-range literals give the infinities or subnormals strtod gives; they are values too
}

std::int32_t parseInt(std::string_view token) {
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (ec == std::errc::result_out_of_range) throw LineError(fmt::format("'{}' does not fit in 32 bits", token));
    if (ec != std::errc{} || end != token.data() + token.size()) {
        throw LineError(fmt::format("'{}' is not an integer", token));
    }
    return v;
}

std::vector<std::string_view> splitBlanks(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

Call parseLine(const std::vector<std::string_view>& tokens) {
    const std::optional<Op> op = opNamed(tokens[0]);
    if (!op) throw LineError(fmt::format("unknown entry point '{}'", tokens[0]));
    Call call;
    call.op = *op;
    const std::size_t expected = static_cast<std::size_t>(intArgumentCount(*op) + (*op == Op::Elapse ? 2 : 0));
    if (tokens.size() - 1 != expected) {
        throw LineError(fmt::format("{} takes {} argument{}, not {}", tokens[0], expected, expected == 1 ? "" : "s",
                                    tokens.size() - 1));
    }
    std::size_t next = 1;
    if (*op == Op::Elapse) {
        call.location = parseFloating<double>(tokens[next++]);
        call.speed = parseFloating<float>(tokens[next++]);
    }
    for (int i = 0; i < intArgumentCount(*op); ++i) call.ints[i] = parseInt(tokens[next++]);
    return call;
}

}  // namespace

std::string_view opName(Op op) noexcept { return opNames[static_cast<std::size_t>(op)]; }

std::optional<Op> opNamed(std::string_view name) noexcept {
    for (std::size_t i = 0; i < opNames.size(); ++i) {
        if (opNames[i] == name) return static_cast<Op>(i);
    }
    return std::nullopt;
}

int intArgumentCount(Op op) noexcept {
    switch (op) {
        case Op::Load:
        case Op::Dispose:
        case Op::GetPluginVersion:
        case Op::DoorOpen:
        case Op::DoorClose:
            return 0;
        case Op::SetVehicleSpec:
            return 2;
        case Op::SetBeaconData:
            return 3;
        default:
            return 1;  // Elapse's time and every single-integer call
    }
}

bool sameCall(const Call& a, const Call& b) noexcept {
    return a.op == b.op && std::memcmp(a.ints, b.ints, sizeof a.ints) == 0 &&
           std::bit_cast<std::uint32_t>(a.speed) == std::bit_cast<std::uint32_t>(b.speed) &&
           std::bit_cast<std::uint64_t>(a.location) == std::bit_cast<std::uint64_t>(b.location);
}

std::vector<Call> decode(std::span<const std::uint8_t> bytes) {
    std::vector<Call> calls;
    Reader in(bytes);
    while (!in.done()) {
        const std::uint8_t head = in.byte();
        const bool compact = (head & compactFlag) != 0;
        Call call;
        call.op = static_cast<Op>((head & 0x7f) % opCount);
        if (call.op == Op::Elapse) {
            call.location = in.location(compact);
            call.speed = in.speed(compact);
        }
        for (int i = 0; i < intArgumentCount(call.op); ++i) call.ints[i] = in.int32(compact);
        calls.push_back(call);
    }
    return calls;
}

std::vector<std::uint8_t> encode(std::span<const Call> calls) {
    std::vector<std::uint8_t> out;
    for (const Call& call : calls) {
        bool compact = true;
        for (int i = 0; i < intArgumentCount(call.op); ++i) compact = compact && fitsCompactInt(call.ints[i]);
        if (call.op == Op::Elapse) {
            compact = compact && fitsCompactSpeed(call.speed) && fitsCompactLocation(call.location);
        }
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(call.op) | (compact ? compactFlag : 0)));
        if (call.op == Op::Elapse) {
            if (compact) {
                putLittle(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(call.location)), 2);
                putLittle(out,
                          static_cast<std::uint16_t>(
                              static_cast<std::int16_t>(std::nearbyint(call.speed * compactSpeedScale))),
                          2);
            } else {
                putLittle(out, std::bit_cast<std::uint64_t>(call.location), 8);
                putLittle(out, std::bit_cast<std::uint32_t>(call.speed), 4);
            }
        }
        for (int i = 0; i < intArgumentCount(call.op); ++i) {
            const std::uint32_t bits = static_cast<std::uint32_t>(call.ints[i]);
            putLittle(out, compact ? (bits & 0xffffu) : bits, compact ? 2 : 4);
        }
    }
    return out;
}

std::string format(const Call& call) {
    std::string line(opName(call.op));
    if (call.op == Op::Elapse) line += fmt::format(" {} {}", formatDouble(call.location), formatFloat(call.speed));
    for (int i = 0; i < intArgumentCount(call.op); ++i) line += fmt::format(" {}", call.ints[i]);
    return line;
}

std::string format(std::span<const Call> calls) {
    std::string text;
    for (const Call& call : calls) text += format(call) + '\n';
    return text;
}

std::vector<Call> parse(std::string_view text, const std::string& origin) {
    std::vector<Call> calls;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::vector<std::string_view> tokens = splitBlanks(line);
        if (tokens.empty()) continue;
        try {
            calls.push_back(parseLine(tokens));
        } catch (const LineError& e) {
            throw std::runtime_error(fmt::format("{}:{}: {}", origin, lineNumber, e.what()));
        }
    }
    return calls;
}

}  // namespace atsfuzz
