// pelu-bench-frames WINDOW SECONDS: how many times the window's contents changed on screen.
//
// Each X Damage notification, with the damage taken away at once, is one update the program put
// into its window; the compositor shows each such update. Prints one JSON line.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int window_gone = 0;
static int on_error(Display *display, XErrorEvent *error) {
  (void)display;
  if (error->error_code == BadWindow || error->error_code == BadDrawable) window_gone = 1;
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s WINDOW SECONDS\n", argv[0]);
    return 2;
  }
  const Window window = (Window)strtoul(argv[1], NULL, 0);
  const double seconds = strtod(argv[2], NULL);
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  int event_base, error_base;
  if (!XDamageQueryExtension(display, &event_base, &error_base)) {
    fprintf(stderr, "the X server has no Damage extension\n");
    return 1;
  }
  XSetErrorHandler(on_error);
  const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  XSync(display, False);
  long updates = 0;
  const double start = now_ms();
  const double end = start + seconds * 1e3;
  struct pollfd fd = {.fd = ConnectionNumber(display), .events = POLLIN};
  while (!window_gone) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == event_base + XDamageNotify) {
        ++updates;
        XDamageSubtract(display, damage, None, None);
      }
    }
    XFlush(display);
    const double left = end - now_ms();
    if (left <= 0) break;
    poll(&fd, 1, (int)(left + 1));
  }
  const double elapsed = (now_ms() - start) / 1e3;
  if (!window_gone) XDamageDestroy(display, damage);
  XCloseDisplay(display);
  printf("{\"updates\":%ld,\"seconds\":%.3f,\"window_gone\":%s}\n", updates, elapsed, window_gone ? "true" : "false");
  return 0;
}
