// The few pieces of the C++ runtime library the module's templates call besides its own allocation operators:
// the tag object of `new (std::nothrow)` and the out-of-line reports of a container that cannot grow. The
// static module links no C++ runtime library (its headers serve the templates), so it defines them here; a
// module linked to the system's runtime takes the runtime's.
#include <stdio.h>
#include <stdlib.h>

#include <new>

#include "platform/error_reporter.h"

#if QUZ_OWN_CXX_RUNTIME
namespace {

// A container asked for more than memory can hold: the run ends as when memory runs out.
[[noreturn]] void NoMemory() {
  errorReporter.ReportNoMemory();
  abort();
}

// A bounds check failed: a fault in this program, which ends at once.
[[noreturn]] void Fault(const char* what) {
  fprintf(stderr, "Internal error: %s\n", what != nullptr ? what : "");
  abort();
}

}  // namespace

namespace std {
const nothrow_t nothrow{};
void __throw_bad_alloc() { NoMemory(); }
void __throw_bad_array_new_length() { NoMemory(); }
void __throw_length_error(const char*) { NoMemory(); }
void __throw_logic_error(const char* what) { Fault(what); }
void __throw_invalid_argument(const char* what) { Fault(what); }
void __throw_out_of_range(const char* what) { Fault(what); }
void __throw_out_of_range_fmt(const char* what, ...) { Fault(what); }
void __throw_bad_function_call() { Fault("empty function called"); }
}  // namespace std
#endif
