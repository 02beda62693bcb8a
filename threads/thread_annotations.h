// Clang's thread-safety attributes, so that the compiler checks which lock guards what: with
// -Wthread-safety, reading or writing a GUARDED_BY member, or calling a REQUIRES function, without
// its lock held is a warning (an error in the clang build), and so is calling an EXCLUDES function
// with it held; with -Wthread-safety-beta, so is taking two locks against their declared order.
// Other compilers see nothing. Each name is defined only when no header included before this one
// (another library's annotations of the same names) defined it: either may then come first.
#pragma once

#if defined(__clang__)
#define QIRAOID_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define QIRAOID_THREAD_ATTRIBUTE(x)
#endif

// A type whose objects are locks.
#ifndef CAPABILITY
#define CAPABILITY(name) QIRAOID_THREAD_ATTRIBUTE(capability(name))
#endif
// A type whose objects hold a lock for their scope.
#ifndef SCOPED_CAPABILITY
#define SCOPED_CAPABILITY QIRAOID_THREAD_ATTRIBUTE(scoped_lockable)
#endif
// A member read or written only with the lock held.
#ifndef GUARDED_BY
#define GUARDED_BY(lock) QIRAOID_THREAD_ATTRIBUTE(guarded_by(lock))
#endif
// A function called only with the locks held.
#ifndef REQUIRES
#define REQUIRES(...) QIRAOID_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#endif
// A function called only without the locks held (it takes them itself).
#ifndef EXCLUDES
#define EXCLUDES(...) QIRAOID_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#endif
// A function that takes the locks and returns holding them.
#ifndef ACQUIRE
#define ACQUIRE(...) QIRAOID_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#endif
// A function that lets the locks go.
#ifndef RELEASE
#define RELEASE(...) QIRAOID_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#endif
// A lock that, held together with these, is taken after them (or before them): one order for every
// thread, so that no two wait on each other for good. Clang checks it with -Wthread-safety-beta.
#ifndef ACQUIRED_AFTER
#define ACQUIRED_AFTER(...) QIRAOID_THREAD_ATTRIBUTE(acquired_after(__VA_ARGS__))
#endif
#ifndef ACQUIRED_BEFORE
#define ACQUIRED_BEFORE(...) QIRAOID_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))
#endif
