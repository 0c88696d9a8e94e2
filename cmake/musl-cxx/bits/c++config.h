// The compiler's C++ headers were configured for glibc. Compiling against musl, this file comes first: it
// answers glibc's version test, gives musl's locale handle glibc's name, and turns off the waits and locks
// that only glibc has (the module starts no thread). Nothing here reaches the module's code: the templates it
// uses need none of these.
#ifndef QUZ_MUSL_CXX_CONFIG_H
#define QUZ_MUSL_CXX_CONFIG_H
#define __GLIBC_PREREQ(major, minor) 0
#define __locale_t locale_t
#include_next <bits/c++config.h>
#undef _GLIBCXX_USE_PTHREAD_COND_CLOCKWAIT
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK
#endif
