#include "host/drive/drive_history.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "host/drive/beacon_name.hpp"

namespace atshost {
namespace {

// Seconds before a trip in which a beacon or key counts as its cause.
constexpr double causeWindow = 2.0;

}  // namespace

DriveHistory::DriveHistory(const Drive& drive, const Profile* profile, HistoryWindow window, std::size_t capacity,
                           EventBound eventBound)
    : drive_(drive), profile_(profile), window_(window), capacity_(std::max<std::size_t>(capacity, 64)),
      eventBound_(eventBound),
      dt_(drive.timeLimit / static_cast<double>(capacity_ / 4)),
      dx_((drive.length - drive.startLocation) / static_cast<double>(capacity_ / 4)) {
    points_.reserve(capacity_);
}

void DriveHistory::start(const SessionFrame& first, double t, double x) {
    started_ = true;
    // The columns: the slots the first frame wrote that the profile does not call unused. The plot's rows are the
    // drive's `plot` lines if it has any, else the profile's lamps and sounds.
    const auto add = [&](const std::int32_t* values, bool sound) {
        for (std::size_t s = 0; s < slotCount; ++s) {
            if (values[s] == untouchedSlot) continue;
            const auto slot = static_cast<std::int32_t>(s);
            const NamedSlot* named = profile_ == nullptr ? nullptr
                                     : sound             ? profile_->soundSlot(slot)
                                                         : profile_->panelSlot(slot);
            if (named != nullptr && named->kind == SlotKind::Unused) continue;
            Column c;
            c.slot = slot;
            c.sound = sound;
            c.name = sound ? soundColumn(profile_, slot) : panelColumn(profile_, slot);
            c.label = named != nullptr && !named->text.empty() ? named->text : c.name;
            c.kind = named != nullptr ? named->kind : sound ? SlotKind::Sound : SlotKind::Number;
            if (drive_.lamps.empty()) {
                c.row = named != nullptr && (named->kind == SlotKind::Lamp || named->kind == SlotKind::Sound);
            } else {
                for (const PlotLamp& lamp : drive_.lamps) {
                    if (!sound && lamp.slot == s) {
                        c.row = true;
                        c.kind = SlotKind::Lamp;
                        if (!lamp.name.empty()) c.label = lamp.name;
                    }
                }
            }
            c.changes.push_back({t, x, values[s]});
            totalChanges_ += 1;
            columns_.push_back(std::move(c));
        }
    };
    add(first.panel, false);
    add(first.sound, true);
    // A `plot` line may name a slot that the first frame did not write: a row of its own that stays dark.
    for (const PlotLamp& lamp : drive_.lamps) {
        const bool present = std::any_of(columns_.begin(), columns_.end(), [&](const Column& c) {
            return !c.sound && c.slot == static_cast<std::int32_t>(lamp.slot);
        });
        if (present) continue;
        Column c;
        c.slot = static_cast<std::int32_t>(lamp.slot);
        c.name = panelColumn(profile_, c.slot);
        c.label = lamp.name.empty() ? c.name : lamp.name;
        c.kind = SlotKind::Lamp;
        c.row = true;
        c.changes.push_back({t, x, first.panel[lamp.slot]});
        columns_.push_back(std::move(c));
    }
    previous_.resize(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) previous_[i] = columns_[i].changes.front().value;
    previousPanel_.assign(first.panel, first.panel + slotCount);
    previousSound_.assign(first.sound, first.sound + slotCount);
    panelFrom_ = soundFrom_ = slotCount;
    for (const Column& c : columns_) {
        const auto s = static_cast<std::size_t>(c.slot);
        std::size_t& from = c.sound ? soundFrom_ : panelFrom_;
        std::size_t& to = c.sound ? soundTo_ : panelTo_;
        from = std::min(from, s);
        to = std::max(to, s + 1);
    }
    if (panelFrom_ > panelTo_) panelFrom_ = panelTo_;
    if (soundFrom_ > soundTo_) soundFrom_ = soundTo_;
    if (profile_ != nullptr) {
        for (const NamedSlot& s : profile_->panel) {
            if (s.limit) limitLamps_.emplace_back(s.slot, static_cast<float>(*s.limit));
        }
    }
}

const char* DriveHistory::kindName(EventKind kind) noexcept {
    using K = EventKind;
    switch (kind) {
        case K::Beacon: return "beacon";
        case K::Key: return "key";
        case K::Door: return "door";
        case K::Handle: return "handle";
        case K::Reset: return "reset";
        case K::Station: return "station";
        case K::Missed: return "missed";
        case K::Trip: return "trip";
        case K::Other: return "other";
    }
    return "other";
}

void DriveHistory::addEvent(Event event) {
    // A drive's history keeps every trip, reset and station; the cap is on the events that repeat (keys, doors,
    // handles, beacons), and the history says where it began to leave them out.
    if (eventBound_ == EventBound::KeepFirst) {
        const bool repeats = event.kind != EventKind::Trip && event.kind != EventKind::Reset &&
                             event.kind != EventKind::Station && event.kind != EventKind::Missed;
        if (repeats && repeatedEvents_ >= maxEvents) {
            if (droppedEvents_ == 0) eventsCut_ = Cut{event.t, event.x};
            droppedEvents_ += 1;
            return;
        }
        if (repeats) repeatedEvents_ += 1;
        events_.push_back(std::move(event));
        return;
    }
    if (events_.size() >= maxEvents) {
        // The older half goes at once, so that the list moves once in maxEvents / 2 events, not at every event.
        constexpr std::size_t half = maxEvents / 2;
        events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(half));
        eventsBefore_ += half;
    }
    events_.push_back(std::move(event));
}

// The calls in the order they were made, then the host's marks (a trip has an event of its own, with its cause).
void DriveHistory::addEvents(const SessionFrame& frame, double t, double x, float v) {
    const auto push = [&](EventKind kind, std::string text, std::optional<double> limit = std::nullopt,
                          std::optional<Call> call = std::nullopt) {
        addEvent({t, x, v, kind, std::move(text), limit, std::move(call)});
    };
    for (const Call& call : frame.calls) {
        switch (call.entry) {
            case Entry::SetBeaconData: {
                BeaconName name = nameBeacon(profile_, call.beacon, drive_.train.cars);
                push(EventKind::Beacon, std::move(name.text), name.limit, call);
                break;
            }
            case Entry::KeyDown:
            case Entry::KeyUp: {
                const bool down = call.entry == Entry::KeyDown;
                const NamedKey* named = profile_ != nullptr ? profile_->key(call.value) : nullptr;
                push(EventKind::Key,
                     named != nullptr ? fmt::format("{} {}", named->name, down ? "pressed" : "released")
                                      : fmt::format("key {} {}", call.value, down ? "down" : "up"),
                     std::nullopt, call);
                break;
            }
            case Entry::DoorOpen: push(EventKind::Door, "doors open", std::nullopt, call); break;
            case Entry::DoorClose: push(EventKind::Door, "doors closed", std::nullopt, call); break;
            case Entry::SetBrake:
            case Entry::SetPower:
            case Entry::SetReverser: push(EventKind::Handle, formatCall(call), std::nullopt, call); break;
            default: push(EventKind::Other, formatCall(call), std::nullopt, call); break;
        }
    }
    for (const HostMark& mark : frame.marks) {
        switch (mark.kind) {
            case HostMark::Kind::Reset: push(EventKind::Reset, "reset"); break;
            case HostMark::Kind::Station:
                push(EventKind::Station, mark.name.empty() ? "station" : std::string(mark.name));
                break;
            case HostMark::Kind::Missed: push(EventKind::Missed, fmt::format("missed {}", mark.name)); break;
            case HostMark::Kind::Trip: break;
        }
    }
}

// What made the ATS brake: the latest beacon or key in the seconds before; else the speed at or over the supervised
// limit; else the lamps that lit with the brake; else, where the driver's brake handle came down in this frame
// while the returned brake did not rise (the plug-in kept a brake it already held), that handle move with the
// lamps lit at the time; else the speed.
std::string DriveHistory::tripCause(const SessionFrame& frame, double t, float v, float limit) const {
    for (auto it = events_.rbegin(); it != events_.rend() && t - it->t <= causeWindow; ++it) {
        if (it->kind == EventKind::Beacon || it->kind == EventKind::Key) return it->text;
    }
    const double speed = std::fabs(static_cast<double>(v));
    if (!std::isnan(limit) && speed >= limit) {
        return fmt::format("{:.1f} km/h at the {} limit", speed, speedText(limit));
    }
    std::vector<std::string> lit;
    std::vector<std::string> litBefore;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        if (c.sound || c.kind != SlotKind::Lamp || frame.panel[c.slot] == 0) continue;
        (previous_[i] == 0 ? lit : litBefore).push_back(c.label);
    }
    if (!lit.empty()) return fmt::format("{}", fmt::join(lit, ", "));
    const std::int32_t handle = frame.driver.brake;
    const std::int32_t brake = frame.handles.brake;
    if (hasLast_ && handle < last_.driverBrake && brake <= last_.brake) {
        std::string cause = fmt::format("brake {} {} as the driver's handle went to {}", brake,
                                        brake == last_.brake ? "kept" : "returned", handle);
        if (!litBefore.empty()) cause += fmt::format(" (lit: {})", fmt::join(litBefore, ", "));
        return cause;
    }
    return fmt::format("at {:.1f} km/h", speed);
}

void DriveHistory::frame(const SessionFrame& frame, double t, double x, double v, bool atsBrake) {
    const double at = window_.byTime ? t : x;
    if (frames_ == 0 || at < lowest_) lowest_ = at;
    if (frames_ == 0 || at > highest_) highest_ = at;
    frames_ += 1;
    if (at < window_.from || at > window_.to) return;
    if (!started_) start(frame, t, x);
    const auto speed = static_cast<float>(v);
    // The supervised limit: the lowest of the lit limit lamps (Profile::panelLimit, on floats).
    float limit = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [slot, km] : limitLamps_) {
        if (frame.panel[slot] != 0 && !(limit <= km)) limit = km;
    }
    const bool tripped = frame.marked(HostMark::Kind::Trip);
    const bool hasEvents = !frame.calls.empty() || !frame.marks.empty();
    if (hasEvents) addEvents(frame, t, x, speed);
    if (tripped) {
        addEvent({t, x, speed, EventKind::Trip, tripCause(frame, t, speed, limit), std::nullopt, std::nullopt});
    }
    bool slotChanged = false;
    const auto differs = [](const std::int32_t* now, std::vector<std::int32_t>& before, std::size_t from,
                            std::size_t to) {
        if (std::memcmp(now + from, before.data() + from, (to - from) * sizeof(std::int32_t)) == 0) return false;
        std::memcpy(before.data() + from, now + from, (to - from) * sizeof(std::int32_t));
        return true;
    };
    const bool panelChanged = differs(frame.panel, previousPanel_, panelFrom_, panelTo_);
    const bool soundChanged = differs(frame.sound, previousSound_, soundFrom_, soundTo_);
    for (std::size_t i = 0; (panelChanged || soundChanged) && i < columns_.size(); ++i) {
        Column& c = columns_[i];
        const std::int32_t value = (c.sound ? frame.sound : frame.panel)[c.slot];
        if (value == previous_[i]) continue;
        previous_[i] = value;
        slotChanged = true;
        if (totalChanges_ >= maxChanges) {
            droppedChanges_ += 1;
            continue;
        }
        c.changes.push_back({t, x, value});
        totalChanges_ += 1;
    }
    const DriverHandles& d = frame.driver;
    const ATS_HANDLES& h = frame.handles;
    const Point p{t,
                  x,
                  speed,
                  limit,
                  frame.state.time,
                  h.brake,
                  h.power,
                  h.reverser,
                  d.brake,
                  d.power,
                  d.reverser,
                  atsBrake};
    bool change = hasEvents || tripped || slotChanged;
    if (!points_.empty() && !change) {
        const Point& q = last_;
        change = p.brake != q.brake || p.power != q.power || p.reverser != q.reverser ||
                 p.driverBrake != q.driverBrake || p.driverPower != q.driverPower ||
                 p.driverReverser != q.driverReverser || p.ats != q.ats ||
                 !(p.limit == q.limit || (std::isnan(p.limit) && std::isnan(q.limit)));
    }
    const Point before = last_;
    last_ = p;
    hasLast_ = true;
    if (!points_.empty() && !change) {
        const Point& q = points_.back();
        if (p.t - q.t < dt_ && std::fabs(p.x - q.x) < dx_ && std::fabs(p.v - q.v) < dv_) {
            lastKept_ = false;
            return;
        }
    }
    // A change is drawn from the frame before it: the point before the change is kept too.
    if (change && !lastKept_ && !points_.empty()) addPoint(before, false);
    addPoint(p, change);
    lastKept_ = true;
}

void DriveHistory::finish() {
    // A window that held no frame would give an empty plot and report: --from or --to is beyond the drive.
    if (!started_ && frames_ > 0) {
        std::string given;
        if (std::isfinite(window_.from)) given += fmt::format("--from {:g}", window_.from);
        if (std::isfinite(window_.to)) given += fmt::format("{}--to {:g}", given.empty() ? "" : " ", window_.to);
        const char* unit = window_.byTime ? "s" : "m";
        throw InputError(fmt::format("{}: no frame of the drive lies in this part of it (its frames run from {:g} {} "
                                     "to {:g} {})",
                                     given, lowest_, unit, highest_, unit));
    }
    if (!lastKept_) addPoint(last_, false);
    lastKept_ = true;
}

void DriveHistory::addPoint(const Point& p, bool change) {
    if (points_.size() == capacity_) thin();
    points_.push_back(p);
    changes_.push_back(change);
}

// Drops every other point that carries no change and coarsens the thresholds; if that frees too little, drops
// every other point whatever it carries.
void DriveHistory::thin() {
    dt_ *= 2.0;
    dx_ *= 2.0;
    dv_ *= 2.0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        if (changes_[i] || i % 2 == 0 || i + 1 == points_.size()) {
            points_[kept] = points_[i];
            changes_[kept] = changes_[i];
            ++kept;
        }
    }
    points_.resize(kept);
    changes_.resize(kept);
    if (points_.size() > capacity_ * 3 / 4) {
        kept = 0;
        for (std::size_t i = 0; i < points_.size(); i += 2) {
            points_[kept] = points_[i];
            changes_[kept] = changes_[i];
            ++kept;
        }
        points_.resize(kept);
        changes_.resize(kept);
    }
}

}  // namespace atshost
