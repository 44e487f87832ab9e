#pragma once

namespace mv::StandardDescriptors {

// Opens /dev/null as standard input, output or error wherever one of them is closed, as the program starts
// (a launcher or a service manager may start it with them closed). Otherwise the next file or folder the
// program opens takes that number, and a child, which gets its own standard input, output and error under
// those numbers, would find /dev/null or a pipe where it was handed that folder. Call it first thing in
// main(), before any other thread or file exists. One that cannot be opened stays closed: Subprocess then
// refuses to hand on a descriptor of that number, with words.
void openWhereClosed();

} // namespace mv::StandardDescriptors
