/* Preloaded into the program (LD_PRELOAD), it makes every poll that does not wait slow, as on
 * a loaded machine: the poll first sleeps TVX_SLOW_POLL_US microseconds (500 when unset), so a
 * key that comes meanwhile is found by that poll rather than by the program's next wait.
 * Polls that wait are left as they are. The probe uses it to widen the moments at which a
 * press is read while the program polls between two waits.
 *
 *   cc -shared -fPIC -O2 -o build/slow_poll.so bench/slow_poll.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>

typedef int (*poll_fn)(struct pollfd*, nfds_t, int);

static poll_fn real_poll;
static long delay_us = -1;

int poll(struct pollfd* fds, nfds_t count, int timeout) {
    if (!real_poll) real_poll = (poll_fn)dlsym(RTLD_NEXT, "poll");
    if (delay_us < 0) {
        const char* text = getenv("TVX_SLOW_POLL_US");
        delay_us = text ? atol(text) : 500;
        if (delay_us < 0) delay_us = 0;
    }
    if (timeout == 0 && delay_us > 0) {
        struct timespec pause = {delay_us / 1000000, (delay_us % 1000000) * 1000};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    return real_poll(fds, count, timeout);
}
