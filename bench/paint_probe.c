/* Watches the X screen until a page with dark text on white is painted in
 * its middle, then prints the wall-clock time of that moment in nanoseconds
 * (CLOCK_REALTIME). Used by bench/whole_program.sh to time a launch.
 *
 *   paint_probe TIMEOUT_SECONDS
 *
 * Prints "ready" once it watches (and the screen is not painted yet), then
 * the time; exits 1 on timeout. The middle region is 600 x 400 pixels. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static int painted(Display* dpy, Window root, int x, int y, int w, int h) {
  XImage* img = XGetImage(dpy, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  if (img == NULL) return 0;
  long white = 0, dark = 0;
  for (int j = 0; j < h; j += 2) {
    for (int i = 0; i < w; i += 2) {
      unsigned long p = XGetPixel(img, i, j);
      unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r > 250 && g > 250 && b > 250)
        white++;
      else if (r < 80 && g < 80 && b < 80)
        dark++;
    }
  }
  XDestroyImage(img);
  long total = (long)((w + 1) / 2) * ((h + 1) / 2);
  return white * 2 > total && dark >= 50;
}

int main(int argc, char** argv) {
  double timeout = argc > 1 ? atof(argv[1]) : 30.0;
  Display* dpy = XOpenDisplay(NULL);
  if (dpy == NULL) {
    fprintf(stderr, "paint_probe: no display\n");
    return 2;
  }
  int screen = DefaultScreen(dpy);
  int sw = DisplayWidth(dpy, screen), sh = DisplayHeight(dpy, screen);
  int w = sw < 600 ? sw : 600, h = sh < 400 ? sh : 400;
  int x = (sw - w) / 2, y = (sh - h) / 2;
  Window root = RootWindow(dpy, screen);
  long long end = now_ns() + (long long)(timeout * 1e9);
  while (painted(dpy, root, x, y, w, h)) {
    if (now_ns() > end) return 1;
    struct timespec pause = {0, 5000000};
    nanosleep(&pause, NULL);
  }
  printf("ready\n");
  fflush(stdout);
  while (now_ns() < end) {
    if (painted(dpy, root, x, y, w, h)) {
      printf("%lld\n", now_ns());
      return 0;
    }
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, NULL);
  }
  return 1;
}
