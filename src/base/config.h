// Build-wide settings that every floor may use.
#pragma once

// The model's thread-local records are built at compile time; saying so lets every file
// reach them directly, without a call that checks for a first use on this thread.
#if defined(__GNUC__) && !defined(__clang__)
#define GS_CONSTINIT __constinit
#elif defined(__clang__)
// (the GNU spelling: the [[]] one may not stand among the declaration's specifiers)
#define GS_CONSTINIT __attribute__((require_constant_initialization))
#else
#define GS_CONSTINIT
#endif

// A small routine inside the loops of a search, called from more than one place there: the
// compiler's size limits would keep the call.
#if defined(__GNUC__)
#define GS_INLINE inline __attribute__((always_inline))
#else
#define GS_INLINE inline
#endif
