#pragma once

#include <string>

namespace tobrel {

// The message of the exception being handled; call it only inside a catch.
std::string CurrentFailure();

} // namespace tobrel
