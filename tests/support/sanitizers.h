// SPDX-License-Identifier: Apache-2.0
#pragma once

// Whether this test is built with AddressSanitizer: GCC says so with a
// macro, clang through __has_feature. A test whose figures the sanitizer
// changes (memory held back, descriptors of its own) asks here.

#if defined(__SANITIZE_ADDRESS__)
#define RADIOSET_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RADIOSET_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace radioset::test {

#if defined(RADIOSET_UNDER_ADDRESS_SANITIZER)
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif

} // namespace radioset::test
