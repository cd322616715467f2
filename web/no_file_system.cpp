// The page's runtime carries no file system: the page makes its files in memory, and the show
// finds none of its own in a folder (it plays what it has preloaded, as it does where a folder
// lacks them). Without one, the runtime would answer every call on a path with success and
// nothing in it; here each is told that there is no such file, as an empty folder would tell it,
// and a pipe or a socket (a video output's pipe to ffmpeg, a socket for standard output, which
// a page never has) that there is no such thing. Standard output and standard error stay the
// runtime's, to the page's script.
#include <cerrno>

extern "C" {
// Calls on a path.
long __syscall_open(long, long, ...) {
    return -ENOENT;
}
long __syscall_openat(long, long, long, ...) {
    return -ENOENT;
}
long __syscall_stat64(long, long) {
    return -ENOENT;
}
long __syscall_lstat64(long, long) {
    return -ENOENT;
}
long __syscall_fstatat64(long, long, long, long) {
    return -ENOENT;
}
long __syscall_faccessat(long, long, long, long) {
    return -ENOENT;
}
long __syscall_readlink(long, long, long) {
    return -ENOENT;
}
long __syscall_readlinkat(long, long, long, long) {
    return -ENOENT;
}
long __syscall_chmod(long, long) {
    return -ENOENT;
}
long __syscall_chown32(long, long, long) {
    return -ENOENT;
}
long __syscall_unlinkat(long, long, long) {
    return -ENOENT;
}
long __syscall_renameat(long, long, long, long) {
    return -ENOENT;
}
long __syscall_linkat(long, long, long, long, long) {
    return -ENOENT;
}
// A pipe, a socket.
long __syscall_pipe(long) {
    return -ENOSYS;
}
long __syscall_sendto(long, long, long, long, long, long) {
    return -ENOSYS;
}
}
