#include "posting/current_failure.h"

#include <exception>

namespace tobrel {

std::string CurrentFailure() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

} // namespace tobrel
