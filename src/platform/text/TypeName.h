#pragma once

#include <string>
#include <typeinfo>

namespace platform {

// The name of a type as its source writes it ("platform::TcpReadTimeout"), as a user may report
// it; the compiler's own name when that cannot be read back.
std::string TypeName(const std::type_info& Type);

}  // namespace platform
