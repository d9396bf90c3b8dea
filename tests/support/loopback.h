#pragma once
// A listening TCP socket on the loopback interface, for tests that talk to a server of their own.

namespace testsupport {

// Listens on 127.0.0.1 at a port the system picks; the socket (or -1) and, through port, its port.
// Connections wait in the backlog until accepted.
int ListenOnLoopback(int* port);

}  // namespace testsupport
