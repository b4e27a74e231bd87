// Our stand-in for the system's global dispatch queue: work items run one after another on one
// worker thread of the process, at once or after a delay.
#pragma once
#include <cstdint>

typedef struct DispatchQueue* dispatch_queue_t;
typedef uint64_t dispatch_time_t;  // monotonic nanoseconds
typedef void (*dispatch_function_t)(void* context);

constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
constexpr int64_t NSEC_PER_SEC = 1000000000;
constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;

dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t deltaNs);
void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work);
void dispatch_after_f(dispatch_time_t when, dispatch_queue_t queue, void* context, dispatch_function_t work);
