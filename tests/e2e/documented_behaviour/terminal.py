"""Runs a command with a terminal as its standard input and output, waits
until the command shows the pause line and then blocks reading its terminal,
answers Enter, and prints what the command wrote and, last, "STATUS n".
Exit status 1 when the command ends without reading its terminal after the
pause line; 77 when the machine does not show what a process waits for.
    python3 terminal.py COMMAND ARGUMENT...
Whether the command reads its terminal is seen in /proc/PID/syscall (the
system call it is blocked in and its first argument), not by timing.
"""
import os
import platform
import pty
import subprocess
import sys
import time

READ = {"x86_64": 0, "aarch64": 63}.get(platform.machine())
if READ is None:
    print("SKIP: no read system call number for " + platform.machine())
    sys.exit(77)


def drain(fd, until=None):
    """Reads fd until the text `until` has come, or to the end of the output."""
    out = b""
    while until is None or until not in out:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the terminal's other side was closed
            break
        if not chunk:
            break
        out += chunk
    return out


master, slave = pty.openpty()
proc = subprocess.Popen(sys.argv[1:], stdin=slave, stdout=slave, stderr=slave)
os.close(slave)
out = drain(master, b"Fortran Pause")
waited = False
while b"Fortran Pause" in out and proc.poll() is None:
    try:
        with open("/proc/%d/syscall" % proc.pid) as f:
            fields = f.read().split()
    except OSError:
        proc.kill()
        print("SKIP: /proc/%d/syscall cannot be read" % proc.pid)
        sys.exit(77)
    if len(fields) > 1 and fields[0] == str(READ) and int(fields[1], 16) == 0:
        waited = True
        break
    time.sleep(0.01)
if waited:
    os.write(master, b"\n")
out += drain(master)
status = proc.wait()
sys.stdout.write(out.decode(errors="replace").replace("\r\n", "\n"))
print("STATUS %d" % status)
sys.exit(0 if waited else 1)
