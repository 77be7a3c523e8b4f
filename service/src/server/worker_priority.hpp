// The workers' scheduling priority: below the network threads', so that accepting connections,
// reading requests, answering liveness probes and writing answers do not wait for a processor
// behind the requests' own work when the machine is busy.
#pragma once

#include <boost/asio/thread_pool.hpp>

#include <cstddef>

namespace n6::service::server {

// How much lower (in nice steps) the workers run than the process's other threads.
inline constexpr int kWorkerNiceSteps = 5;

// Lowers the priority of each of the pool's `threads` threads by `steps` (Linux keeps a nice
// value per thread). Each thread takes one of the posted tasks, as none returns before all have
// started. Nothing changes where the system does not allow it.
void lower_worker_priority(boost::asio::thread_pool& pool, std::size_t threads, int steps);

}  // namespace n6::service::server
