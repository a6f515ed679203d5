#include "recorder/recording_stream.hpp"

#include <algorithm>
#include <cstring>

namespace atsrecord {

void RecordingStream::begin(const std::string& folder, const std::string& shown, const std::string& stem, Log log,
                            void* logContext) noexcept {
    appended_ = 0;
    lineEnd_ = 0;
    published_.store(0);
    consumed_.store(0);
    wakeSent_.store(false);
    failed_.store(false);
    stopping_ = false;
    wakeAsked_ = false;
    size_ = 0;
    named_ = false;
    log_ = log;
    logContext_ = logContext;
    try {
        folder_ = folder;
        shown_ = shown;
        stem_ = stem;
        name_.clear();
        temporary_ = folder_ + separator() + "." + stem_ + "-" + std::to_string(processNumber()) + ".recording";
    } catch (...) {
        failed_.store(true);
        return;
    }
    active_ = true;
    // No thread: the lines wait in the ring, and the recording stops once it is full.
    thread_.start([](void* self) noexcept { static_cast<RecordingStream*>(self)->run(); }, this);
}

bool RecordingStream::append(std::string_view text) noexcept {
    if (text.size() > ringSize - (appended_ - consumed_.load(std::memory_order_acquire))) return false;
    const std::size_t at = static_cast<std::size_t>(appended_ % ringSize);
    const std::size_t first = std::min(text.size(), ringSize - at);
    std::memcpy(ring_.data() + at, text.data(), first);
    std::memcpy(ring_.data(), text.data() + first, text.size() - first);
    appended_ += text.size();
    const std::size_t nl = text.rfind('\n');
    if (nl != std::string_view::npos) lineEnd_ = appended_ - (text.size() - nl - 1);
    return true;
}

void RecordingStream::publish() noexcept {
    if (lineEnd_ == published_.load(std::memory_order_relaxed)) return;
    published_.store(lineEnd_, std::memory_order_release);
    // A host far faster than real time: the writer is woken once each time the ring holds a quarter of its size.
    if (lineEnd_ - consumed_.load(std::memory_order_relaxed) >= wakeAt && thread_.running() &&
        !wakeSent_.exchange(true, std::memory_order_relaxed)) {
        thread_.lock();
        wakeAsked_ = true;
        thread_.wake();
        thread_.unlock();
    }
}

void RecordingStream::run() noexcept {
    thread_.lock();
    while (!stopping_) {
        if (!wakeAsked_) thread_.waitFor(periodMs);
        wakeAsked_ = false;
        thread_.unlock();
        drain();
        thread_.lock();
    }
    thread_.unlock();
}

void RecordingStream::drain() noexcept {
    while (!failed()) {
        const std::uint64_t end = published_.load(std::memory_order_acquire);
        const std::uint64_t from = consumed_.load(std::memory_order_relaxed);
        if (from >= end) break;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end - from, piece_.size()));
        const std::size_t at = static_cast<std::size_t>(from % ringSize);
        const std::size_t first = std::min(n, ringSize - at);
        std::memcpy(piece_.data(), ring_.data() + at, first);
        std::memcpy(piece_.data() + first, ring_.data(), n - first);
        // A piece ends at a line end: the last one within pieceSize, else the last one there is.
        std::size_t cut = n;
        if (n > pieceSize || from + n < end) {
            const std::string_view text(piece_.data(), n);
            std::size_t nl = text.substr(0, pieceSize).rfind('\n');
            if (nl == std::string_view::npos) nl = text.rfind('\n');
            if (nl != std::string_view::npos) cut = nl + 1;
        }
        if (!writePiece({piece_.data(), cut})) break;
        consumed_.store(from + cut, std::memory_order_release);
    }
    wakeSent_.store(false, std::memory_order_relaxed);
}

bool RecordingStream::writePiece(std::string_view piece) noexcept {
    try {
        if (named_) {
            if (file_.writeAt(size_, piece)) {
                size_ += piece.size();
                return true;
            }
            const std::string why = lastError();
            file_.truncate(size_);
            fail(name_ + ": cannot write: " + why + "; recording stopped, the plug-in runs on");
            return false;
        }
        // The first lines: into a file of a name of its own, then under the recording's name.
        if (!file_.isOpen()) {
            NewFile::Made made = file_.create(temporary_);
            if (made == NewFile::Made::Exists && removeFile(temporary_)) made = file_.create(temporary_);
            if (made != NewFile::Made::Yes) {
                fail(shown_ + ": cannot make a file for the recording: " + lastError() + "; the run is not recorded");
                return false;
            }
        }
        auto undo = [&](const std::string& what) {
            const std::string why = lastError();
            file_.close();
            removeFile(temporary_);
            fail(shown_ + ": " + what + ": " + why + "; the run is not recorded");
            return false;
        };
        if (!file_.writeAt(0, piece)) return undo("cannot write the recording");
        for (int number = 1;; ++number) {
            if (number > 999999) return undo("no free name for the recording");
            const std::string digits = std::to_string(number);
            const std::string name = stem_ + "-" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') +
                                     digits + ".script";
            const NewFile::Made made = file_.rename(temporary_, folder_ + separator() + name);
            if (made == NewFile::Made::Exists) continue;
            if (made == NewFile::Made::Failed) return undo("cannot name the recording " + name);
            name_ = shown_ + separator() + name;
            break;
        }
        named_ = true;
        size_ = piece.size();
        return true;
    } catch (...) {
        fail(shown_ + ": out of memory; recording stopped, the plug-in runs on");
        return false;
    }
}

void RecordingStream::fail(const std::string& what) noexcept {
    failed_.store(true);
    if (log_ != nullptr) log_(logContext_, what);
}

void RecordingStream::stopWriter() noexcept {
    if (!thread_.running()) return;
    if (!thread_.ended()) {
        thread_.lock();
        stopping_ = true;
        thread_.wake();
        thread_.unlock();
    }
    thread_.join();
}

void RecordingStream::end() noexcept {
    if (!active_) return;
    stopWriter();
    drain();
    file_.close();
    active_ = false;
}

void RecordingStream::discard() noexcept {
    if (!active_) return;
    stopWriter();
    if (file_.isOpen()) {
        file_.close();
        if (!named_) removeFile(temporary_);
    }
    active_ = false;
}

}  // namespace atsrecord
