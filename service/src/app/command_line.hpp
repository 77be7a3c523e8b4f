// The service's command line.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/service_context.hpp"
#include "demo/seed.hpp"
#include "server/server.hpp"

namespace n6::service {

struct CommandLine {
  ServiceOptions service;
  ServerOptions server;
  std::string seed;  // "" or "demo"
  DemoOptions demo;  // with --seed demo
  bool help = false;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name; throws UsageError with a message for bad ones.
CommandLine parse_command_line(const std::vector<std::string>& args);
void print_usage(std::ostream& out);

}  // namespace n6::service
