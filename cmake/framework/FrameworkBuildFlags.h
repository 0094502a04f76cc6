#pragma once

// How a translation unit was compiled, in the settings that change what compiled code is: the
// sanitizer, assertions, the optimiser, the machine, and whether the framework's VST3 hosting is
// in. frameworkBuildFlags() is compiled into the framework library; QUILLSTONE_BUILD_FLAGS is the
// same text where it is expanded, so that a test compares the two.
//
// The framework's VST3 hosting is left out of the library the plug-in ships: it is reported as the
// library saw it, whatever the including code defines.

#if defined(__SANITIZE_ADDRESS__)
#define QUILLSTONE_FLAG_ASAN "address-sanitizer"
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLSTONE_FLAG_ASAN "address-sanitizer"
#endif
#endif
#ifndef QUILLSTONE_FLAG_ASAN
#define QUILLSTONE_FLAG_ASAN "no-address-sanitizer"
#endif

#if defined(__SANITIZE_THREAD__)
#define QUILLSTONE_FLAG_TSAN "thread-sanitizer"
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLSTONE_FLAG_TSAN "thread-sanitizer"
#endif
#endif
#ifndef QUILLSTONE_FLAG_TSAN
#define QUILLSTONE_FLAG_TSAN "no-thread-sanitizer"
#endif

#ifdef NDEBUG
#define QUILLSTONE_FLAG_NDEBUG "NDEBUG"
#else
#define QUILLSTONE_FLAG_NDEBUG "assertions"
#endif

#ifdef __OPTIMIZE__
#define QUILLSTONE_FLAG_OPTIMIZE "optimised"
#else
#define QUILLSTONE_FLAG_OPTIMIZE "unoptimised"
#endif

#if defined(__aarch64__)
#define QUILLSTONE_FLAG_MACHINE "aarch64"
#elif defined(__x86_64__)
#define QUILLSTONE_FLAG_MACHINE "x86_64"
#else
#define QUILLSTONE_FLAG_MACHINE "other-machine"
#endif

#define QUILLSTONE_BUILD_FLAGS                                                                         \
    QUILLSTONE_FLAG_ASAN " " QUILLSTONE_FLAG_TSAN " " QUILLSTONE_FLAG_NDEBUG " " QUILLSTONE_FLAG_OPTIMIZE \
                         " " QUILLSTONE_FLAG_MACHINE

namespace quillstone
{
// QUILLSTONE_BUILD_FLAGS as the framework library was compiled.
const char* frameworkBuildFlags() noexcept;

// Whether the framework library was compiled with the framework's VST3 hosting.
bool frameworkHostsVst3() noexcept;
} // namespace quillstone
