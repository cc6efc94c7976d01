// Reads the parallel port's data register behind korvan's back, for the tests in the virtual
// machine: by inb on QEMU's ISA port at 0x378 (root only), so that it never claims the port
// and never disturbs a sender.
//
//   regsample read             prints the register's value
//   regsample trace FILE MS    samples the register for MS milliseconds, or until SIGTERM or
//                              SIGINT, and writes every change to FILE as a korvan port trace
//                              whose times are wall-clock microseconds (time 0 is the epoch),
//                              so that it lines up with korvan's own traces; and to
//                              FILE.before the time of the sample before each change, so
//                              that a change is known to lie between the two times
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/io.h>
#include <ctime>
#include <string>

#define DATA_REGISTER 0x378
#define MAX_CHANGES 1000000

static volatile sig_atomic_t stop;

static void onSignal(int) { stop = 1; }

static int64_t wallUs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int main(int argc, char** argv)
{
    if (argc < 2 || (strcmp(argv[1], "read") != 0 && (strcmp(argv[1], "trace") != 0 || argc != 4))) {
        fprintf(stderr, "usage: regsample read | regsample trace FILE MS\n");
        return 2;
    }
    if (ioperm(DATA_REGISTER, 1, 1) != 0) {
        perror("regsample: ioperm");
        return 1;
    }
    if (strcmp(argv[1], "read") == 0) {
        printf("%d\n", inb(DATA_REGISTER));
        return 0;
    }
    static int64_t times[MAX_CHANGES];
    static int64_t before[MAX_CHANGES];
    static uint8_t values[MAX_CHANGES];
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    const int64_t end = wallUs() + atoll(argv[3]) * 1000;
    int n = 0;
    int last = -1;
    int64_t previous = 0;
    for (int64_t now = wallUs(); !stop && now < end && n < MAX_CHANGES; now = wallUs()) {
        const int value = inb(DATA_REGISTER);
        if (value != last) {
            times[n] = now;
            before[n] = previous;
            values[n++] = static_cast<uint8_t>(value);
            last = value;
        }
        previous = now;
    }
    const std::string beforeName = std::string(argv[2]) + ".before";
    FILE* out = fopen(argv[2], "w");
    FILE* beforeOut = fopen(beforeName.c_str(), "w");
    if (!out || !beforeOut) {
        perror(argv[2]);
        return 1;
    }
    fprintf(out, "# korvan port trace 1\n# wall clock at time 0: 1970-01-01T00:00:00.000000Z\n");
    for (int i = 0; i < n; ++i) {
        fprintf(out, "%lld %d\n", static_cast<long long>(times[i]), values[i]);
        fprintf(beforeOut, "%lld %d\n", static_cast<long long>(before[i]), values[i]);
    }
    return fclose(out) == 0 && fclose(beforeOut) == 0 && n < MAX_CHANGES ? 0 : 1;
}
