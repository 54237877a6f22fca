/* A module for weston (--modules=weston_input.so) that gives the Wayland end-to-end scripts
 * what xdotool gives the X11 ones: a seat whose pointer and keyboard a script drives, and a
 * look at the windows on the screen. weston's headless backend has no input of its own.
 *
 * It listens on the Unix socket named by TOBRIK_E2E_INPUT; each connection sends one command
 * line and reads the answer, then the module closes it:
 *   move X Y          the pointer to output pixel (X, Y)
 *   button CODE 1|0   a pointer button (evdev code, 272 the left one) pressed or released
 *   key CODE 1|0      a key (evdev code) pressed or released
 *   maximize PID      the compositor maximizes that client's top-most window, as a desktop's
 *                     own maximize (a key, a double click on a frame it draws) would
 *   error PID         the compositor ends that client's connection with an error, as it does
 *                     a client that broke the protocol
 *   views             one line per window, top-most first:
 *                     X Y WIDTH HEIGHT MAXIMIZED ACTIVATED PID TITLE
 *                     (the window's geometry on the output, without a client's shadow)
 * Built by the scripts with the C compiler against libweston-10-dev. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>
#include <wayland-server.h>

/* Exported by libweston for its backends; their header is not installed. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec, const char *name);
int weston_seat_init_pointer(struct weston_seat *seat);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
void notify_motion_absolute(struct weston_seat *seat, const struct timespec *time, double x,
                            double y);
void notify_button(struct weston_seat *seat, const struct timespec *time, int32_t button,
                   enum wl_pointer_button_state state);
void notify_key(struct weston_seat *seat, const struct timespec *time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);
void notify_pointer_frame(struct weston_seat *seat);

struct e2e_input {
    struct weston_compositor *compositor;
    struct weston_seat seat;
    int listener;
};

static pid_t pid_of(struct weston_desktop_surface *ds) {
    pid_t pid = 0;
    struct weston_desktop_client *dc = weston_desktop_surface_get_client(ds);
    struct wl_client *client = dc ? weston_desktop_client_get_client(dc) : NULL;
    if (client) wl_client_get_credentials(client, &pid, NULL, NULL);
    return pid;
}

static void list_views(struct e2e_input *in, FILE *out) {
    struct weston_view *view;
    wl_list_for_each(view, &in->compositor->view_list, link) {
        struct weston_surface *surface = view->surface;
        if (!surface || !weston_surface_is_mapped(surface) ||
            !weston_surface_is_desktop_surface(surface))
            continue;
        struct weston_desktop_surface *ds = weston_surface_get_desktop_surface(surface);
        const struct weston_geometry g = weston_desktop_surface_get_geometry(ds);
        const char *title = weston_desktop_surface_get_title(ds);
        fprintf(out, "%d %d %d %d %d %d %d %s\n", (int)view->geometry.x + g.x,
                (int)view->geometry.y + g.y, g.width, g.height,
                weston_desktop_surface_get_maximized(ds) ? 1 : 0,
                weston_desktop_surface_get_activated(ds) ? 1 : 0, (int)pid_of(ds),
                title ? title : "");
    }
}

static int maximize(struct e2e_input *in, pid_t pid) {
    struct weston_view *view;
    wl_list_for_each(view, &in->compositor->view_list, link) {
        if (!view->surface || !weston_surface_is_desktop_surface(view->surface)) continue;
        struct weston_desktop_surface *ds = weston_surface_get_desktop_surface(view->surface);
        if (pid_of(ds) != pid || !view->output) continue;
        weston_desktop_surface_set_maximized(ds, true);
        weston_desktop_surface_set_size(ds, view->output->width, view->output->height);
        return 0;
    }
    return -1;
}

static struct wl_client *client_of(struct e2e_input *in, pid_t pid) {
    struct weston_view *view;
    wl_list_for_each(view, &in->compositor->view_list, link) {
        if (!view->surface || !weston_surface_is_desktop_surface(view->surface)) continue;
        struct weston_desktop_surface *ds = weston_surface_get_desktop_surface(view->surface);
        struct weston_desktop_client *dc = weston_desktop_surface_get_client(ds);
        if (dc && pid_of(ds) == pid) return weston_desktop_client_get_client(dc);
    }
    return NULL;
}

static int run(struct e2e_input *in, char *line, FILE *out) {
    struct timespec now;
    weston_compositor_get_time(&now);
    double x, y;
    int code, down, pid;
    if (sscanf(line, "move %lf %lf", &x, &y) == 2) {
        notify_motion_absolute(&in->seat, &now, x, y);
        notify_pointer_frame(&in->seat);
    } else if (sscanf(line, "button %d %d", &code, &down) == 2) {
        notify_button(&in->seat, &now, code,
                      down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        notify_pointer_frame(&in->seat);
    } else if (sscanf(line, "key %d %d", &code, &down) == 2) {
        notify_key(&in->seat, &now, (uint32_t)code,
                   down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
                   STATE_UPDATE_AUTOMATIC);
    } else if (sscanf(line, "maximize %d", &pid) == 1) {
        if (maximize(in, pid) != 0) return -1;
    } else if (sscanf(line, "error %d", &pid) == 1) {
        struct wl_client *client = client_of(in, pid);
        if (!client) return -1;
        wl_client_post_no_memory(client);
    } else if (strncmp(line, "views", 5) == 0) {
        list_views(in, out);
    } else {
        return -1;
    }
    return 0;
}

static int on_connection(int fd, uint32_t mask, void *data) {
    (void)mask;
    struct e2e_input *in = data;
    int c = accept4(fd, NULL, NULL, SOCK_CLOEXEC);
    if (c < 0) return 0;
    /* A script's command is one short line, written at once. */
    struct timeval wait = {2, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char line[512];
    size_t used = 0;
    while (used + 1 < sizeof line) {
        ssize_t n = read(c, line + used, sizeof line - 1 - used);
        if (n <= 0) break;
        used += (size_t)n;
        if (memchr(line, '\n', used)) break;
    }
    line[used] = '\0';
    char *answer = NULL;
    size_t size = 0;
    FILE *out = open_memstream(&answer, &size);
    if (out) {
        if (run(in, line, out) != 0) fprintf(out, "error: %s", line);
        fclose(out);
        for (size_t done = 0; done < size;) {
            ssize_t n = write(c, answer + done, size - done);
            if (n <= 0) break;
            done += (size_t)n;
        }
        free(answer);
    }
    close(c);
    return 0;
}

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[]) {
    (void)argc;
    (void)argv;
    const char *path = getenv("TOBRIK_E2E_INPUT");
    if (!path || !*path || strlen(path) >= sizeof(((struct sockaddr_un *)0)->sun_path)) {
        weston_log("weston_input: TOBRIK_E2E_INPUT names no socket\n");
        return -1;
    }
    struct e2e_input *in = calloc(1, sizeof *in);
    if (!in) return -1;
    in->compositor = compositor;
    weston_seat_init(&in->seat, compositor, "e2e");
    if (weston_seat_init_pointer(&in->seat) < 0 || weston_seat_init_keyboard(&in->seat, NULL) < 0)
        return -1;
    struct sockaddr_un a = {.sun_family = AF_UNIX};
    strcpy(a.sun_path, path);
    unlink(path);
    in->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (in->listener < 0 || bind(in->listener, (struct sockaddr *)&a, sizeof a) != 0 ||
        listen(in->listener, 8) != 0) {
        weston_log("weston_input: cannot listen on %s: %s\n", path, strerror(errno));
        return -1;
    }
    wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), in->listener,
                         WL_EVENT_READABLE, on_connection, in);
    return 0;
}
