#pragma once

namespace tobrel::test {

// A port of 127.0.0.1 that nothing listened on a moment ago (0 when none
// could be had): where a test starts a server, or finds a closed port.
int FreePort();

} // namespace tobrel::test
