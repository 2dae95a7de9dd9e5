#pragma once

// Counts heap traffic on the calling thread while a Scope is alive. The counter
// replaces the global operator new and delete (every variant) for the whole test
// binary and, with the GNU C library, also interposes malloc and friends, so
// allocations made by C code or by the framework's own heap blocks are seen too.
// Under a sanitizer, whose heap this would break, the sanitizer's allocation
// hooks count instead, malloc included.
namespace emberline::test::allocations
{
struct Counts
{
    long allocations = 0; // operator new, malloc, calloc, realloc, aligned variants
    long releases = 0;    // operator delete, free (of a non-null pointer)

    long total() const noexcept { return allocations + releases; }
};

// True when malloc itself is counted, not only operator new.
bool countsMalloc() noexcept;

class Scope
{
public:
    Scope() noexcept;
    ~Scope();

    Counts counts() const noexcept;

private:
    Counts start;
};
} // namespace emberline::test::allocations
