#pragma once

namespace Compress {

// Unpacking waits a millisecond on a timer before every entry; the kernel's
// default timer slack (50 µs) lets each of those waits run late by up to that
// much. Call first thing in main: threads started afterwards inherit it.
void tightenTimerSlack();

} // namespace Compress
