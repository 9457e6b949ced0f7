// The X11 side of the desktop on an Xvfb of the test's own: real properties, real shapes.
#include "shell/x11/desktop.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// After GoogleTest, whose templates Xlib's macros (None, Bool, Status) would break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pelu {
namespace {

using shell::x11::Rect;
using shell::x11::WindowId;

// Started once for this file; a server that cannot start fails every test here, never skips them.
class XServer : public ::testing::Test {
 protected:
  // A failed assertion here only returns from this function and leaves `display_` null, which
  // SetUp then turns into a failure of the test about to run.
  static void SetUpTestSuite() {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      close(pipe_fds[0]);
      // Its search for a free display number is noisy and says nothing about the test.
      if (int quiet = open("/dev/null", O_WRONLY); quiet >= 0) dup2(quiet, STDERR_FILENO);
      // The pipe's write end stays open across exec, so the server can write the display number it
      // picked, ended by a newline, to this descriptor.
      const std::string fd = std::to_string(pipe_fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "3840x1080x24", "-nolisten", "tcp", nullptr);
      // Reached only when exec fails. `_exit` keeps the forked copy of the test program from
      // running its exit handlers, and the closing pipe tells the parent.
      _exit(127);
    }
    // The parent must drop its own write end: otherwise a server that dies without reporting would
    // leave the read below waiting forever instead of seeing end of file.
    close(pipe_fds[1]);
    std::string number;
    char c;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report a display";
    display_ = XOpenDisplay((":" + number).c_str());
    ASSERT_NE(display_, nullptr);
  }
  static void TearDownTestSuite() {
    // The connection closes while the server still runs, because Xlib ends the whole process when
    // it finds its server gone.
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    // The check matters for a failed fork: `server_` is then -1, and kill with -1 signals every
    // process the user may signal.
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }
  void SetUp() override { ASSERT_NE(display_, nullptr) << "no X server"; }
  // Leaves the shared server as a test expects to find it: none of this test's windows, and no
  // active window, which ActiveWindowNoneOrUnsetIsNoWindow needs for its first check.
  void TearDown() override {
    for (WindowId window : windows_) XDestroyWindow(display_, window);
    windows_.clear();
    XDeleteProperty(display_, root(), atom("_NET_ACTIVE_WINDOW"));
    XSync(display_, False);
  }

  static WindowId root() { return DefaultRootWindow(display_); }
  // False creates an atom that does not exist yet, so the names work on a bare server where no
  // window manager has interned them.
  static Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  // The window has no border, so its outer size is exactly `at`. It stays unmapped unless the test
  // maps it, and TearDown destroys it.
  WindowId window(const Rect& at) {
    const WindowId id = XCreateSimpleWindow(display_, root(), at.x, at.y, at.width, at.height, 0, 0, 0);
    windows_.push_back(id);
    return id;
  }
  void set_state(WindowId window, std::vector<const char*> names) {
    // Xlib takes properties of format 32 as an array of long, even where long has 64 bits; a
    // vector of 32-bit integers would be misread.
    std::vector<long> atoms;
    for (const char* name : names) atoms.push_back(static_cast<long>(atom(name)));
    XChangeProperty(display_, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
  }
  // Plays the window manager's part by writing the root window's property directly. Passing None
  // stores a zero id, which differs from having no property.
  void activate(WindowId window) {
    long id = static_cast<long>(window);
    XChangeProperty(display_, root(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&id), 1);
    XSync(display_, False);
  }

  static inline pid_t server_ = -1;
  static inline Display* display_ = nullptr;
  std::vector<WindowId> windows_;
};

const Rect LEFT{0, 0, 1920, 1080};
const Rect RIGHT{1920, 0, 1920, 1080};
const std::vector<Rect> TWO_MONITORS{LEFT, RIGHT};

TEST_F(XServer, ShapesAreSetEmptiedAndGivenBackOfEitherKind) {
  using shell::x11::Shape;
  const std::vector<Rect> character{{40, 30, 60, 10}, {40, 40, 80, 50}};
  for (Shape kind : {Shape::input, Shape::bounding}) {
    SCOPED_TRACE(kind == Shape::input ? "input" : "bounding");
    const WindowId pet = window({100, 100, 224, 224});
    XMapWindow(display_, pet);
    ASSERT_EQ(shell::x11::shape_rectangles(display_, pet, kind), 1) << "a new window's shape is all of it";
    shell::x11::set_shape(display_, pet, kind, std::span<const Rect>(character));
    EXPECT_EQ(shell::x11::shape_rectangles(display_, pet, kind), 2);
    // Click-through: an empty shape is a shape, not the default, and resizing keeps it empty.
    shell::x11::set_shape(display_, pet, kind, std::span<const Rect>());
    // Growing from 224 × 224 to 260 × 650 would uncover new area if the window had gone back to
    // its default shape; the count of 0 shows it has not.
    XResizeWindow(display_, pet, 260, 650);
    XSync(display_, False);
    EXPECT_EQ(shell::x11::shape_rectangles(display_, pet, kind), 0);
    // No value removes the shape, unlike the empty span above: the count returns to the 1
    // rectangle of an unshaped window.
    shell::x11::set_shape(display_, pet, kind, std::nullopt);
    EXPECT_EQ(shell::x11::shape_rectangles(display_, pet, kind), 1);
  }
}

TEST_F(XServer, FullScreenCountsOnlyWhenActiveAndOnThePetsMonitor) {
  const Rect pet_left{300, 300, 224, 224};
  const Rect pet_right{2200, 300, 224, 224};
  struct Case {
    const char* name;
    std::vector<const char*> state;
    Rect other;
    bool active;
    Rect pet;
    bool expected;
  };
  const Case cases[] = {
      {"full screen, active, same monitor", {"_NET_WM_STATE_FULLSCREEN"}, LEFT, true, pet_left, true},
      {"among other states", {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN"}, LEFT, true, pet_left, true},
      {"on the other monitor", {"_NET_WM_STATE_FULLSCREEN"}, RIGHT, true, pet_left, false},
      {"pet moved to it", {"_NET_WM_STATE_FULLSCREEN"}, RIGHT, true, pet_right, true},
      {"not active", {"_NET_WM_STATE_FULLSCREEN"}, LEFT, false, pet_left, false},
      {"maximised, not full screen",
       {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
       LEFT,
       true,
       pet_left,
       false},
      {"no state at all", {}, LEFT, true, pet_left, false},
  };
  const WindowId pet = window(pet_left);
  for (const auto& [name, state, other_rect, active, pet_rect, expected] : cases) {
    const WindowId other = window(other_rect);
    if (!state.empty()) set_state(other, state);
    if (active) activate(other);
    // The pet's place comes from `pet_rect`, not from its X window, which stays at `pet_left` even
    // in the case where the pet has moved to the right monitor.
    EXPECT_EQ(shell::x11::full_screen_beside(display_, pet, pet_rect, TWO_MONITORS), expected) << name;
    // Windows of earlier cases live on, with their full-screen state, until TearDown. Clearing the
    // property keeps the last one from still being active in the "not active" case.
    XDeleteProperty(display_, root(), atom("_NET_ACTIVE_WINDOW"));
  }
}

TEST_F(XServer, ThePetItselfFullScreenAndActiveIsNotAnotherWindow) {
  const WindowId pet = window(LEFT);
  set_state(pet, {"_NET_WM_STATE_FULLSCREEN"});
  activate(pet);
  EXPECT_FALSE(shell::x11::full_screen_beside(display_, pet, LEFT, TWO_MONITORS));
}

TEST_F(XServer, ActiveWindowNoneOrUnsetIsNoWindow) {
  EXPECT_EQ(shell::x11::active_window(display_), std::nullopt);
  // Here the property exists but holds 0, while in the check above it is absent; both must read as
  // no window.
  activate(None);
  EXPECT_EQ(shell::x11::active_window(display_), std::nullopt);
  const WindowId other = window(LEFT);
  activate(other);
  EXPECT_EQ(shell::x11::active_window(display_), other);
}

TEST(MonitorOf, TheCentresMonitorElseTheNearest) {
  struct Case {
    const char* name;
    Rect rect;
    int expected;
  };
  // A monitor's right edge is exclusive: x = 1920 - 112 with width 224 puts the centre at 1920,
  // the first column of the right monitor. At x = 1800 and width 400 the centre is 2000, so the
  // right monitor wins although the window starts on the left one.
  const Case cases[] = {
      {"inside the left", {100, 100, 224, 224}, 0},
      {"centre on the right", {1800, 100, 400, 224}, 1},
      {"right edge belongs to the next", {1920 - 112, 0, 224, 224}, 1},
      {"beyond the right", {5000, 100, 224, 224}, 1},
      {"above the left", {100, -900, 224, 224}, 0},
  };
  for (const auto& [name, rect, expected] : cases)
    EXPECT_EQ(shell::x11::monitor_of(TWO_MONITORS, rect), expected) << name;
  // With no monitors there is no nearest one either, so the index is -1 and must not be used to
  // look up a monitor.
  EXPECT_EQ(shell::x11::monitor_of({}, LEFT), -1);
}

}  // namespace
}  // namespace pelu
