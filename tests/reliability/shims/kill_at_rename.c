/* Preloaded into command_host by the crash tests: ends the process with
 * SIGKILL just before, or just after, the Nth rename into a chosen folder, the
 * moment a power cut or a kill -9 can cut a save into two files.
 *
 *   OH_KILL_AT_RENAME_FOLDER  renames whose target lies below this absolute
 *                             folder are counted (the program's data folder)
 *   OH_KILL_AT_RENAME_COUNT   N, counted from 1 over the process's life
 *   OH_KILL_AT_RENAME_WHEN    "before" or "after" the rename takes place, or
 *                             "fail": no kill, that rename fails with EIO
 *
 * rename(), renameat() and renameat2() are all counted; a target given
 * relative to a descriptor is placed through /proc/self/fd. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static atomic_long renames_seen;

static int target_is_watched(int dir_fd, const char* target) {
    const char* folder = getenv("OH_KILL_AT_RENAME_FOLDER");
    if (folder == NULL || *folder == '\0' || target == NULL) return 0;
    char full[PATH_MAX * 2];
    if (target[0] == '/' || dir_fd == AT_FDCWD) {
        if (target[0] == '/') {
            snprintf(full, sizeof full, "%s", target);
        } else {
            char here[PATH_MAX];
            if (getcwd(here, sizeof here) == NULL) return 0;
            snprintf(full, sizeof full, "%s/%s", here, target);
        }
    } else {
        char link[64], dir[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dir_fd);
        ssize_t length = readlink(link, dir, sizeof dir - 1);
        if (length < 0) return 0;
        dir[length] = '\0';
        snprintf(full, sizeof full, "%s/%s", dir, target);
    }
    const size_t folder_length = strlen(folder);
    return strncmp(full, folder, folder_length) == 0 && full[folder_length] == '/';
}

/* 0: let this rename be; 1: kill before it; 2: kill after it; 3: fail it. */
static int decision(int dir_fd, const char* target) {
    const char* count = getenv("OH_KILL_AT_RENAME_COUNT");
    if (count == NULL || !target_is_watched(dir_fd, target)) return 0;
    const long seen = atomic_fetch_add(&renames_seen, 1) + 1;
    if (seen != atol(count)) return 0;
    const char* when = getenv("OH_KILL_AT_RENAME_WHEN");
    if (when != NULL && strcmp(when, "after") == 0) return 2;
    if (when != NULL && strcmp(when, "fail") == 0) return 3;
    return 1;
}

static int finish(int kill_when, int result) {
    if (kill_when != 0) kill(getpid(), SIGKILL);
    return result;
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (real == NULL) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int when = decision(AT_FDCWD, to);
    if (when == 3) {
        errno = EIO;
        return -1;
    }
    if (when == 1) kill(getpid(), SIGKILL);
    return finish(when == 2, real(from, to));
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static int (*real)(int, const char*, int, const char*);
    if (real == NULL) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    const int when = decision(to_dir, to);
    if (when == 3) {
        errno = EIO;
        return -1;
    }
    if (when == 1) kill(getpid(), SIGKILL);
    return finish(when == 2, real(from_dir, from, to_dir, to));
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (real == NULL)
        real = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    const int when = decision(to_dir, to);
    if (when == 3) {
        errno = EIO;
        return -1;
    }
    if (when == 1) kill(getpid(), SIGKILL);
    return finish(when == 2, real(from_dir, from, to_dir, to, flags));
}
