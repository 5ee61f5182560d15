// Thread policy over POSIX scheduling and the Linux per-thread nice value.
#include "Platform/ThreadPolicy.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {
namespace {

constexpr int kNiceMin = -20;
constexpr int kNiceMax = 19;

// The kernel's id of the thread, which the priority calls need; a pthread_t is not one.
int CurrentThreadId() {
  return int(syscall(SYS_gettid));
}

// The calling thread's nice value, or an errno.
int ReadOwnNice(int* nice) {
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from a failure.
  errno = 0;
  int value = getpriority(PRIO_PROCESS, id_t(CurrentThreadId()));
  if (value == -1 && errno != 0) return errno;
  *nice = value;
  return 0;
}

}  // namespace

// Realtime threads can be queried from any thread, timeshare ones only by themselves: for another
// thread the result is ENOTSUP, with depressed and policy already filled in.
int ThreadGetSchedulingInfo(pthread_t thread, ThreadSchedulingInfo* info) {
  if (!info) return EINVAL;
  int policy;
  sched_param param;
  if (int status = pthread_getschedparam(thread, &policy, &param)) return status;
  info->depressed = false;
  if (policy == SCHED_RR || policy == SCHED_FIFO) {
    info->policy = policy == SCHED_RR ? kPolicyRoundRobin : kPolicyFifo;
    info->basePriority = info->currentPriority = param.sched_priority;
    return 0;
  }
  info->policy = kPolicyTimeshare;
  int nice = 0;
  if (!pthread_equal(thread, pthread_self())) return ENOTSUP;
  if (int status = ReadOwnNice(&nice)) return status;
  // A higher nice means a lower priority: nice 5 gives kThreadDefaultPriority - 5.
  info->basePriority = info->currentPriority = kThreadDefaultPriority - nice;
  return 0;
}

int ThreadSetTimeshare(pthread_t thread, bool timeshare) {
  int policy;
  sched_param param;
  if (int status = pthread_getschedparam(thread, &policy, &param)) return status;
  bool realtime = policy == SCHED_RR || policy == SCHED_FIFO;
  // Already in the wanted class: a FIFO thread asked for realtime stays FIFO and keeps its
  // priority.
  if (timeshare == !realtime) return 0;
  if (timeshare) {
    // SCHED_OTHER accepts no other static priority.
    param.sched_priority = 0;
    return pthread_setschedparam(thread, SCHED_OTHER, &param);
  }
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  return pthread_setschedparam(thread, SCHED_RR, &param);
}

// Importance is nice with its sign turned: 5 becomes nice -5, and 30 is clamped to -20. Raising
// importance can fail for lack of privilege, which comes back as errno.
int ThreadSetPrecedence(pthread_t thread, int importance) {
  if (!pthread_equal(thread, pthread_self())) return ENOTSUP;
  int nice = std::clamp(-importance, kNiceMin, kNiceMax);
  if (setpriority(PRIO_PROCESS, id_t(CurrentThreadId()), nice) != 0) return errno;
  return 0;
}

}  // namespace Platform
