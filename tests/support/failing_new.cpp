// Preloaded into a program by the tests (LD_PRELOAD): its operator new fails as it does when memory
// runs out, so that what the program then does can be seen.
//   FAILING_NEW_AFTER=N   the first N allocations are made; every later one throws std::bad_alloc
//   FAILING_NEW_COUNT=FILE  at exit, how many allocations were asked for is written to FILE
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> asked{0};

long allowed()
{
    static const long limit = [] {
        const char* value = std::getenv("FAILING_NEW_AFTER");
        return value != nullptr ? std::strtol(value, nullptr, 10) : -1L;
    }();
    return limit;
}

// Whether the next allocation may be made.
bool may_allocate()
{
    const long number = asked.fetch_add(1) + 1;
    const long limit = allowed();
    return limit < 0 || number <= limit;
}

void* allocate(std::size_t size)
{
    if (!may_allocate()) {
        throw std::bad_alloc();
    }
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* allocate_or_null(std::size_t size) noexcept
{
    if (!may_allocate()) {
        return nullptr;
    }
    return std::malloc(size != 0 ? size : 1);
}

struct CountAtExit {
    ~CountAtExit()
    {
        const char* file = std::getenv("FAILING_NEW_COUNT");
        if (file == nullptr) {
            return;
        }
        if (std::FILE* out = std::fopen(file, "w")) {
            std::fprintf(out, "%ld\n", asked.load());
            std::fclose(out);
        }
    }
} count_at_exit;

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
