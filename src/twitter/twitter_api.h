#pragma once

namespace tobrel {

// Which X API the posts go through.
enum class TTwitterApi { V11, V2 };

} // namespace tobrel
