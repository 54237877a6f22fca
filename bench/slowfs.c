// A read-only FUSE view of a folder that waits a set time in every call it answers, so a pass
// can be timed as if the tree were on a network share:
//
//   tobrik_slowfs SOURCE MOUNTPOINT DELAY_US [fuse options]
//
// It stays in the foreground (unmount with fusermount3 -u or umount). The kernel caches nothing
// (entries, attributes and misses expire at once), so every stat and every listing is a call
// here, and a call of its own: up to 256 of them are answered at once, as a server would.
#define FUSE_USE_VERSION 35

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int source_fd = -1;
static long delay_ns;

static void wait_a_call(void) {
    struct timespec t = {delay_ns / 1000000000L, delay_ns % 1000000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// FUSE paths begin with "/": relative to the source folder.
static const char* relative(const char* path) {
    return path[1] ? path + 1 : ".";
}

static void* slow_init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
    (void)conn;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->use_ino = 1;
    return NULL;
}

static int slow_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    wait_a_call();
    return fstatat(source_fd, relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int slow_readlink(const char* path, char* buf, size_t size) {
    wait_a_call();
    const ssize_t n = readlinkat(source_fd, relative(path), buf, size - 1);
    if (n < 0) return -errno;
    buf[n] = '\0';
    return 0;
}

static int slow_opendir(const char* path, struct fuse_file_info* fi) {
    wait_a_call();
    const int fd = openat(source_fd, relative(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    DIR* d = fdopendir(fd);
    if (!d) {
        const int e = errno;
        close(fd);
        return -e;
    }
    fi->fh = (uint64_t)(uintptr_t)d;
    return 0;
}

// The whole folder in one answer: one call, one wait, however many names.
static int slow_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                        struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
    (void)path;
    (void)offset;
    (void)flags;
    wait_a_call();
    DIR* d = (DIR*)(uintptr_t)fi->fh;
    rewinddir(d);
    struct dirent* e;
    while ((e = readdir(d)) != NULL) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = e->d_ino;
        st.st_mode = (mode_t)(e->d_type << 12);
        if (fill(buf, e->d_name, &st, 0, 0)) break;
    }
    return 0;
}

static int slow_releasedir(const char* path, struct fuse_file_info* fi) {
    (void)path;
    closedir((DIR*)(uintptr_t)fi->fh);
    return 0;
}

static int slow_open(const char* path, struct fuse_file_info* fi) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    wait_a_call();
    const int fd = openat(source_fd, relative(path), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int slow_read(const char* path, char* buf, size_t size, off_t at, struct fuse_file_info* fi) {
    (void)path;
    wait_a_call();
    const ssize_t n = pread((int)fi->fh, buf, size, at);
    return n < 0 ? -errno : (int)n;
}

static int slow_release(const char* path, struct fuse_file_info* fi) {
    (void)path;
    close((int)fi->fh);
    return 0;
}

static const struct fuse_operations slow_ops = {
    .init = slow_init,
    .getattr = slow_getattr,
    .readlink = slow_readlink,
    .opendir = slow_opendir,
    .readdir = slow_readdir,
    .releasedir = slow_releasedir,
    .open = slow_open,
    .read = slow_read,
    .release = slow_release,
};

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: tobrik_slowfs SOURCE MOUNTPOINT DELAY_US [fuse options]\n");
        return 2;
    }
    source_fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (source_fd < 0) {
        perror(argv[1]);
        return 1;
    }
    delay_ns = atol(argv[3]) * 1000L;
    char* args[64];
    int n = 0;
    args[n++] = argv[0];
    args[n++] = "-f";
    args[n++] = "-o";
    // Threads kept idle between bursts, so a burst of calls does not start them anew.
    args[n++] = "ro,max_threads=256,max_idle_threads=64,fsname=tobrik_slowfs";
    for (int i = 4; i < argc && n < 62; ++i)
        args[n++] = argv[i];
    args[n++] = argv[2];
    args[n] = NULL;
    return fuse_main(n, args, &slow_ops, NULL);
}
