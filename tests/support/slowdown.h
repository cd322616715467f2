// How many times slower than the plain build the program under test runs: three times under the
// address sanitizer, once otherwise. Bounds on how soon a process does something take this much
// headroom, for that build only.
#pragma once

namespace ts::testing_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowdown = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int kSlowdown = 3;
#else
inline constexpr int kSlowdown = 1;
#endif
#else
inline constexpr int kSlowdown = 1;
#endif

}  // namespace ts::testing_support
