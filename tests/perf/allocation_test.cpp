// No entry point of any plug-in allocates: the heap is counted across a long run of every entry point.
//
// The count sees every allocation routine of the process: in a plain build this binary replaces the malloc family
// and the operator new/delete family with counting versions (a plug-in's calls bind to them like anyone's); under
// AddressSanitizer, which owns the heap, the sanitizer's allocation hook counts instead. The count is of the thread
// that makes the calls.
#include <gtest/gtest.h>

#include <pthread.h>

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>

#include "perf/built_plugins.hpp"
#include "tests/perf/call_storm.hpp"
#include "recorder/recording_stream.hpp"
#include "tests/perf/recorder_run.hpp"
#include "tests/support/fresh_plugin.hpp"

namespace {

std::atomic<long> allocationCount{0};
// The thread that makes the calls (the process's first): allocations of another (the recorder's writer thread names
// its file off the frames) are no allocations of a call.
const pthread_t callingThread = pthread_self();

void countAllocationOfTheCaller() {
    if (pthread_equal(pthread_self(), callingThread)) allocationCount.fetch_add(1, std::memory_order_relaxed);
}

// Relaxed order is enough because the tests only compare two readings taken on the same thread.
long allocations() { return allocationCount.load(std::memory_order_relaxed); }

}  // namespace

#if defined(__SANITIZE_ADDRESS__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
void countAllocation(const volatile void*, std::size_t) { countAllocationOfTheCaller(); }
void ignoreFree(const volatile void*) {}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree);
}  // namespace

#else

extern "C" {
// glibc's own names for its allocator. The replacements below forward to these, since calling
// malloc from within malloc would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
    countAllocationOfTheCaller();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    countAllocationOfTheCaller();
    return __libc_calloc(count, size);
}
void* realloc(void* old, std::size_t size) {
    countAllocationOfTheCaller();
    return __libc_realloc(old, size);
}
void* reallocarray(void* old, std::size_t count, std::size_t size) {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    return realloc(old, bytes);
}
void* memalign(std::size_t alignment, std::size_t size) {
    countAllocationOfTheCaller();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    void* memory = memalign(alignment, size);
    if (memory == nullptr) return ENOMEM;
    *result = memory;
    return 0;
}
void* valloc(std::size_t size) {
    countAllocationOfTheCaller();
    return __libc_valloc(size);
}
void* pvalloc(std::size_t size) {
    countAllocationOfTheCaller();
    return __libc_pvalloc(size);
}
void free(void* memory) { __libc_free(memory); }
}

namespace {
// operator new must not return null for a size of zero, while malloc(0) may, so zero is raised to
// one byte. Counting happens inside malloc: one new adds one.
void* allocateOrThrow(std::size_t size) {
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// memalign takes the alignment first and the size second, the reverse of operator new.
void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
    if (void* memory = memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
// The nothrow forms call malloc directly and hand its null back; allocateOrThrow would throw out
// of a noexcept function and end the process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}
// Every form of delete can end in free, because every form of new above takes its block from
// malloc or memalign. The size and alignment arguments are not needed.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }

#endif

namespace atstest {
// Test names and failure messages show the plug-in by name.
inline void PrintTo(const BuiltPluginFile& plugin, std::ostream* out) { *out << plugin.name; }
}  // namespace atstest

namespace {

// The counter is live: an allocation by the test itself, through either family, is seen.
TEST(AllocationCounter, SeesMallocAndNew) {
    const long before = allocations();
    // The volatile pointer keeps the compiler from removing the unused malloc and free pair, which
    // would leave nothing to count.
    void* volatile block = std::malloc(64);
    std::free(block);
    EXPECT_GT(allocations(), before);
    // A fresh baseline: measured from the first one, the malloc above would satisfy the check on
    // new by itself.
    const long beforeNew = allocations();
    int* volatile number = new int(7);
    delete number;
    EXPECT_GT(allocations(), beforeNew);
}

class PluginAllocations : public testing::TestWithParam<atstest::BuiltPluginFile> {};

INSTANTIATE_TEST_SUITE_P(Plugins, PluginAllocations, testing::ValuesIn(atstest::builtPluginFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(PluginAllocations, NoneAcrossEveryEntryPoint) {
    // The plug-in and the frame are set up before the first reading, so what loading the library
    // allocates stays out of the count.
    atstest::FreshPlugin plugin{std::string(GetParam().path)};
    atstest::Frame frame;
    const long before = allocations();
    atstest::CallStorm::play(plugin.api(), frame.panel.data(), frame.sound.data());
    EXPECT_EQ(allocations() - before, 0);
}

// The recorder's frames allocate nothing in the steady state: from the start of a run, the text going into its ring.
TEST(RecorderAllocations, NoneInTheFramesOfARun) {
    atstest::RecorderRun run(ATSRECORD, PLUGIN_Ats);
    const long before = allocations();
    run.play();
    EXPECT_EQ(allocations() - before, 0);
    run.dispose();
    EXPECT_GT(run.recorded(), 0u) << "nothing was recorded";
    // The frames' text stayed below the fill at which a frame wakes the writer thread: the steady state.
    EXPECT_LT(run.recorded(), atsrecord::RecordingStream::wakeAt) << "the frames woke the writer";
}

}  // namespace
