// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * keylatency: the time from a key pressed to its glyph on the screen, measured
 * from outside the editor, for bench/compare.sh.
 *
 *   keylatency [-b BURST -p PAUSES_MS] [-g KEYS_TO_PLACE] WINDOW [KEYS [INTERVAL_MS]]
 *
 * WINDOW is the editor's top-level X window (an id as xdotool prints it). The
 * window is raised and given the focus, the caret is sent to the end of the text
 * (Ctrl+End), and the letter "x" is typed through XTEST: two warm-up keys, then
 * KEYS keys (35) INTERVAL_MS (80) apart. The screen is read back with XGetImage
 * (on the root window, so children and frames of any depth are read as shown).
 *
 * -b BURST -p PAUSES_MS: typing with pauses. The keys come in bursts of BURST,
 * INTERVAL_MS apart, each burst after a pause; PAUSES_MS is a list of pause
 * lengths separated by commas, used in turn ("1500,3000": 1.5 s, 3 s, 1.5 s...).
 * The first burst also comes after a pause, so the keys after the warm-up are
 * timed alike. An editor's bookkeeping that waits for a pause (a recovery copy,
 * say) then runs while the next burst is typed.
 *
 * -g KEYS_TO_PLACE: where typing goes, instead of Ctrl+End: words separated by
 * spaces, each pressed in turn: a key by its X name ("Return", "End", "g") with
 * any of "ctrl+", "shift+", "alt+" before it, a word of several characters
 * that is no key's name typed one character at a time ("6172839"), or
 * "wait:MS" (a dialog opening, a jump into a long text). For instance the start
 * of a line's end in the middle of a file: "ctrl+g wait:500 6172839 Return
 * wait:2000 End".
 *
 * Where the glyph shows is learnt from the warm-up keys: each key's changed
 * pixels, against the frame before it, are cut into bands of rows; the text's
 * band is the one whose changes moved right from the first key to the second
 * (a status line's column number changes in place). Its move is the glyph's
 * width. For every measured key only a small region of that band is polled,
 * from two glyphs left of the last glyph's right edge to three right of it (the
 * end of the run of changes that reaches there: a scroll bar redrawn further
 * right in the same rows is not taken for text), until at
 * least three columns of it differ from the frame taken just before the key: a
 * blinking caret changes one or two columns, a glyph more. After each key the
 * band is looked at again, so the region follows the text (a wrapped line, a
 * view scrolled sideways). Where a line wraps at the window's edge (gedit wraps
 * the last line of the 10 KB file after a dozen keys) the region can lose the
 * caret for a key or two: such a key is lost, or timed on another change.
 *
 * Prints one line per key, "key N MS at T" (or "key N lost at T" when nothing
 * showed within two seconds; T is the press on CLOCK_MONOTONIC, in ms, to match
 * against a trace of the editor; with bursts, " burst B" follows), then "summary MEDIAN P95 MAX COUNT LOST" in ms
 * ("summary - - - 0 LOST" when no key showed). Exits 3 when the warm-up keys
 * show nothing (a read-only view), 2 on wrong use, 1 when X fails.
 * KEYLATENCY_DEBUG set: each key's polled region also goes to stderr.
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

enum { MaxBands = 64, LostMs = 2000 };

typedef struct {
    int x, y, w, h;
} Rect;

typedef struct {
    int width, height;
    uint32_t* pixels;   /* width * height, 0x00RRGGBB */
} Frame;

static Display* dpy;
static Window root;
static Rect win;   /* the window in root coordinates */

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_ms(double ms)
{
    if (ms <= 0)
        return;
    struct timespec t = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
    nanosleep(&t, NULL);
}

static void sleep_until(double when)
{
    sleep_ms(when - now_ms());
}

/* Reads r (window coordinates) into f, which must be r's size or unallocated. */
static void grab(Rect r, Frame* f)
{
    XImage* image = XGetImage(dpy, root, win.x + r.x, win.y + r.y, (unsigned)r.w, (unsigned)r.h,
                              AllPlanes, ZPixmap);
    if (!image) {
        fprintf(stderr, "keylatency: XGetImage failed\n");
        exit(1);
    }
    if (!f->pixels) {
        f->width = r.w;
        f->height = r.h;
        f->pixels = malloc(sizeof(uint32_t) * (size_t)r.w * (size_t)r.h);
    }
    for (int y = 0; y < r.h; ++y) {
        if (image->bits_per_pixel == 32) {
            const uint32_t* row = (const uint32_t*)(image->data + (size_t)y * image->bytes_per_line);
            for (int x = 0; x < r.w; ++x)
                f->pixels[(size_t)y * r.w + x] = row[x] & 0xffffffu;
        } else {
            for (int x = 0; x < r.w; ++x)
                f->pixels[(size_t)y * r.w + x] = (uint32_t)XGetPixel(image, x, y);
        }
    }
    XDestroyImage(image);
}

static void release(Frame* f)
{
    free(f->pixels);
    f->pixels = NULL;
}

static void key(KeySym sym, int down)
{
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down, CurrentTime);
    XFlush(dpy);
}

/* Presses and lets go one word of a -g list (see the top); false when the word
 * names no key. */
static int press_word(const char* word)
{
    if (strncmp(word, "wait:", 5) == 0) {
        sleep_ms(atof(word + 5));
        return 1;
    }
    KeySym modifiers[3];
    int held = 0;
    for (;;) {
        if (strncasecmp(word, "ctrl+", 5) == 0 && word[5])
            modifiers[held++] = XK_Control_L, word += 5;
        else if (strncasecmp(word, "shift+", 6) == 0 && word[6])
            modifiers[held++] = XK_Shift_L, word += 6;
        else if (strncasecmp(word, "alt+", 4) == 0 && word[4])
            modifiers[held++] = XK_Alt_L, word += 4;
        else
            break;
        if (held == 3)
            break;
    }
    KeySym sym = XStringToKeysym(word);
    if (sym == NoSymbol && held == 0 && strlen(word) > 1) {
        /* Several characters that name no key: typed one by one. */
        for (const char* c = word; *c; ++c) {
            const char one[2] = {*c, 0};
            if (!press_word(one))
                return 0;
        }
        return 1;
    }
    if (sym == NoSymbol || XKeysymToKeycode(dpy, sym) == 0)
        return 0;
    for (int i = 0; i < held; ++i)
        key(modifiers[i], 1);
    key(sym, 1);
    key(sym, 0);
    for (int i = held - 1; i >= 0; --i)
        key(modifiers[i], 0);
    sleep_ms(30);
    return 1;
}

/* Presses the words of list in turn; false at a word that names no key. */
static int press_words(const char* list)
{
    char* copy = strdup(list);
    int ok = 1;
    for (char* word = strtok(copy, " "); word && ok; word = strtok(NULL, " "))
        if (!(ok = press_word(word)))
            fprintf(stderr, "keylatency: no key \"%s\"\n", word);
    free(copy);
    return ok;
}

/* A band of rows with changes, and the columns its changes span. */
typedef struct {
    int top, bottom;   /* rows, inclusive */
    int left, right;   /* columns, inclusive */
    long count;        /* changed pixels */
} Band;

/* Cuts the changes between two whole-window frames into bands of rows (a gap of
 * more than three unchanged rows ends a band). Returns how many. */
static int bands_of(const Frame* a, const Frame* b, Band* out)
{
    int n = 0, gap = 1000;
    for (int y = 0; y < a->height; ++y) {
        int left = -1, right = -1;
        long count = 0;
        const uint32_t* p = a->pixels + (size_t)y * a->width;
        const uint32_t* q = b->pixels + (size_t)y * b->width;
        for (int x = 0; x < a->width; ++x) {
            if (p[x] != q[x]) {
                if (left < 0)
                    left = x;
                right = x;
                ++count;
            }
        }
        if (left < 0) {
            ++gap;
            continue;
        }
        if (gap > 3 || n == 0) {
            if (n == MaxBands)
                break;
            out[n++] = (Band) {y, y, left, right, 0};
        }
        Band* band = &out[n - 1];
        band->bottom = y;
        if (left < band->left)
            band->left = left;
        if (right > band->right)
            band->right = right;
        band->count += count;
        gap = 0;
    }
    return n;
}

/* How many columns of the region differ between two frames of it. */
static int changed_columns(const Frame* a, const Frame* b)
{
    int columns = 0;
    for (int x = 0; x < a->width; ++x) {
        for (int y = 0; y < a->height; ++y) {
            if (a->pixels[(size_t)y * a->width + x] != b->pixels[(size_t)y * b->width + x]) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

/* The last changed column of the run of changes that starts at or after column
 * from, in rows top to bottom, a run ending at a gap wider than gap columns; -1
 * when nothing there changed. A scroll bar redrawn further right, in the same
 * rows, is not the glyph's neighbour. */
static int run_end(const Frame* a, const Frame* b, int top, int bottom, int from, int gap)
{
    int last = -1;
    for (int x = from < 0 ? 0 : from; x < a->width; ++x) {
        int changed = 0;
        for (int y = top; y <= bottom && !changed; ++y)
            changed = a->pixels[(size_t)y * a->width + x] != b->pixels[(size_t)y * b->width + x];
        if (changed)
            last = x;
        else if (last >= 0 && x - last > gap)
            break;
    }
    return last;
}

static Rect whole(void)
{
    return (Rect) {0, 0, win.w, win.h};
}

/* Types one key and waits, polling the whole window, until something changed or
 * ms passed; then waits settle_ms and returns the frame before in *before and the
 * bands of change. */
static int warm_key(Frame* before, Band* bands, double settle_ms)
{
    Frame after = {0};
    release(before);
    grab(whole(), before);
    key(XK_x, 1);
    double start = now_ms();
    int n = 0;
    while (now_ms() - start < LostMs) {
        release(&after);
        grab(whole(), &after);
        if (bands_of(before, &after, bands) > 0)
            break;
        sleep_ms(2);
    }
    key(XK_x, 0);
    sleep_ms(settle_ms);
    release(&after);
    grab(whole(), &after);
    n = bands_of(before, &after, bands);
    release(&after);
    return n;
}

static int cmp_double(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static int clampi(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

int main(int argc, char** argv)
{
    int burst = 0, opt;
    const char* place = "ctrl+End";
    double pauses[64];
    int npauses = 0;
    while ((opt = getopt(argc, argv, "b:p:g:")) != -1) {
        switch (opt) {
        case 'b':
            burst = atoi(optarg);
            break;
        case 'p':
            for (char* p = optarg; *p && npauses < 64;) {
                pauses[npauses++] = strtod(p, &p);
                if (*p == ',')
                    ++p;
                else if (*p)
                    npauses = 64 + 1;   /* not a list of numbers */
            }
            break;
        case 'g':
            place = optarg;
            break;
        default:
            npauses = 64 + 1;
        }
    }
    argc -= optind - 1;
    argv += optind - 1;
    if (argc < 2 || argc > 4 || npauses > 64 || (burst > 0) != (npauses > 0)) {
        fprintf(stderr, "usage: keylatency [-b BURST -p PAUSES_MS] [-g KEYS_TO_PLACE] WINDOW [KEYS [INTERVAL_MS]]\n");
        return 2;
    }
    Window window = (Window)strtoul(argv[1], NULL, 0);
    int keys = argc > 2 ? atoi(argv[2]) : 35;
    double interval = argc > 3 ? atof(argv[3]) : 80;
    if (window == 0 || keys <= 0 || keys > 10000 || interval <= 0 || burst < 0) {
        fprintf(stderr, "keylatency: bad arguments\n");
        return 2;
    }
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "keylatency: cannot open the display\n");
        return 1;
    }
    int event, error, major, minor;
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
        fprintf(stderr, "keylatency: the X server has no XTEST\n");
        return 1;
    }
    root = DefaultRootWindow(dpy);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, window, &attributes)) {
        fprintf(stderr, "keylatency: no window 0x%lx\n", (unsigned long)window);
        return 1;
    }
    Window child;
    XTranslateCoordinates(dpy, window, root, 0, 0, &win.x, &win.y, &child);
    int screen_w = DisplayWidth(dpy, DefaultScreen(dpy)), screen_h = DisplayHeight(dpy, DefaultScreen(dpy));
    /* Only the part on the screen can be read. */
    if (win.x < 0)
        win.x = 0;
    if (win.y < 0)
        win.y = 0;
    win.w = clampi(attributes.width, 1, screen_w - win.x);
    win.h = clampi(attributes.height, 1, screen_h - win.y);

    XRaiseWindow(dpy, window);
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    XSync(dpy, False);
    sleep_ms(300);
    if (!press_words(place))
        return 2;
    sleep_ms(500);

    /* Warm-up: two keys, to find the text's band and the glyph's width. */
    Frame before = {0};
    Band first[MaxBands], second[MaxBands];
    int n1 = warm_key(&before, first, 300);
    int n2 = warm_key(&before, second, 300);
    if (n1 == 0 || n2 == 0) {
        fprintf(stderr, "keylatency: the warm-up keys changed nothing on the screen\n");
        printf("summary - - - 0 %d\n", keys);
        return 3;
    }
    int text = -1, move = 0;
    for (int j = 0; j < n2; ++j) {
        for (int i = 0; i < n1; ++i) {
            const int overlap = first[i].top <= second[j].bottom && second[j].top <= first[i].bottom;
            const int moved = second[j].right - first[i].right;
            if (overlap && moved > move) {
                move = moved;
                text = j;
            }
        }
    }
    if (text < 0) {
        /* Nothing moved right (a view scrolled sideways, a line wrapped): the band
         * with the most change. */
        for (int j = 0; j < n2; ++j)
            if (text < 0 || second[j].count > second[text].count)
                text = j;
        move = 8;
    }
    const int glyph = clampi(move, 4, 40);
    Band band = second[text];
    /* The right edge of the last glyph's change: where the next glyph goes. */
    Frame settled = {0};
    grab(whole(), &settled);
    int caret = run_end(&before, &settled, band.top, band.bottom, band.left, 2 * glyph);
    release(&settled);
    if (caret < 0)
        caret = band.right;
    const int pad = 3;
    const int rows = band.bottom - band.top;   /* the text's band, as the warm-up found it */

    double* ms = calloc((size_t)keys, sizeof(double));
    int shown = 0, lost = 0;
    Frame ref = {0}, poll = {0}, full = {0};
    double next = now_ms() + (burst > 0 ? pauses[0] : interval);
    for (int k = 0; k < keys; ++k) {
        const int top = clampi(band.top - pad, 0, win.h - 1);
        const int bottom = clampi(band.bottom + pad, top, win.h - 1);
        const int left = clampi(caret - 2 * glyph, 0, win.w - 1);
        const int right = clampi(caret + 3 * glyph, left, win.w - 1);
        const Rect region = {left, top, right - left + 1, bottom - top + 1};

        release(&before);
        grab(whole(), &before);
        release(&ref);
        grab(region, &ref);
        sleep_until(next);
        const double start = now_ms();
        key(XK_x, 1);
        double took = -1;
        for (;;) {
            release(&poll);
            grab(region, &poll);
            const double t = now_ms();
            if (changed_columns(&ref, &poll) >= 3) {
                took = t - start;
                break;
            }
            if (t - start > LostMs)
                break;
            sleep_ms(0.2);
        }
        key(XK_x, 0);
        if (getenv("KEYLATENCY_DEBUG"))
            fprintf(stderr, "key %d region %d,%d %dx%d caret %d glyph %d press %.3f\n", k + 1, region.x, region.y,
                    region.w, region.h, caret, glyph, start);
        if (took >= 0) {
            ms[shown++] = took;
            printf("key %d %.2f at %.3f", k + 1, took, start);
        } else {
            ++lost;
            printf("key %d lost at %.3f", k + 1, start);
        }
        if (burst > 0)
            printf(" burst %d", k / burst + 1);
        printf("\n");
        fflush(stdout);
        /* A glyph that came late must not be taken for the next key's. */
        next = took >= 0 ? start + (took > interval ? took : interval) : now_ms() + 500;
        if (burst > 0 && (k + 1) % burst == 0)   /* the pause before the next burst */
            next += pauses[((k + 1) / burst) % npauses] - interval;

        /* Where the text went: the band with a change nearest the last one. */
        sleep_until(next - 5);
        release(&full);
        grab(whole(), &full);
        Band now[MaxBands];
        const int n = bands_of(&before, &full, now);
        int best = -1, distance = 1 << 30;
        for (int i = 0; i < n; ++i) {
            const int d = abs(now[i].top - band.top) + (now[i].right < caret - glyph ? 1000 : 0);
            if (d < distance) {
                distance = d;
                best = i;
            }
        }
        if (best >= 0 && (distance < 1000 || took < 0)) {
            const Band last = band;
            band = now[best];
            if (band.bottom - band.top > 3 * (rows + 1)) {
                /* The whole view moved (scrolled for a wrapped line): the caret's
                 * row stays where it was, with new text from its start. */
                band = last;
                band.left = 0;
                caret = 2 * glyph;
            }
            int end = run_end(&before, &full, band.top, band.bottom, caret - 2 * glyph, 2 * glyph);
            if (end < 0)   /* the text moved away from the caret (a wrapped line, a view scrolled) */
                end = run_end(&before, &full, band.top, band.bottom, band.left, 2 * glyph);
            caret = end >= 0 ? end : band.right;
        }
    }

    if (shown == 0) {
        printf("summary - - - 0 %d\n", lost);
        return 0;
    }
    qsort(ms, (size_t)shown, sizeof(double), cmp_double);
    const double median = shown % 2 ? ms[shown / 2] : (ms[shown / 2 - 1] + ms[shown / 2]) / 2;
    int p95 = (int)(0.95 * shown + 0.999999) - 1;   /* nearest rank */
    p95 = clampi(p95, 0, shown - 1);
    printf("summary %.2f %.2f %.2f %d %d\n", median, ms[p95], ms[shown - 1], shown, lost);
    free(ms);
    release(&before);
    release(&ref);
    release(&poll);
    release(&full);
    XCloseDisplay(dpy);
    return 0;
}
