#include "host/output/trace_writer.hpp"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "host/script/expectation.hpp"
#include "host/plugin/plugin_session.hpp"

namespace atshost {
namespace {

constexpr std::size_t blockSize = std::size_t{1} << 20;
// Buffers of two blocks each (a row never spills over), three of them: one being filled, one being written, and one
// to spare for a write that takes longer than the rows of a block.
constexpr std::size_t bufferSize = 2 * blockSize;
constexpr std::size_t buffers = 3;
// The longest text of one number: an int32 needs 11 characters, a double in fixed notation up to 309 digits, the
// sign, the point and three decimals.
constexpr std::size_t maxNumber = 320;

// Two digits at a time, written from the end; the sizes are known, so no call to the library's memcpy.
constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The number of decimal digits of n, by comparisons that do not depend on one another (rather than a loop of
// divisions, or a guess from the bit width that a table lookup then corrects, which make longer chains).
[[gnu::always_inline]] inline int decimalDigits(std::uint32_t n) {
    return 1 + (n >= 10u) + (n >= 100u) + (n >= 1000u) + (n >= 10000u) + (n >= 100000u) + (n >= 1000000u) +
           (n >= 10000000u) + (n >= 100000000u) + (n >= 1000000000u);
}

[[gnu::always_inline]] inline char* appendUnsigned(char* out, std::uint32_t n) {
    if (n < 10) {
        *out = static_cast<char>('0' + n);
        return out + 1;
    }
    char* const end = out + decimalDigits(n);
    char* p = end;
    while (n >= 100) {
        const std::size_t pair = static_cast<std::size_t>(n % 100) * 2;
        n /= 100;
        p -= 2;
        p[0] = digitPairs[pair];
        p[1] = digitPairs[pair + 1];
    }
    if (n >= 10) {
        p[-2] = digitPairs[n * 2];
        p[-1] = digitPairs[n * 2 + 1];
    } else {
        p[-1] = static_cast<char>('0' + n);
    }
    return end;
}

char* appendInt(char* out, std::int32_t value) {
    std::uint32_t n = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        n = 0u - n;
    }
    return appendUnsigned(out, n);
}

// Whether n slots differ: sixteen bytes at a time (a vector of four lanes, where the target has vectors), without a
// branch per slot or a call to the library's memcmp (the runs are short, and most frames change none). Expanded in
// every caller: it runs for every run of columns in every row.
using Lanes = std::uint32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline bool differ(const std::int32_t* a, const std::int32_t* b, std::size_t n) noexcept {
    Lanes any{};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes x;
        Lanes y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        any |= x ^ y;
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &any, sizeof halves);
    std::uint64_t rest = halves[0] | halves[1];
    for (; i < n; ++i) rest |= static_cast<std::uint32_t>(a[i] ^ b[i]);
    return rest != 0;
}

// OutputFile keeps a failed write to report it when the run's files are committed.
void writeBlock(void* out, std::string_view block) noexcept { static_cast<OutputFile*>(out)->write(block); }

// The same for the seven handle values, which the row has just stored one by one into an array of its own: compared
// one by one too, as a wide load of narrow stores still on their way to memory waits for them.
[[gnu::always_inline]] inline bool handlesDiffer(const std::int32_t* a, const std::int32_t* b) noexcept {
    std::uint32_t any = 0;
    for (std::size_t i = 0; i < 7; ++i) any |= static_cast<std::uint32_t>(a[i] ^ b[i]);
    return any != 0;
}

}  // namespace

void TraceWriter::Rendered::set(const std::int32_t* from, std::size_t count) {
    values.assign(from, from + count);
    // Room for the longest text (",-2147483648" per value) and for the last chunk of a copy (see put in row()).
    text.resize(12 * count + copyChunk);
    char* p = text.data();
    for (std::size_t i = 0; i < count; ++i) {
        *p++ = ',';
        p = appendInt(p, from[i]);
    }
    length = static_cast<std::size_t>(p - text.data());
}

namespace {

// The digits of n thousandths, "i.ddd".
char* appendThousandths(char* out, std::uint64_t n) {
    const auto whole = static_cast<std::uint32_t>(n / 1000);
    const auto frac = static_cast<std::uint32_t>(n - std::uint64_t{whole} * 1000);
    out = appendUnsigned(out, whole);
    const std::size_t pair = std::size_t{frac / 10} * 2;
    out[0] = '.';
    out[1] = digitPairs[pair];
    out[2] = digitPairs[pair + 1];
    out[3] = static_cast<char>('0' + frac % 10);
    return out + 4;
}

}  // namespace

// |x| * 1000 rounded to the nearest integer is the number fmt writes: "{:.3f}" rounds the exact binary value to three
// decimals. For |x| < 10^9 the product p = |x| * 1000 (below 2^40) is off the exact product by at most half an ulp,
// 2^-13; when p is within 0.49 of r = floor(p + 0.5) (for p >= 0 the conversion toward zero, one instruction each
// way where floor takes a test and a branch), the exact product is within 0.5 of r, so it rounds to r whatever
// the tie rule. Nearer a tie (one number in fifty of a drive), the error e = |x| * 1000 - p, itself a double, is
// computed exactly by Dekker's product (|x| split into two halves of 26 bits, each times 1000, which has 10 bits,
// is exact): with n = floor(p), the exact product lies above n + 0.5 by d + e, where d = p - (n + 0.5) is exact
// (both are multiples of the ulp u of p, |d| <= 0.5) and |e| <= u / 2, so a d other than 0 decides by its sign
// (|d| >= u), and otherwise e does (p >= 0.5 here, far from any underflow). Only an exact tie (d = e = 0: 0.0625
// is 62.5 thousandths), and what is not finite or too large, go through fmt. The whole part fits 32 bits.
char* appendFixed3(char* out, double value) {
    const double magnitude = std::fabs(value);
    if (magnitude < 1e9) {
        const double p = magnitude * 1000.0;
        const auto r = static_cast<std::uint64_t>(static_cast<std::int64_t>(p + 0.5));
        if (std::fabs(p - static_cast<double>(r)) < 0.49) [[likely]] {
            if (std::signbit(value)) *out++ = '-';
            return appendThousandths(out, r);
        }
        const double split = magnitude * 134217729.0;  // 2^27 + 1
        const double high = split - (split - magnitude);
        const double low = magnitude - high;
        const double e = (high * 1000.0 - p) + low * 1000.0;
        const auto below = static_cast<std::uint64_t>(static_cast<std::int64_t>(p));
        const double d = p - (static_cast<double>(below) + 0.5);
        if (d != 0.0 || e != 0.0) {
            if (std::signbit(value)) *out++ = '-';
            return appendThousandths(out, below + ((d > 0.0 || (d == 0.0 && e > 0.0)) ? 1 : 0));
        }
    }
    return fmt::format_to(out, "{:.3f}", value);
}

TraceWriter::TraceWriter(OutputFile& out, const Profile* profile, bool changesOnly)
    : profile_(profile), changesOnly_(changesOnly), blocks_(writeBlock, &out, bufferSize, buffers),
      buffer_(blocks_.buffer()), capacity_(blocks_.capacity()) {}

void TraceWriter::header(const std::int32_t* panel, const std::int32_t* sound) {
    std::string text = "time_ms,location_m,speed_kmh,driver_brake,driver_power,driver_reverser,brake,power,reverser,"
                       "constant_speed";
    const auto runsOf = [&](const std::int32_t* slots, std::vector<Run>& runs, auto column) {
        for (std::size_t s = 0; slots != nullptr && s < slotCount; ++s) {
            if (slots[s] == untouchedSlot) continue;
            if (!runs.empty() && runs.back().first + runs.back().count == s) {
                runs.back().count += 1;
            } else {
                runs.push_back({static_cast<std::uint16_t>(s), 1});
            }
            text += ',';
            text += column(profile_, static_cast<std::int32_t>(s));
            columns_ += 1;
        }
    };
    runsOf(panel, panelRuns_, panelColumn);
    runsOf(sound, soundRuns_, soundColumn);
    text += ",events\n";
    if (text.size() > capacity_) {
        buffer_ = blocks_.grow(text.size() + blockSize);
        capacity_ = text.size() + blockSize;
    }
    std::memcpy(buffer_, text.data(), text.size());
    used_ = text.size();
    rendered_.resize(1 + panelRuns_.size() + soundRuns_.size());
    rendered_[0].values.assign(7, 0);
    for (std::size_t i = 0; i < panelRuns_.size(); ++i) rendered_[1 + i].values.assign(panelRuns_[i].count, 0);
    for (std::size_t i = 0; i < soundRuns_.size(); ++i) {
        rendered_[1 + panelRuns_.size() + i].values.assign(soundRuns_[i].count, 0);
    }
    const auto groupsOf = [](const std::vector<Run>& runs) -> std::size_t {
        return runs.empty() ? 0 : (std::size_t{runs.back().first} + runs.back().count + 3) / 4;
    };
    panelGroups_ = groupsOf(panelRuns_);
    soundGroups_ = groupsOf(soundRuns_);
    previousGroups_.assign(panelGroups_ + soundGroups_, Lanes{});
    columnMasks_.assign(panelGroups_ + soundGroups_, Lanes{});
    const auto mask = [&](const std::vector<Run>& runs, Lanes* groups) {
        for (const Run& r : runs) {
            for (std::size_t s = r.first; s < std::size_t{r.first} + r.count; ++s) groups[s / 4][s % 4] = ~0u;
        }
    };
    mask(panelRuns_, columnMasks_.data());
    mask(soundRuns_, columnMasks_.data() + panelGroups_);
    started_ = true;
}

// Nearly every frame of a drive with --trace-changes changes nothing, so this comparison is what such a trace
// costs, and it is laid out for the processor. Each slot array is read in aligned groups of four slots, from its
// first slot to the last group that holds a column, one 16-byte load per group and no branch but the loop's, and a
// mask drops the lanes of the slots that are not columns (the fill, or a slot the plug-in writes only now and then):
// about 60% of the time of comparing run by run of columns for `Ats`'s 66 columns, whose loops per run (of four
// slots at a time, then the last ones one by one) and each run's place, read before its slots could be, cost more
// than the masked lanes. The handle values are read one by one: the returned ones have just been stored as the
// call's result (here in two 8-byte stores), and a load that spans two stores still on their way to memory waits
// until they have reached it, while a 4-byte load lies within whichever store wrote its value. A group can span two
// stores of the plug-in in the same way (the Orsada plug-ins write pairs of slots with 8-byte stores), but reading
// the slots one by one or by pairs so as not to wait took longer for every plug-in.
[[gnu::always_inline]] inline bool TraceWriter::changed(const PluginSession& session) const noexcept {
    const DriverHandles& d = session.driver();
    const ATS_HANDLES& h = session.handles();
    const std::int32_t* const p = previousHandles_;
    const auto bits = [](std::int32_t a, std::int32_t b) { return static_cast<std::uint32_t>(a ^ b); };
    const std::uint32_t handles = bits(d.brake, p[0]) | bits(d.power, p[1]) | bits(d.reverser, p[2]) |
                                  bits(h.brake, p[3]) | bits(h.power, p[4]) | bits(h.reverser, p[5]) |
                                  bits(h.constantSpeed, p[6]);
    const auto lanesAt = [](const std::int32_t* slots) {
        Lanes v;
        std::memcpy(&v, slots, sizeof v);
        return v;
    };
    Lanes any{};
    const Lanes* previous = previousGroups_.data();
    const Lanes* mask = columnMasks_.data();
    const std::int32_t* slots = session.panel();
    for (std::size_t g = 0; g < panelGroups_; ++g) {
        any |= (lanesAt(slots + 4 * g) ^ previous[g]) & mask[g];
    }
    previous += panelGroups_;
    mask += panelGroups_;
    slots = session.sound();
    for (std::size_t g = 0; g < soundGroups_; ++g) {
        any |= (lanesAt(slots + 4 * g) ^ previous[g]) & mask[g];
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &any, sizeof halves);
    return (handles | halves[0] | halves[1]) != 0;
}

void TraceWriter::remember(const PluginSession& session) noexcept {
    const DriverHandles& d = session.driver();
    const ATS_HANDLES& h = session.handles();
    const std::int32_t now[7] = {d.brake, d.power, d.reverser, h.brake, h.power, h.reverser, h.constantSpeed};
    std::memcpy(previousHandles_, now, sizeof now);
    // Whole groups: the lanes that are not columns are masked off.
    for (std::size_t g = 0; g < panelGroups_; ++g) std::memcpy(&previousGroups_[g], session.panel() + 4 * g, 16);
    for (std::size_t g = 0; g < soundGroups_; ++g) {
        std::memcpy(&previousGroups_[panelGroups_ + g], session.sound() + 4 * g, 16);
    }
}

// An unchanged frame costs the tests and the comparison; the row's writing is out of line, in write().
void TraceWriter::frame(const PluginSession& session) {
    if (changesOnly_ && started_ && session.marks().empty() && session.frameCalls().empty() && !changed(session)) {
        last_ = &session;
        lastWritten_ = false;
        return;
    }
    write(session);
}

void TraceWriter::write(const PluginSession& session) {
    if (!started_) header(session.panel(), session.sound());
    last_ = &session;
    if (changesOnly_) remember(session);
    row(session);
    lastWritten_ = true;
}

void TraceWriter::formatEvents(const PluginSession& session) {
    events_.clear();
    for (const Call& call : session.frameCalls()) {
        if (!events_.empty()) events_ += "; ";
        appendCall(events_, call);
    }
    for (const HostMark& mark : session.marks()) {
        if (!events_.empty()) events_ += "; ";
        events_ += mark.kind == HostMark::Kind::Station  ? "[station"
                   : mark.kind == HostMark::Kind::Missed ? "[missed"
                   : mark.kind == HostMark::Kind::Reset  ? "[reset"
                                                         : "[trip";
        if (!mark.name.empty()) {
            events_ += ' ';
            events_ += mark.name;
        }
        events_ += ']';
    }
}

void TraceWriter::row(const PluginSession& session) {
    formatEvents(session);
    const std::size_t bound = 16 * (10 + columns_) + 2 * maxNumber + events_.size() + 2 + copyChunk;
    if (used_ + bound > capacity_) {
        flush();
        if (bound > capacity_) {
            buffer_ = blocks_.grow(bound + blockSize);
            capacity_ = bound + blockSize;
        }
    }
    const ATS_VEHICLESTATE& state = session.state();
    const DriverHandles& driver = session.driver();
    const ATS_HANDLES& handles = session.handles();
    char* p = buffer_ + used_;
    p = appendInt(p, state.time);
    *p++ = ',';
    p = appendFixed3(p, state.location);
    *p++ = ',';
    p = appendFixed3(p, static_cast<double>(state.speed));
    // Most columns keep their value from row to row: each run of columns keeps its text, and an unchanged run is
    // one copy.
    // The copy goes in chunks of a fixed size, each expanded in line (a copy of the exact length is a call of the
    // library's memmove); the last chunk may run past the text, into the room that both the text and the row's
    // bound leave for it, and the next column overwrites what it wrote there.
    Rendered* rendered = rendered_.data();
    const auto put = [&](const std::int32_t* values, std::size_t count, bool changed) {
        Rendered& r = *rendered++;
        if (r.length == 0 || changed) r.set(values, count);
        const char* from = r.text.data();
        const std::size_t length = r.length;  // kept in a register: for all the compiler knows, the copy overwrites r
        for (std::size_t done = 0; done < length; done += copyChunk) std::memcpy(p + done, from + done, copyChunk);
        p += length;
    };
    const std::int32_t handleValues[7] = {driver.brake,   driver.power,     driver.reverser,      handles.brake,
                                          handles.power,  handles.reverser, handles.constantSpeed};
    put(handleValues, 7, handlesDiffer(handleValues, rendered_[0].values.data()));
    for (const Run& r : panelRuns_) {
        const std::int32_t* const values = session.panel() + r.first;
        put(values, r.count, differ(values, rendered->values.data(), r.count));
    }
    for (const Run& r : soundRuns_) {
        const std::int32_t* const values = session.sound() + r.first;
        put(values, r.count, differ(values, rendered->values.data(), r.count));
    }
    *p++ = ',';
    std::memcpy(p, events_.data(), events_.size());
    p += events_.size();
    *p++ = '\n';
    used_ = static_cast<std::size_t>(p - buffer_);
    rows_ += 1;
    if (used_ >= blockSize) flush();
}

// The block goes to the writer thread, and the rows go on into the next buffer.
void TraceWriter::flush() {
    buffer_ = blocks_.handOver(used_);
    capacity_ = blocks_.capacity();
    used_ = 0;
}

void TraceWriter::finish() {
    // A run without a frame still writes the header, with no slot column: the file is a trace that has no rows.
    if (!started_) header(nullptr, nullptr);
    // The last frame is always in the trace; the session still holds it.
    if (!lastWritten_ && last_ != nullptr) row(*last_);
    lastWritten_ = true;
    flush();
    blocks_.finish();
}

}  // namespace atshost
