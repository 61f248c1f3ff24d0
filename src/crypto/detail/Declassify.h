#pragma once
// Some values computed from a secret are public by the protocol: that a k
// drawn from the key was in range, for one. Code that branches on such a
// value says so here first. The constant-time check builds the crypto
// sources with KORDON_DECLASSIFY_FOR_MEMCHECK, and memcheck then takes the
// value as defined; any other branch on a secret stays an error there.

#if defined(KORDON_DECLASSIFY_FOR_MEMCHECK)
#include <valgrind/memcheck.h>
#endif

namespace kordon::crypto::detail {

template <class T>
inline void declassify(const T& value) {
#if defined(KORDON_DECLASSIFY_FOR_MEMCHECK)
    VALGRIND_MAKE_MEM_DEFINED(&value, sizeof value);
#else
    (void)value;
#endif
}

}  // namespace kordon::crypto::detail
