#pragma once

#include <sys/types.h>

namespace tobrel {

// Ties a child process to its parent, in the child between fork and exec:
// SIGTERM reaches it when the parent ends, and when the parent has already
// ended (between the fork and this call, so that no signal will come) it is
// sent SIGTERM at once. parent: the parent's pid, taken before the fork.
// Only async-signal-safe calls.
void EndWithParent(pid_t parent);

} // namespace tobrel
