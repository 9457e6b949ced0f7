// pelu-bench-watch: times how long the screen takes to show something after an input.
//
// The tool sends the input itself (a key, a click, the start or end of a drag, or the start of a
// program), so the clock starts at the moment the X server gets it, and then reads the screen
// every few milliseconds until enough pixels of the given colours show (or, with --absent, until
// they are gone). Meanwhile it can ping a window the way window managers check that a program
// still answers (_NET_WM_PING), and report the longest wait for an answer, and when another
// window (a dialog) went away. With several regions the pixels have to show in each of them (every
// pet's window its own first frame). Prints one JSON line; exit status 0 when the pixels showed, 1
// when the time ran out, 2 on a usage error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#define MAX_COLOURS 16
#define MAX_REGIONS 16

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void pause_ms(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

static int bad_window = 0;
static int on_error(Display *display, XErrorEvent *error) {
  (void)display;
  if (error->error_code == BadWindow) bad_window = 1;
  return 0;
}

static void usage(const char *name) {
  fprintf(
      stderr,
      "usage: %s [--colour RRGGBB]... [--tolerance N] [--min-pixels N] [--absent] [--timeout MS]\n"
      "          [--region X,Y,W,H]... [--ping WINDOW] [--vanish WINDOW] [--linger MS]\n"
      "          [--key KEYSYM | --click X,Y,BUTTON | --press-drag X,Y,DX,DY | --release | --exec PROGRAM ARGS...]\n"
      "  a click starts the clock at the release for button 1 and at the press for other buttons;\n"
      "  --press-drag moves by DX,DY in 8 steps over 320 ms and leaves the button down, --release\n"
      "  lets it up; --exec must come last\n",
      name);
  exit(2);
}

struct Options {
  unsigned colours[MAX_COLOURS];
  int colour_count;
  int tolerance;
  long min_pixels;
  int absent;
  double timeout_ms;
  double linger_ms;
  int regions[MAX_REGIONS][4];
  int region_count;
  Window ping;
  Window vanish;
  enum { NONE, KEY, CLICK, PRESS_DRAG, RELEASE, EXEC } trigger;
  const char *key;
  int point[4];
  char **exec_argv;
};

static struct Options parse(int argc, char **argv) {
  struct Options o = {.tolerance = 8, .min_pixels = 200, .timeout_ms = 30000};
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : NULL;
    if (!strcmp(arg, "--exec")) {
      if (!value) usage(argv[0]);
      o.trigger = EXEC;
      o.exec_argv = argv + i + 1;
      break;
    }
    if (!strcmp(arg, "--absent")) {
      o.absent = 1;
      continue;
    }
    if (!strcmp(arg, "--release")) {
      o.trigger = RELEASE;
      continue;
    }
    if (!value) usage(argv[0]);
    ++i;
    if (!strcmp(arg, "--colour") && o.colour_count < MAX_COLOURS) {
      o.colours[o.colour_count++] = (unsigned)strtoul(value, NULL, 16);
    } else if (!strcmp(arg, "--tolerance")) {
      o.tolerance = atoi(value);
    } else if (!strcmp(arg, "--min-pixels")) {
      o.min_pixels = atol(value);
    } else if (!strcmp(arg, "--timeout")) {
      o.timeout_ms = strtod(value, NULL);
    } else if (!strcmp(arg, "--linger")) {
      o.linger_ms = strtod(value, NULL);
    } else if (!strcmp(arg, "--region")) {
      int *r = o.regions[o.region_count];
      if (o.region_count == MAX_REGIONS || sscanf(value, "%d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3]) != 4)
        usage(argv[0]);
      ++o.region_count;
    } else if (!strcmp(arg, "--ping")) {
      o.ping = (Window)strtoul(value, NULL, 0);
    } else if (!strcmp(arg, "--vanish")) {
      o.vanish = (Window)strtoul(value, NULL, 0);
    } else if (!strcmp(arg, "--key")) {
      o.trigger = KEY;
      o.key = value;
    } else if (!strcmp(arg, "--click")) {
      o.trigger = CLICK;
      o.point[2] = 1;
      if (sscanf(value, "%d,%d,%d", &o.point[0], &o.point[1], &o.point[2]) < 2) usage(argv[0]);
    } else if (!strcmp(arg, "--press-drag")) {
      o.trigger = PRESS_DRAG;
      if (sscanf(value, "%d,%d,%d,%d", &o.point[0], &o.point[1], &o.point[2], &o.point[3]) != 4) usage(argv[0]);
    } else {
      usage(argv[0]);
    }
  }
  if (o.colour_count == 0) usage(argv[0]);
  return o;
}

// The screen area read on every look, through shared memory so that a look costs a copy only.
struct Grabber {
  XImage *image;
  XShmSegmentInfo shm;
  int x, y;
};

static int grabber_open(Display *display, struct Grabber *g, int x, int y, int width, int height) {
  const int screen = DefaultScreen(display);
  if (!XShmQueryExtension(display)) return 0;
  g->image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, NULL,
                             &g->shm, width, height);
  if (!g->image || g->image->bits_per_pixel != 32) return 0;
  g->shm.shmid = shmget(IPC_PRIVATE, (size_t)g->image->bytes_per_line * height, IPC_CREAT | 0600);
  if (g->shm.shmid < 0) return 0;
  g->shm.shmaddr = g->image->data = shmat(g->shm.shmid, NULL, 0);
  g->shm.readOnly = False;
  XShmAttach(display, &g->shm);
  XSync(display, False);
  shmctl(g->shm.shmid, IPC_RMID, NULL);
  g->x = x;
  g->y = y;
  return 1;
}

static long matching_pixels(Display *display, struct Grabber *g, const struct Options *o) {
  XShmGetImage(display, DefaultRootWindow(display), g->image, g->x, g->y, AllPlanes);
  long count = 0;
  for (int row = 0; row < g->image->height; ++row) {
    const unsigned *pixel = (const unsigned *)(g->image->data + (size_t)row * g->image->bytes_per_line);
    for (int col = 0; col < g->image->width; ++col) {
      const unsigned p = pixel[col];
      for (int c = 0; c < o->colour_count; ++c) {
        const unsigned q = o->colours[c];
        if (abs((int)((p >> 16) & 255) - (int)((q >> 16) & 255)) <= o->tolerance &&
            abs((int)((p >> 8) & 255) - (int)((q >> 8) & 255)) <= o->tolerance &&
            abs((int)(p & 255) - (int)(q & 255)) <= o->tolerance) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

// _NET_WM_PING: the program answers on its main loop by sending the message back to the root.
struct Pinger {
  Window window;
  Atom protocols, ping;
  long serial;
  double sent_at;  // 0 while no ping is outstanding
  double answered_at;
  double longest;
  long answered;
};

static void pinger_send(Display *display, struct Pinger *p) {
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = p->window;
  event.xclient.message_type = p->protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)p->ping;
  event.xclient.data.l[1] = ++p->serial;
  event.xclient.data.l[2] = (long)p->window;
  XSendEvent(display, p->window, False, NoEventMask, &event);
  XFlush(display);
  p->sent_at = now_ms();
}

static void pinger_handle(struct Pinger *p, const XEvent *event) {
  if (event->type != ClientMessage || event->xclient.message_type != p->protocols) return;
  if ((Atom)event->xclient.data.l[0] != p->ping || event->xclient.data.l[1] != p->serial || p->sent_at == 0) return;
  p->answered_at = now_ms();
  const double waited = p->answered_at - p->sent_at;
  if (waited > p->longest) p->longest = waited;
  p->sent_at = 0;
  ++p->answered;
}

static void pinger_tick(Display *display, struct Pinger *p) {
  if (!p->window || p->sent_at != 0 || now_ms() - p->answered_at < 5) return;
  pinger_send(display, p);
}

static double pinger_longest(const struct Pinger *p) {
  const double outstanding = p->sent_at != 0 ? now_ms() - p->sent_at : 0;
  return outstanding > p->longest ? outstanding : p->longest;
}

static int viewable(Display *display, Window window) {
  XWindowAttributes attributes;
  bad_window = 0;
  const Status got = XGetWindowAttributes(display, window, &attributes);
  XSync(display, False);
  return got && !bad_window && attributes.map_state == IsViewable;
}

static void move_pointer(Display *display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, 0);
  XSync(display, False);
}

static void button(Display *display, unsigned number, Bool down) {
  XTestFakeButtonEvent(display, number, down, 0);
  XSync(display, False);
}

// A drag goes on moving while the screen is watched, since the window manager only takes the
// window once the program has asked it to, after the first move.
#define DRAG_STEPS 8
#define DRAG_STEP_MS 40
static int drag_steps_done;

static void drag_step(Display *display, const struct Options *o, double t0) {
  if (o->trigger != PRESS_DRAG || drag_steps_done == DRAG_STEPS || now_ms() < t0 + drag_steps_done * DRAG_STEP_MS)
    return;
  ++drag_steps_done;
  move_pointer(display, o->point[0] + o->point[2] * drag_steps_done / DRAG_STEPS,
               o->point[1] + o->point[3] * drag_steps_done / DRAG_STEPS);
}

// Sends the input and gives the moment that starts the clock.
static double send_trigger(Display *display, const struct Options *o, pid_t *child) {
  double t0 = now_ms();
  switch (o->trigger) {
    case NONE: break;
    case KEY: {
      const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(o->key));
      t0 = now_ms();
      XTestFakeKeyEvent(display, code, True, 0);
      XSync(display, False);
      XTestFakeKeyEvent(display, code, False, 0);
      XSync(display, False);
      break;
    }
    case CLICK:
      move_pointer(display, o->point[0], o->point[1]);
      pause_ms(60);
      t0 = now_ms();
      button(display, (unsigned)o->point[2], True);
      pause_ms(30);
      if (o->point[2] == 1) t0 = now_ms();
      button(display, (unsigned)o->point[2], False);
      break;
    case PRESS_DRAG:
      move_pointer(display, o->point[0], o->point[1]);
      pause_ms(60);
      button(display, 1, True);
      pause_ms(150);
      t0 = now_ms();
      drag_step(display, o, t0);
      break;
    case RELEASE:
      t0 = now_ms();
      button(display, 1, False);
      break;
    case EXEC:
      t0 = now_ms();
      *child = fork();
      if (*child == 0) {
        // Not this tool's output: whoever reads that would otherwise wait for the program to end.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(o->exec_argv[0], o->exec_argv);
        _exit(127);
      }
      break;
  }
  return t0;
}

int main(int argc, char **argv) {
  struct Options o = parse(argc, argv);
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(on_error);
  int ignored;
  if (o.trigger != NONE && o.trigger != EXEC && !XTestQueryExtension(display, &ignored, &ignored, &ignored, &ignored)) {
    fprintf(stderr, "the X server has no XTEST extension\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  if (o.region_count == 0) {
    const int full[4] = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    memcpy(o.regions[0], full, sizeof full);
    o.region_count = 1;
  }
  struct Grabber grabbers[MAX_REGIONS];
  for (int i = 0; i < o.region_count; ++i) {
    const int *r = o.regions[i];
    if (!grabber_open(display, &grabbers[i], r[0], r[1], r[2], r[3])) {
      fprintf(stderr, "cannot read the screen through MIT-SHM\n");
      return 2;
    }
  }
  struct Pinger pinger = {.window = o.ping};
  pinger.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  pinger.ping = XInternAtom(display, "_NET_WM_PING", False);
  if (o.ping) XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  pid_t child = 0;
  const double t0 = send_trigger(display, &o, &child);
  double shown_ms = -1;
  double vanish_ms = -1;
  double linger_until = 0;
  long last_count = 0;
  struct pollfd fd = {.fd = ConnectionNumber(display), .events = POLLIN};
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      pinger_handle(&pinger, &event);
    }
    pinger_tick(display, &pinger);
    drag_step(display, &o, t0);
    const double now = now_ms();
    if (o.vanish && vanish_ms < 0 && !viewable(display, o.vanish)) vanish_ms = now - t0;
    if (shown_ms < 0) {
      // The count of the region that shows the least: every region has to show the look (or lack it).
      int all = 1;
      last_count = -1;
      for (int i = 0; i < o.region_count; ++i) {
        const long count = matching_pixels(display, &grabbers[i], &o);
        if (o.absent ? count >= o.min_pixels : count < o.min_pixels) all = 0;
        if (last_count < 0 || (o.absent ? count > last_count : count < last_count)) last_count = count;
      }
      if (all) {
        shown_ms = now_ms() - t0;
        linger_until = now_ms() + o.linger_ms;
      }
    }
    if (shown_ms >= 0 && now_ms() >= linger_until && (o.trigger != PRESS_DRAG || drag_steps_done == DRAG_STEPS)) break;
    if (now - t0 > o.timeout_ms) break;
    poll(&fd, 1, 2);
  }

  printf("{\"ms\":");
  if (shown_ms >= 0)
    printf("%.1f", shown_ms);
  else
    printf("null");
  printf(",\"pixels\":%ld", last_count);
  if (o.vanish) {
    printf(",\"vanish_ms\":");
    if (vanish_ms >= 0)
      printf("%.1f", vanish_ms);
    else
      printf("null");
  }
  if (o.ping) printf(",\"longest_unanswered_ms\":%.1f,\"pings\":%ld", pinger_longest(&pinger), pinger.answered);
  if (child > 0) printf(",\"pid\":%d", (int)child);
  printf("}\n");
  for (int i = 0; i < o.region_count; ++i) {
    XShmDetach(display, &grabbers[i].shm);
    shmdt(grabbers[i].shm.shmaddr);
  }
  XCloseDisplay(display);
  return shown_ms >= 0 ? 0 : 1;
}
