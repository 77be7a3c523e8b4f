// Starts a command on the current X display and reports, as JSON, the milliseconds until the pixel
// at the centre of the screen shows the boot logo's blue, and the resident memory (kB) of the
// command's whole process tree two seconds after that.
//   paint_probe <timeout-ms> <command> [args...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

bool is_logo_blue(unsigned long pixel) {
  const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
  return b > 180 && r < 90 && g > 70 && g < 130;
}

// Sum of VmRSS over `root` and all its descendants.
long tree_rss_kb(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, long> rss;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    pid_t pid = std::stoi(name);
    while (std::getline(status, line)) {
      if (line.rfind("PPid:", 0) == 0) parent[pid] = std::stoi(line.substr(5));
      if (line.rfind("VmRSS:", 0) == 0) rss[pid] = std::stol(line.substr(6));
    }
  }
  long total = 0;
  for (const auto& [pid, kb] : rss) {
    for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (p == root) {
        total += kb;
        break;
      }
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: paint_probe <timeout-ms> <command> [args...]\n");
    return 2;
  }
  const long timeout_ms = std::atol(argv[1]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 3;
  const Window root = DefaultRootWindow(display);
  // The logo (60 px, centred 31 px above the middle): a point on its blue rim, left of the tooth.
  const int cx = DisplayWidth(display, 0) / 2 - 24, cy = DisplayHeight(display, 0) / 2 - 31;

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  long painted_ms = -1;
  while (true) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    if (elapsed > timeout_ms) break;
    XImage* image = XGetImage(display, root, cx, cy, 1, 1, AllPlanes, ZPixmap);
    if (image) {
      const bool blue = is_logo_blue(XGetPixel(image, 0, 0));
      XDestroyImage(image);
      if (blue) {
        painted_ms = elapsed;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  long rss = -1;
  if (painted_ms >= 0) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    rss = tree_rss_kb(child);
  }
  kill(-child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  std::printf("{\"firstPaintMs\": %ld, \"rssKb\": %ld}\n", painted_ms, rss);
  XCloseDisplay(display);
  return painted_ms >= 0 ? 0 : 1;
}
