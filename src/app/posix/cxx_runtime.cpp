// The one piece of the C++ runtime library the module uses besides its own allocation operators: the tag
// object of `new (std::nothrow)`. The static module links no C++ runtime library (its headers serve the
// templates), so it defines the tag here; a module linked to the system's runtime takes the runtime's.
#include <new>

#if QUZ_OWN_CXX_RUNTIME
namespace std {
const nothrow_t nothrow{};
}  // namespace std
#endif
