// The application's version. Alone in its file: the end-to-end tests link a
// program of the next version by giving their own definition of it, which
// keeps this object out of the link.
#include "context/context.hpp"

namespace corvane::shell {

std::string_view package_version() { return "0.28.1"; }

}  // namespace corvane::shell
