/*
 * Demangles a type's name with the C++ ABI call, frees its buffer, and falls back to the raw name.
 */
#include "TypeName.h"

#include <cxxabi.h>

#include <cstdlib>

namespace platform {

std::string TypeName(const std::type_info& Type) {
    int status = 0;
    char* plain = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && plain != nullptr ? plain : Type.name();
    std::free(plain);
    return name;
}

}  // namespace platform
