// The writer thread behind the trace: every block handed over reaches the sink, whole and in order, off the maker's
// thread and before finish() returns; the maker waits only when every buffer is handed over; a writer dropped before
// its end stops without writing on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/output/block_writer.hpp"

namespace {

using namespace std::chrono_literals;

// What a sink was given, and a gate that holds it in its next write until opened.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> blocks;
    bool otherThread = true;  // every write on a thread other than the maker's
    std::thread::id maker = std::this_thread::get_id();
    bool gated = false;
    bool inWrite = false;
    std::chrono::microseconds delay{0};  // each write takes this long

    static void sink(void* context, std::string_view block) noexcept {
        auto& r = *static_cast<Received*>(context);
        std::unique_lock<std::mutex> held(r.mutex);
        r.inWrite = true;
        r.changed.notify_all();
        r.changed.wait(held, [&] { return !r.gated; });
        if (r.delay.count() > 0) std::this_thread::sleep_for(r.delay);
        r.blocks.emplace_back(block);
        if (std::this_thread::get_id() == r.maker) r.otherThread = false;
        r.inWrite = false;
    }
    void open() {
        std::lock_guard<std::mutex> held(mutex);
        gated = false;
        changed.notify_all();
    }
    void waitInWrite() {
        std::unique_lock<std::mutex> held(mutex);
        changed.wait(held, [&] { return inWrite; });
    }
    std::size_t count() {
        std::lock_guard<std::mutex> held(mutex);
        return blocks.size();
    }
};

// The text of block n: its number repeated, some 1 to `capacity` bytes of it.
std::string blockText(std::size_t n, std::size_t capacity) {
    std::string text;
    while (text.size() < 1 + (n * 37) % capacity) text += std::to_string(n) + ";";
    return text.substr(0, 1 + (n * 37) % capacity);
}

// A maker much faster than the sink: the buffers go round many times while blocks wait to be written, so a buffer
// given back to the maker too early is overwritten before the sink has it. One buffer is grown on the way, and an
// empty block hands over nothing.
TEST(BlockWriter, PassesEveryBlockOnWholeInOrderOffTheMakersThreadBeforeFinishReturns) {
    Received received;
    received.delay = 300us;
    constexpr std::size_t capacity = 64;
    atshost::BlockWriter writer(Received::sink, &received, capacity, 3);
    std::vector<std::string> expected;
    char* buffer = writer.buffer();
    for (std::size_t n = 0; n < 60; ++n) {
        std::string text = blockText(n, capacity);
        if (n == 20) {
            text = std::string(1000, 'g');
            buffer = writer.grow(text.size());
            ASSERT_GE(writer.capacity(), text.size());
        }
        ASSERT_LE(text.size(), writer.capacity());
        std::memcpy(buffer, text.data(), text.size());
        buffer = writer.handOver(text.size());
        expected.push_back(text);
        if (n == 30) buffer = writer.handOver(0);
    }
    writer.finish();
    EXPECT_EQ(received.blocks, expected);
    EXPECT_TRUE(received.otherThread);
}

// With the sink held in its first write, the maker hands over a block into each of the three buffers without
// waiting, then waits in the third handOver until a buffer is written.
TEST(BlockWriter, MakerWaitsOnlyWhenEveryBufferIsHandedOver) {
    Received received;
    received.gated = true;
    atshost::BlockWriter writer(Received::sink, &received, 16, 3);
    std::atomic<int> handedOver{0};
    std::thread maker([&] {
        for (char c : {'a', 'b', 'c'}) {
            *writer.buffer() = c;
            writer.handOver(1);
            handedOver += 1;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (handedOver < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(handedOver, 2) << "the maker waited with a buffer free";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(handedOver, 2) << "the maker went on with every buffer handed over";
    received.open();
    maker.join();
    EXPECT_EQ(handedOver, 3);
    writer.finish();
    EXPECT_EQ(received.blocks, (std::vector<std::string>{"a", "b", "c"}));
}

// A run that fails drops its writer with blocks still to write: the block being written is written to its end, the
// rest are not, and the thread ends (neither a hang nor std::terminate).
TEST(BlockWriter, DroppedBeforeFinishEndsItsThreadAndWritesNoMore) {
    Received received;
    received.gated = true;
    auto writer = std::make_unique<atshost::BlockWriter>(Received::sink, &received, 16, 3);
    for (char c : {'a', 'b'}) {
        *writer->buffer() = c;
        writer->handOver(1);
    }
    received.waitInWrite();
    // The gate opens well after the writer is dropped, as it waits for the write of "a" to end: 200 ms after the
    // drop begins, so that only a stall of that length between the two statements below could open it early.
    std::atomic<bool> dropping{false};
    std::thread opener([&] {
        while (!dropping) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(200ms);
        received.open();
    });
    dropping = true;
    writer.reset();
    opener.join();
    EXPECT_EQ(received.blocks, (std::vector<std::string>{"a"}));
}

}  // namespace
