// Thread policy in a browser build: there are no threads to schedule (threads would
// need cross-origin isolation from the server), so every call refuses with ENOTSUP
// and changes nothing, as a refused call does on the desktop.
#include "Platform/ThreadPolicy.h"

#include <cerrno>

namespace Platform {

int ThreadGetSchedulingInfo(pthread_t, ThreadSchedulingInfo*) { return ENOTSUP; }

int ThreadSetTimeshare(pthread_t, bool) { return ENOTSUP; }

int ThreadSetPrecedence(pthread_t, int) { return ENOTSUP; }

}  // namespace Platform
