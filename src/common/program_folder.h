#pragma once

#include <string>

namespace tobrel {

// Folder of the running executable (links resolved), without a trailing "/".
// Every file of the program lies in it.
std::string ReadExeDirFromProc();

// The process-wide program folder used by the log writers. It starts as
// ReadExeDirFromProc(); the program and the tests may place it elsewhere.
const std::string& ExeDir();
void SetExeDir(const std::string& dir);

// Joins the program folder and a file name with "/".
std::string InExeDir(const std::string& fileName);

} // namespace tobrel
