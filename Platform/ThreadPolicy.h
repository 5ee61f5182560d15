// Thread policy: the kernel's fixed-priority, precedence and scheduling-info calls
// on POSIX scheduling, for the sound engine's worker thread.
//
// Priorities use the kernel's scale, where an ordinary time-shared thread sits at
// kThreadDefaultPriority; on Linux a time-shared thread's priority is that default
// minus its nice value. Precedence ("importance") is relative to that default, so
// a thread asking for importance i asks for nice −i. The nice value can be read and
// changed only on the calling thread; for any other thread the calls refuse with
// ENOTSUP. A refused call returns its errno (EPERM when the user may not raise the
// priority) and changes nothing; 0 is success.
#pragma once

#include <pthread.h>

namespace Platform {

constexpr int kThreadDefaultPriority = 31;

// Scheduling policies as the kernel reports them.
enum ThreadSchedulingPolicy { kPolicyTimeshare = 1, kPolicyRoundRobin = 2, kPolicyFifo = 4, kPolicyOther = 0 };

struct ThreadSchedulingInfo {
  ThreadSchedulingPolicy policy;
  int basePriority;
  int currentPriority;  // the priority the thread runs at now
  bool depressed;       // never on this platform
};

// Reads the thread's policy and priorities; a refused read returns its errno.
int ThreadGetSchedulingInfo(pthread_t thread, ThreadSchedulingInfo* info);

// Time-sharing on keeps the ordinary policy; off asks for round-robin real-time
// scheduling at the thread's current priority, which needs the privilege to do so.
int ThreadSetTimeshare(pthread_t thread, bool timeshare);

// Sets the thread's importance relative to the default priority.
int ThreadSetPrecedence(pthread_t thread, int importance);

}  // namespace Platform
