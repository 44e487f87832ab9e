#!/usr/bin/python3
"""A share that stops answering, for the tests: shows the folder ROOT at MOUNTPOINT through FUSE, and while
the file GATE exists every call on it waits, as every call on a hard-mounted share waits while its server is
gone, until GATE is removed; the first call that waits makes the file GATE.asked. While GATE.after holds a
call and a name ("unlink .mark.new-"), the first such call on a file whose name begins so makes GATE once it
has returned: every call after it waits. Nothing is cached by the kernel, so every call reaches it.

usage: hanging_share.py ROOT MOUNTPOINT GATE
"""
import os
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class HangingShare(Operations):
    def __init__(self, root, gate):
        self.root = os.path.realpath(root)
        self.gate = gate
        self.positioning = threading.Lock()

    def __call__(self, op, *args):
        # A poll, not a notification: the gate is outside this file system, and nothing here must be quick.
        # GATE.asked tells the test that a call is waiting.
        if os.path.exists(self.gate):
            open(self.gate + ".asked", "a").close()
        while os.path.exists(self.gate):
            time.sleep(0.01)
        if not hasattr(self, op):
            raise FuseOSError(38)  # ENOSYS
        try:
            result = getattr(self, op)(*args)
        except OSError as error:
            raise FuseOSError(error.errno)
        self.closeAfter(op, args)
        return result

    def closeAfter(self, op, args):
        after = self.gate + ".after"
        try:
            with open(after) as wanted:
                call, name = wanted.read().split(" ", 1)
        except FileNotFoundError:
            return
        path = args[1] if op == "rename" else args[0]
        if op == call and os.path.basename(path).startswith(name):
            os.remove(after)
            open(self.gate, "a").close()

    def real(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def access(self, path, mode):
        if not os.access(self.real(path), mode):
            raise FuseOSError(13)  # EACCES

    def getattr(self, path, fh=None):
        status = os.lstat(self.real(path))
        return {key: getattr(status, key) for key in ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime",
                                                      "st_nlink", "st_size", "st_uid")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.real(path))

    def readlink(self, path):
        return os.readlink(self.real(path))

    def statfs(self, path):
        status = os.statvfs(self.real(path))
        return {key: getattr(status, key) for key in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                                      "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

    def chmod(self, path, mode):
        os.chmod(self.real(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self.real(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self.real(path), times)

    def mkdir(self, path, mode):
        os.mkdir(self.real(path), mode)

    def rmdir(self, path):
        os.rmdir(self.real(path))

    def unlink(self, path):
        os.unlink(self.real(path))

    def rename(self, old, new):
        os.rename(self.real(old), self.real(new))

    def symlink(self, name, target):
        os.symlink(target, self.real(name))

    def link(self, target, name):
        os.link(self.real(name), self.real(target))

    def truncate(self, path, length, fh=None):
        with open(self.real(path), "r+") as file:
            file.truncate(length)

    def open(self, path, flags):
        return os.open(self.real(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self.real(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        with self.positioning:
            os.lseek(fh, offset, 0)
            return os.read(fh, size)

    def write(self, path, data, offset, fh):
        with self.positioning:
            os.lseek(fh, offset, 0)
            return os.write(fh, data)

    def flush(self, path, fh):
        return os.fsync(fh)

    def fsync(self, path, datasync, fh):
        return os.fdatasync(fh) if datasync else os.fsync(fh)

    def release(self, path, fh):
        return os.close(fh)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip())
    root, mountpoint, gate = sys.argv[1:]
    FUSE(HangingShare(root, gate), mountpoint, foreground=True, nothreads=False, attr_timeout=0,
         entry_timeout=0, negative_timeout=0)


if __name__ == "__main__":
    main()
