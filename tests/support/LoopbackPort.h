#pragma once

namespace mv::test {

// A TCP port on 127.0.0.1 nobody listens on right now; a server that then finds it taken tries another.
int freeLoopbackPort();

} // namespace mv::test
