// The version of the program that the update end-to-end run installs: linked
// in place of src/context/version.cpp.
#include "context/context.hpp"

namespace corvane::shell {

std::string_view package_version() { return "0.29.0"; }

}  // namespace corvane::shell
