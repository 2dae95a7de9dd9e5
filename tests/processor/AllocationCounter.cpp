/*
 * Counts the calling thread's heap traffic by routing allocation calls through two note functions,
 * which add to thread-local totals while at least one Scope is alive. The preprocessor picks one
 * of three routes: sanitizer hooks, interposed C library functions plus replaced operators, or
 * replaced operators alone. A Scope stores the totals at its start and reports the difference, so
 * the totals are never reset.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// Plain thread-locals with constant initialisation: reading them never allocates.
thread_local int countingDepth = 0;
// Running totals for the thread's whole life; only differences between two readings mean anything.
thread_local long allocationCount = 0;
thread_local long releaseCount = 0;

inline void noteAllocation() noexcept
{
    if (countingDepth > 0)
        ++allocationCount;
}

inline void noteRelease (const void* p) noexcept
{
    // Freeing or deleting null does nothing, so it is not a release.
    if (p != nullptr && countingDepth > 0)
        ++releaseCount;
}
} // namespace

// A sanitizer brings its own malloc; interposing ours over it would break both.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define EMBERLINE_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define EMBERLINE_SANITIZED_HEAP 1
#endif

#if defined(EMBERLINE_SANITIZED_HEAP)
// The sanitizer's own heap reports every allocation, operator new and malloc alike,
// to hooks; its run-time may also define operator new itself (the thread
// sanitizer's does), so the operators below are not replaced.
#include <sanitizer/allocator_interface.h>

namespace
{
void sanitizerMallocHook (const volatile void*, std::size_t) { noteAllocation(); }
void sanitizerFreeHook (const volatile void* p) { noteRelease (const_cast<const void*> (p)); }

// Installed during static initialisation; a zero result means the hooks were refused, and
// countsMalloc then reports false.
const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks (sanitizerMallocHook, sanitizerFreeHook) != 0;
} // namespace

bool emberline::test::allocations::countsMalloc() noexcept { return hooksInstalled; }
#elif defined(__GLIBC__)
// The C library's own entry points, so the counting wrappers below can forward to them.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);
void* __libc_memalign (std::size_t, std::size_t);

// Forwards to the library's internal entry point, since calling malloc here would recurse. The
// request is noted first, so a failed one counts too.
void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (n, size);
}

// Counts as one allocation and no release, whether or not the block moves.
void* realloc (void* p, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void free (void* p) noexcept
{
    noteRelease (p);
    __libc_free (p);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    // The alignment must be a power of two no smaller than a pointer: 64 & 63 is 0 and passes, 24
    // & 23 is 16 and is rejected. A rejected call is not counted and leaves *out alone.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    noteAllocation();
    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}
}

namespace
{
// Bypasses the counting malloc above, otherwise each operator new would count twice. Zero bytes
// become one, because operator new must return a non-null pointer even for an empty request.
inline void* rawAllocate (std::size_t size) noexcept { return __libc_malloc (size == 0 ? 1 : size); }

inline void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    return __libc_memalign (alignment, size == 0 ? 1 : size);
}

inline void rawRelease (void* p) noexcept { __libc_free (p); }
} // namespace

bool emberline::test::allocations::countsMalloc() noexcept { return true; }
#else
namespace
{
inline void* rawAllocate (std::size_t size) noexcept { return std::malloc (size == 0 ? 1 : size); }

inline void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    // aligned_alloc may require a size that is a multiple of the alignment, so 100 bytes at 64
    // become 163 / 64 * 64 = 128. A size of zero stays zero and takes one full alignment unit
    // instead.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc (alignment, rounded == 0 ? alignment : rounded);
}

inline void rawRelease (void* p) noexcept { std::free (p); }
} // namespace

bool emberline::test::allocations::countsMalloc() noexcept { return false; }
#endif

#if ! defined(EMBERLINE_SANITIZED_HEAP)
namespace
{
void* allocateOrThrow (std::size_t size)
{
    // Noted outside the loop, so retries after a new-handler still count as one allocation.
    noteAllocation();

    for (;;)
    {
        if (void* p = rawAllocate (size))
            return p;

        // The handler may free memory, throw or end the program; if it returns, the allocation is
        // tried again. Without a handler the failure becomes bad_alloc.
        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    for (;;)
    {
        if (void* p = rawAllocateAligned (size, (std::size_t) alignment))
            return p;

        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void* allocateNoThrow (std::size_t size) noexcept
{
    // Going through the throwing version keeps the new-handler behaviour; whatever is thrown turns
    // into a null result.
    try
    {
        return allocateOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* allocateAlignedNoThrow (std::size_t size, std::align_val_t alignment) noexcept
{
    try
    {
        return allocateAlignedOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Serves plain and aligned blocks alike, because both raw allocators return memory that free
// accepts.
inline void release (void* p) noexcept
{
    noteRelease (p);
    rawRelease (p);
}
} // namespace

// Each form calls a helper directly rather than another operator, so one new expression is noted
// once.
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAlignedNoThrow (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAlignedNoThrow (size, a);
}

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
#endif

namespace emberline::test::allocations
{
// The snapshot is taken before counting is switched on. Scopes may nest: if an inner one starts at
// a total of 3 and two allocations follow, it reports 2, while an outer one that started at 0
// reports 5. Construct, read and destroy a Scope on the same thread, as the totals and the depth
// are thread-local.
Scope::Scope() noexcept
    : start { allocationCount, releaseCount }
{
    ++countingDepth;
}

Scope::~Scope() { --countingDepth; }

// Can be read repeatedly while the Scope lives; each reading covers everything since its
// construction.
Counts Scope::counts() const noexcept { return { allocationCount - start.allocations, releaseCount - start.releases }; }
} // namespace emberline::test::allocations
