#include "archive/timer_slack.h"

#include <sys/prctl.h>

namespace Compress {

void tightenTimerSlack()
{
    // Only how late this process's timed waits may be woken changes; nothing
    // else depends on it. A failure leaves the default, which is still correct.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

} // namespace Compress
