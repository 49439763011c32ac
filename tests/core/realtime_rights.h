// Takes away the process's own right to real-time scheduling, for tests
// that run in a child process of their own.
#pragma once

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Drops CAP_SYS_NICE and the real-time priority limit, so that only
// RealtimeKit could grant.
inline void LoseTheRightToRealtime() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  syscall(SYS_capget, &header, data);
  data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
  data[CAP_SYS_NICE / 32].permitted &= ~(1u << (CAP_SYS_NICE % 32));
  syscall(SYS_capset, &header, data);
  rlimit none{0, 0};
  setrlimit(RLIMIT_RTPRIO, &none);
}
