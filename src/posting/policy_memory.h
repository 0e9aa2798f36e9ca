#pragma once

#include <string>

#include "posting/posting_policy.h"

namespace tobrel {

// The posting policy's memory of its quakes (MemoryText) in a file of its
// own, so that a program started again goes on with the quakes it was
// posting: their reports taken and their reply chains.

// The file's name, in the folder of the log files (ProgramFolders).
inline constexpr char QuakeMemoryName[] = "TobrelQuakes.json";

// Takes back the memory the file holds; a missing file is no memory, and a
// file that cannot be read or understood is one error-log line.
void RestorePolicyMemory(TPostingPolicy& policy);
// Replaces the file with the policy's memory (mode 0600; the folder is made
// when missing); a failure is one error-log line.
void SavePolicyMemory(const TPostingPolicy& policy);

} // namespace tobrel
