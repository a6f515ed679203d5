// A library that does what no plug-in may: allocates and writes to a stream. The import check must refuse it.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int allocateAndPrint(int size) {
    void* memory = std::malloc(static_cast<std::size_t>(size));
    std::printf("%p\n", memory);
    std::free(memory);
    return 0;
}
