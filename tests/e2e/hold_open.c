/* Holds a pass in the middle, for as long as a test needs it: the first open of FOLDER (open)
 * or the first read of its entries (read) by another process waits, a fanotify permission
 * event left unanswered, until this helper ends, when the kernel lets it go on. Needs root
 * (CAP_SYS_ADMIN). Under Wine the server opens folders for the program, which then reads them
 * itself: holding the read holds only the program's thread, not every Wine process.
 *
 *   hold_open open|read FOLDER READY HELD
 *
 * READY is made once the hold is in place, HELD once an open or a read of FOLDER is held. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/fanotify.h>
#include <unistd.h>

static int touch(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    return close(fd);
}

int main(int argc, char** argv) {
    if (argc != 5 || (strcmp(argv[1], "open") != 0 && strcmp(argv[1], "read") != 0)) {
        fprintf(stderr, "usage: hold_open open|read FOLDER READY HELD\n");
        return 2;
    }
    const uint64_t event = strcmp(argv[1], "open") == 0 ? FAN_OPEN_PERM : FAN_ACCESS_PERM;
    const int fan = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fan < 0) {
        perror("hold_open: fanotify_init");
        return 3;
    }
    if (fanotify_mark(fan, FAN_MARK_ADD, event | FAN_ONDIR, AT_FDCWD, argv[2]) != 0) {
        perror("hold_open: fanotify_mark");
        return 3;
    }
    if (touch(argv[3]) != 0) return 4;
    const pid_t self = getpid();
    for (;;) {
        char buffer[4096] __attribute__((aligned(__alignof__(struct fanotify_event_metadata))));
        ssize_t n = read(fan, buffer, sizeof buffer);
        if (n <= 0) return 5;
        for (struct fanotify_event_metadata* m = (struct fanotify_event_metadata*)buffer;
             FAN_EVENT_OK(m, n); m = FAN_EVENT_NEXT(m, n)) {
            if (m->pid == self) {  // never our own
                struct fanotify_response r = {m->fd, FAN_ALLOW};
                (void)!write(fan, &r, sizeof r);
            } else if (touch(argv[4]) != 0) {
                return 4;
            }
            /* Left unanswered: the open waits until this process ends. */
        }
    }
}
