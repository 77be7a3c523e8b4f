// n6-clinic-service: the reference clinic service.
#include <iostream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/command_line.hpp"
#include "demo/seed.hpp"
#include "server/connection_limits.hpp"
#include "server/server.hpp"

// Parses the command line, optionally seeds the demo clinic, then builds the app and its server
// and serves until the server's run loop returns. The exit status is 2 for a usage error, 0 after
// help or a normal stop, and 1 when building, seeding or serving throws any std::exception.
int main(int argc, char** argv) {
  using namespace n6::service;
  CommandLine command;
  try {
    // argv[0] is skipped, so the parser sees only the arguments after the program name; an empty
    // command line gives an empty vector.
    command = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::cerr << "n6-clinic-service: " << error.what() << "\n";
    print_usage(std::cerr);
    return 2;
  }
  if (command.help) {
    print_usage(std::cout);
    return 0;
  }
  try {
    App app(command.service);
    if (command.seed == "demo") {
      auto demo = seed_demo(app, command.demo);
      if (demo.existed) std::cout << "demo clinic exists; its credentials were reset\n";
      // The demo credentials are printed in plain text on every seeded start, including when the
      // clinic already existed and its credentials were just reset.
      std::cout << "demo owner: " << demo.owner_email << " " << demo.owner_password << "\n"
                << "demo employee code: " << demo.employee_code << "\n"
                << "demo manager code: " << demo.manager_code << "\n"
                << "demo viewer code: " << demo.viewer_code << "\n"
                << "demo invitation token: " << demo.invitation_token << "\n"
                << std::flush;
    }
    server::raise_descriptor_limit();  // before the server sizes its connection cap from it
    Server server(app, command.server);
    server.listen();
    server.handle_signals();
    std::cout << "listening on " << server.url() << std::endl;
    // run() returns only once the server stops; then the stopped line goes to stderr and main
    // falls through to return 0.
    server.run();
    std::cerr << "n6-clinic-service: stopped\n";
  } catch (const std::exception& error) {
    std::cerr << "n6-clinic-service: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
