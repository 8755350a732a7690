#pragma once
// A prefetch that asks for a line to be written by this processor.

namespace QEL
{
/** Asks for the line at p to be this processor's to write. GCC emits a
 * prefetch for writing for __builtin_prefetch(p, 1) only when told that the
 * processor has one, and otherwise a prefetch for reading: the line then
 * comes shared, and a write to it still waits until the other processors let
 * it go. Every x86-64 processor runs PREFETCHW (those without it as a no-op). */
inline void PrefetchForWrite(const void* p)
{
#if defined(__x86_64__)
	asm volatile("prefetchw %0" ::"m"(*static_cast<const char*>(p)));
#else
	__builtin_prefetch(p, 1);
#endif
}
} // namespace QEL
