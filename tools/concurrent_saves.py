#!/usr/bin/python3
"""Stress check: no save is lost while passes run at once.

    tools/concurrent_saves.py [--seconds N] [--dir DIR] SYNC MAKE_DEMO

SYNC and MAKE_DEMO are the built seamwell-sync and seamwell-make-demo. A
folder of 200 masked-bitmap pairs is made, then for N seconds (default 60) a
watch, two loops of one-shot passes and an editor all work on it at once. The
editor saves the way editors do: the new content goes to a temporary file in
the folder, is swapped in with renameat2(RENAME_EXCHANGE) (a plain rename
where the file system cannot swap), and the temporary, now holding the old
file, is removed; half the time it saves the twin too, 0-4 ms later. Every
save carries a counter of its own in its pixels, so no two saves are alike.

Afterwards every save must be found, byte for byte, in the folder, among the
versions, or beside its file as a "*.saved-*" file. A save the editor itself
replaced before any pass took it (it swapped it out again) was superseded by
the user, not lost. Temporary files left behind and a last pass that fails
are reported too. Exits 1 when anything is wrong.
"""

import argparse
import ctypes
import errno
import hashlib
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

PAIRS = 200
# Each file keeps its newest 10 versions: the editor saves each pair only so
# often that no file comes near that, or pruning would look like a loss.
PICKS_PER_PAIR = 6
RENAME_EXCHANGE = 2
AT_FDCWD = -100

libc = ctypes.CDLL(None, use_errno=True)


def exchange(a, b):
    """Swaps the files named a and b; False where the file system cannot."""
    renameat2 = getattr(libc, "renameat2", None)
    if renameat2 is None:
        return False
    if renameat2(AT_FDCWD, os.fsencode(a), AT_FDCWD, os.fsencode(b), RENAME_EXCHANGE) == 0:
        return True
    code = ctypes.get_errno()
    if code in (errno.EINVAL, errno.ENOSYS):
        return False
    raise OSError(code, os.strerror(code), b)


def sha(data):
    return hashlib.sha256(data).digest()


def stamped(data, grouted, counter):
    """`data` with `counter` written into the first pixels of its bottom row,
    where any value is a picture colour: four bytes of nibbles in the normal
    file's picture panel, eight one-nibble pixels in the grouted file."""
    offset = struct.unpack_from("<I", data, 10)[0]
    raw = struct.pack(">I", counter)
    if grouted:
        raw = bytes(n for b in raw for n in (b >> 4, b & 15))
    return data[:offset] + raw + data[offset + len(raw):]


class Editor:
    """Saves random files of the pairs and records what each save held."""

    def __init__(self, folder, seconds):
        self.folder = folder
        self.saves = {}  # sha-256 -> (file name, counter)
        self.superseded = set()
        self.counter = 0
        self.picks = [0] * PAIRS
        self.pause = seconds / (PAIRS * PICKS_PER_PAIR)
        self.stop = threading.Event()
        self.error = None

    def save(self, name):
        path = os.path.join(self.folder, name)
        with open(path, "rb") as f:
            data = f.read()
        self.counter += 1
        new = stamped(data, name.upper().startswith("G"), self.counter)
        temporary = os.path.join(self.folder, ".edit-%s-%d.tmp" % (name, self.counter))
        with open(temporary, "wb") as f:
            f.write(new)
        self.saves[sha(new)] = (name, self.counter)
        if exchange(temporary, path):
            # The old file, swapped out: where it is an earlier save, this
            # save replaced it, as an editor does.
            with open(temporary, "rb") as f:
                old = sha(f.read())
            os.unlink(temporary)
        else:
            # Without swaps the old file is read just before the rename: a
            # pass that replaced it in between kept it as a version.
            old = sha(data)
            os.replace(temporary, path)
        if old in self.saves:
            self.superseded.add(old)

    def run(self):
        try:
            while not self.stop.is_set():
                free = [i for i in range(PAIRS) if self.picks[i] < PICKS_PER_PAIR]
                if not free:
                    break
                pair = random.choice(free)
                self.picks[pair] += 1
                names = ["1MBM%04d.BMP" % pair, "G1MBM%04d.BMP" % pair]
                random.shuffle(names)
                self.save(names[0])
                if random.random() < 0.5:
                    time.sleep(random.uniform(0, 0.004))
                    self.save(names[1])
                self.stop.wait(self.pause)
        except Exception as error:  # reported by the caller
            self.error = error


def one_shot_loop(sync, folder, stop, statuses):
    """Runs passes until `stop`; a pass exits 1 for a pair changed under it."""
    while not stop.is_set():
        run = subprocess.run([sync, folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        statuses.append(run.returncode)


def make_pairs(sync, make_demo, folder):
    demo = os.path.join(folder, "demo")
    subprocess.run([make_demo, demo], check=True, stdout=subprocess.DEVNULL)
    pairs = os.path.join(folder, "pairs")
    os.mkdir(pairs)
    for i in range(PAIRS):
        shutil.copyfile(os.path.join(demo, "1MBM0000.BMP"), os.path.join(pairs, "1MBM%04d.BMP" % i))
    subprocess.run([sync, pairs], check=True, stdout=subprocess.DEVNULL)
    return pairs


def contents_in(folder):
    """The sha-256 of every file in the folder, its versions and its
    temporary files, and the names of the leftover temporaries."""
    found, leftovers = set(), []
    versions = os.path.join(folder, ".seamwell", "versions")
    places = [folder] + ([versions] if os.path.isdir(versions) else [])
    for place in places:
        for name in os.listdir(place):
            path = os.path.join(place, name)
            if not os.path.isfile(path) or os.path.islink(path):
                continue
            if place == folder and name.startswith(".seamwell-") and name.endswith(".tmp"):
                leftovers.append(name)
            with open(path, "rb") as f:
                found.add(sha(f.read()))
    return found, leftovers


def version_counts(folder):
    """How many versions each file has kept, by file name."""
    versions = os.path.join(folder, ".seamwell", "versions")
    counts = {}
    for name in os.listdir(versions) if os.path.isdir(versions) else []:
        of = name.split(".v")[0]
        counts[of] = counts.get(of, 0) + 1
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("sync")
    parser.add_argument("make_demo")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--dir", help="where to make the work folder (default: the temporary folder)")
    args = parser.parse_args()
    sync = os.path.abspath(args.sync)
    work = tempfile.mkdtemp(prefix="seamwell-saves-", dir=args.dir)
    folder = make_pairs(sync, os.path.abspath(args.make_demo), work)

    stop = threading.Event()
    editor = Editor(folder, args.seconds)
    passes = []
    watch = subprocess.Popen([sync, "--watch", folder], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    threads = [threading.Thread(target=one_shot_loop, args=(sync, folder, stop, passes))
               for _ in range(2)]
    threads.append(threading.Thread(target=editor.run))
    for thread in threads:
        thread.start()
    stop.wait(args.seconds)
    stop.set()
    editor.stop.set()
    for thread in threads:
        thread.join()
    watch.send_signal(signal.SIGINT)
    try:
        watch_status = watch.wait(timeout=60)
    except subprocess.TimeoutExpired:
        watch.kill()
        watch_status = "still running a minute after Ctrl-C"

    found, leftovers = contents_in(folder)
    lost = sorted((save for digest, save in editor.saves.items()
                   if digest not in found and digest not in editor.superseded),
                  key=lambda save: save[1])
    superseded = len(editor.superseded - found)
    kept = len(editor.saves) - len(lost) - superseded
    counts = version_counts(folder)
    for name, counter in lost:
        print("lost: save %d of %s (%d versions of it kept)" % (counter, name, counts.get(name, 0)))
    for name in leftovers:
        print("leftover temporary file: %s" % name)
    if editor.error is not None:
        print("the editor stopped: %s" % editor.error)
    if watch_status != 0:
        print("the watch ended with %s" % watch_status)
    crashed = [status for status in passes if status not in (0, 1)]
    for status in crashed:
        print("a one-shot pass ended with %d" % status)
    final = subprocess.run([sync, folder], capture_output=True, text=True)
    if final.returncode != 0:
        print("the last pass failed:\n" + final.stdout + final.stderr)
    problems = len(lost) + len(leftovers) + (editor.error is not None) + (watch_status != 0) + \
        len(crashed) + (final.returncode != 0)
    print("saves made: %d, kept: %d, superseded by the editor: %d, lost: %d "
          "(%d one-shot passes, at most %d versions of a file)"
          % (len(editor.saves), kept, superseded, len(lost), len(passes),
             max(counts.values(), default=0)))
    if problems:
        print("the folder is left in %s" % work)
    else:
        shutil.rmtree(work)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
