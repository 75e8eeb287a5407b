#pragma once
// Everything on one CPU, the programs a benchmark starts too. With two or three cores, whether
// the scheduler puts a server on the benchmark's core (as it does for a forked echo) or on
// another (as for a started rq270-sim) changes a loopback round trip by half; on one CPU the
// ratios compare the work each exchange does.
#include <sched.h>

inline void StayOnOneCpu() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        return;
    }
}
