// Calls into code whose stack frame holds vectors wider than the system's
// stack alignment. GCC for 64-bit Windows keeps the stack aligned to 16 bytes
// only and cannot realign a frame: the vectors that a function spills lie in
// its frame where GCC laid them out relative to the stack pointer, those of
// 32 bytes at multiples of 32, those of 64 bytes at 32 bytes past multiples
// of 64, and so within their cache lines only when the stack pointer lies
// 32 bytes past a multiple of 64; elsewhere half or all of them straddle two
// lines, which makes every store and load of them slower. Where GCC realigns
// the frames itself (the System V ABI), a call is a plain call.
//
// The caller keeps a padding per function, 0 at first, and the function
// tells at its start how far its frame lies from that place (FrameOffset);
// the padding then moves the frame there on the next call and every later
// one, since the stack is brought to a multiple of FrameAlignment before
// every call.
#pragma once

#include <cstdint>

inline constexpr unsigned FrameAlignment = 64;
// Where the stack pointer of a frame whose vectors lie within their lines
// stands, modulo FrameAlignment.
inline constexpr unsigned AlignedFrameAt = 32;

// How far the calling function's frame lies past the place where its spilled
// vectors are aligned, modulo FrameAlignment (0 on machines other than
// x86-64). Inlined, so that it reads the frame of the function it is
// written in.
__attribute__((always_inline)) inline unsigned FrameOffset()
{
#if defined(__x86_64__)
    std::uintptr_t stack = 0;
    __asm__ volatile("movq %%rsp, %0" : "=r"(stack));
    return static_cast<unsigned>((stack + FrameAlignment - AlignedFrameAt) % FrameAlignment);
#else
    return 0;
#endif
}

// The padding that moves a function's frame from `offset` (its FrameOffset
// when called with `padding`) to the place where its vectors are aligned.
inline unsigned NextFramePadding(unsigned padding, unsigned offset)
{
    return (padding + offset) % FrameAlignment;
}

// Calls function(argument). On 64-bit Windows the stack pointer is first
// brought to a multiple of FrameAlignment and then lowered by `padding` (a
// multiple of 16) and the 32 bytes of the callee's home area, so that the
// frame of the function falls at the same place modulo FrameAlignment on
// every call; elsewhere `padding` is not needed and the call is a plain one.
template <class Argument>
inline void CallWithFramePadding(
    void (*function)(const Argument&), const Argument& argument, unsigned padding)
{
#if defined(_WIN32) && defined(__x86_64__)
    // The first argument goes in rcx; rbx, which the callee preserves, keeps
    // the stack pointer to return to; what the Windows x64 ABI lets a callee
    // change is clobbered.
    static_assert(FrameAlignment == 64, "the andq below");
    const Argument* first = &argument;
    const std::uintptr_t lower = padding % FrameAlignment + 32;
    __asm__ volatile("movq %%rsp, %%rbx\n\t"
                     "andq $-64, %%rsp\n\t"
                     "subq %[lower], %%rsp\n\t"
                     "callq *%[function]\n\t"
                     "movq %%rbx, %%rsp"
                     : "+c"(first)
                     : [function] "r"(function), [lower] "r"(lower)
                     : "rax", "rbx", "rdx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2",
                     "xmm3", "xmm4", "xmm5", "memory", "cc");
#else
    (void)padding;
    function(argument);
#endif
}
