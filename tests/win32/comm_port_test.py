#!/usr/bin/env python3
"""The real torvi.exe and vantrel.exe of one build under Wine, on a pseudo-terminal made to look
like a serial port: bench/idle/serial_preload.cc, loaded into Wine's process, answers the modem
line calls on it, and a COM link of the prefix leads to it (COM7 for the monitor, COM8 for
torvi.exe, each the programs' COM2 by VANTREL_COM2).

    python3 tests/win32/comm_port_test.py BUILD WORK

BUILD is one architecture's build folder (its programs in BUILD/bin); WORK an empty folder of
this run. WINEPREFIX names a booted prefix of this test alone, its own COM links already gone
(the whole shutdown asks every application of the session to close), and DISPLAY the X
display that scripts/win32-test.sh started. The COM links made here lead to the
pseudo-terminals and are taken away again at the end. Every program started here is ended by
its process id. VANTREL_E2E_WINEDEBUG replaces the programs' WINEDEBUG (default: only the
event log's channel, which the checks read), for looking into a failure.
"""
import os
import re
import signal
import subprocess
import sys
import threading
import time

# A line of Wine's debug channels: "[seconds:]thread:class:channel:...".
WINE_DEBUG_LINE = re.compile(r"^([0-9.]+:)?[0-9a-f]{4}:(trace|err|warn|fixme):")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def windows_path(path):
    """Wine's Z: drive is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def compiler_major():
    version = subprocess.run(["c++", "-dumpversion"], capture_output=True, text=True, check=True)
    return version.stdout.strip().split(".")[0]


def build_preload(work):
    """The preload library for both of Wine's process kinds, chosen by the loader's $LIB."""
    source = os.path.join(SOURCE, "bench/idle/serial_preload.cc")
    lib64 = os.path.join(work, "lib/x86_64-linux-gnu")
    lib32 = os.path.join(work, "lib/i386-linux-gnu")
    os.makedirs(lib64)
    os.makedirs(lib32)
    subprocess.run(["c++", "-std=c++20", "-O2", "-shared", "-fPIC", "-o",
                    os.path.join(lib64, "serial_preload.so"), source, "-ldl"], check=True)
    # No 32-bit C library headers of its own are needed: the biarch ones, the 32-bit C library
    # itself (wine32 brings it), nothing else.
    stubs = os.path.join(work, "include32/gnu")
    os.makedirs(stubs)
    open(os.path.join(stubs, "stubs-32.h"), "w").close()
    subprocess.run(["c++", "-m32", "-std=c++20", "-O2", "-shared", "-fPIC", "-nostdlib",
                    "-fno-threadsafe-statics", "-isystem", os.path.join(work, "include32"),
                    "-isystem", "/usr/include/x86_64-linux-gnu/c++/" + compiler_major(),
                    "-isystem", "/usr/include/x86_64-linux-gnu", "-o",
                    os.path.join(lib32, "serial_preload.so"), source,
                    "/usr/lib/i386-linux-gnu/libc.so.6"], check=True)
    return os.path.join(work, "$LIB/serial_preload.so")


class Port:
    """One pseudo-terminal made to look like a serial port, linked as a COM port of the prefix,
    with the files of its CTS and of its loss."""

    def __init__(self, work, name):
        self.name = name
        self.master, slave = os.openpty()
        self.device = os.ttyname(slave)
        os.close(slave)
        self.cts = os.path.join(work, name + ".cts")
        self.lost = os.path.join(work, name + ".lost")
        self.set_cts(False)
        self.link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", name)
        os.symlink(self.device, self.link)

    def close(self):
        os.remove(self.link)
        os.close(self.master)

    def set_cts(self, on):
        with open(self.cts, "w") as out:
            out.write("1" if on else "0")

    def set_lost(self, lost):
        if lost:
            open(self.lost, "w").close()
        elif os.path.exists(self.lost):
            os.remove(self.lost)


class Machine:
    """The ports, the programs started on them and their environment."""

    def __init__(self, build, work):
        self.build = build
        self.work = work
        self.preload = build_preload(work)
        self.ports = {}
        self.started = []
        self.runs = 0
        self.lock = threading.Lock()

    def port(self, name):
        if name not in self.ports:
            self.ports[name] = Port(self.work, name)
        return self.ports[name]

    def close(self):
        for process, _ in self.started:
            if process.poll() is None:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()
        for port in self.ports.values():
            port.close()

    def start(self, program, args, folder, port, err, extra_env=None):
        """`program` of the build with COM2 on `port`; its line changes go to a file of its own
        (a 64-bit program runs in a process of its own behind the one started here)."""
        with self.lock:
            self.runs += 1
            lines = os.path.join(self.work, "lines-%d.log" % self.runs)
        env = dict(os.environ)
        env.update({
            "LD_PRELOAD": self.preload,
            "FAKE_SERIAL_DEVICE": port.device,
            "FAKE_SERIAL_CTS": port.cts,
            "FAKE_SERIAL_LOG": lines,
            "FAKE_SERIAL_LOST": port.lost,
            "VANTREL_COM2": "\\\\.\\" + port.name.upper(),
            # Wine's event log is its debug channel "eventlog".
            "WINEDEBUG": os.environ.get("VANTREL_E2E_WINEDEBUG", "-all,+eventlog"),
        })
        env.update(extra_env or {})
        process = subprocess.Popen(["wine", os.path.join(self.build, "bin", program)] + args,
                                   cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=err)
        with self.lock:
            self.started.append((process, lines))
        return process

    def line_changes(self, process):
        """RTS and DTR as each change by `process` left them: [(time, rts, dtr)]."""
        lines = next(path for started, path in self.started if started is process)
        changes = []
        if os.path.exists(lines):
            for line in open(lines):
                stamp, _, rts, dtr = line.split()
                changes.append((float(stamp), rts == "RTS=1", dtr == "DTR=1"))
        return changes


def read_lines_timed(stream, until):
    """The lines of `stream` with the time each came, until it ends or `until` passes."""
    timed = []
    os.set_blocking(stream.fileno(), False)
    pending = b""
    while time.time() < until:
        try:
            chunk = stream.read()
        except BlockingIOError:
            chunk = None
        if chunk == b"":
            break
        if chunk:
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                timed.append((time.time(), line.decode(errors="replace")))
        time.sleep(0.02)
    if pending:
        timed.append((time.time(), pending.decode(errors="replace")))
    return timed


def wait_for(check, seconds):
    until = time.time() + seconds
    while time.time() < until:
        if check():
            return True
        time.sleep(0.2)
    return check()


def text_of(path):
    return open(path, errors="replace").read() if os.path.exists(path) else ""


class Stop(Exception):
    """A step that the rest of a case needs has failed."""


class Results:
    def __init__(self, name):
        self.name = name
        self.failures = []
        self.lock = threading.Lock()

    def check(self, ok, what, detail=""):
        with self.lock:
            print(("ok   " if ok else "FAIL ") + what + ("" if ok else "\n     " + detail))
            sys.stdout.flush()
            if not ok:
                self.failures.append(what)
        return ok

    def require(self, ok, what, detail=""):
        if not self.check(ok, what, detail):
            raise Stop()


def lose_port_when_raised(machine, port, process, seconds):
    """Takes `port` away once `process` has raised both lines on it, as a pulled adapter."""
    raised = lambda: (True, True) in [(rts, dtr) for _, rts, dtr in machine.line_changes(process)]
    if wait_for(raised, seconds):
        port.set_lost(True)


def torvi_cases(machine, results):
    """torvi.exe on the port: the lines it leaves, what it says, and its end within a second of
    its last line, also when the port is lost before it starts or while its lines are up."""
    banner = re.escape("torvi.c version 1.0 Com Port Address: 02f8")
    restored = re.escape("Power was restored - restarting Windows")
    not_restarted = re.escape("Power failed and failed to restart Windows")
    cannot_use = re.escape("cannot use COM2 (\\\\.\\COM8): ") + ".+"
    gone = re.escape("COM2 (\\\\.\\COM8) is gone: no CTS until it is back")
    cases = [
        # args, the port lost ("start": before the start, "raised": once both lines are up),
        # seconds at most, both lines up at a time, the lines at the end (RTS, DTR) or None when
        # it drives none, the lines of its output that must come in this order (regular
        # expressions), the last one its last line
        (["com2"], None, 20, False, (True, False), [banner]),
        (["com2", "off"], None, 40, True, (False, False), [banner, restored, not_restarted]),
        (["com2"], "start", 20, False, None, [banner, cannot_use]),
        (["com2", "off"], "raised", 40, True, (True, True),
         [banner, restored, gone, not_restarted]),
    ]
    port = machine.port("com8")
    for args, lost, seconds, both_up, last_lines, expected in cases:
        name = "torvi.exe " + " ".join(args) + {
            None: "", "start": ", the port lost before it starts",
            "raised": ", the port lost with both lines up"}[lost]
        folder = os.path.join(machine.work, "torvi-" + "-".join(args + ([lost] if lost else [])))
        os.makedirs(folder)
        port.set_lost(lost == "start")
        process = machine.start("torvi.exe", args, folder, port, subprocess.STDOUT)
        loser = None
        if lost == "raised":
            loser = threading.Thread(target=lose_port_when_raised,
                                     args=(machine, port, process, seconds))
            loser.start()
        output = read_lines_timed(process.stdout, time.time() + seconds)
        ended = wait_for(lambda: process.poll() is not None, 2)
        end = time.time()
        if loser:
            loser.join()
        port.set_lost(False)
        ours = [(t, text.strip("\r ")) for t, text in output if not WINE_DEBUG_LINE.match(text)]
        results.check(ended and process.returncode == 0, name + ": ends with status 0",
                      "status %s" % process.poll())
        said = [text.split("\r")[-1] for _, text in ours]
        at = 0
        for line in said:
            if at < len(expected) and re.fullmatch(expected[at], line):
                at += 1
        results.check(at == len(expected) and bool(said) and re.fullmatch(expected[-1], said[-1]),
                      name + ": what it says", repr(said[-6:]))
        if ours:
            results.check(end - ours[-1][0] < 1.0, name + ": ends within a second of its last line",
                          "%.2f s" % (end - ours[-1][0]))
        changes = [(rts, dtr) for _, rts, dtr in machine.line_changes(process)]
        results.check((changes[-1:] == [last_lines] if last_lines else not changes) and
                      ((True, True) in changes) == both_up, name + ": the lines it drives",
                      repr(changes))


def write_settings(machine, windows, work):
    with open(os.path.join(windows, "VANTREL.INI"), "w", newline="\r\n") as out:
        out.write("[vantrel]\nDirectory=%s\nComport=2\nWindowsIO=1\nMessageFunction=0\n"
                  "UPSFunction=1\nUPSShutdowntime=0\nUPSProgram=no-such-program.exe\n"
                  % windows_path(work))


def shutdown_case(machine, results):
    """A lost port, and then a whole shutdown of vantrel.exe that Windows does not carry out."""
    windows = os.path.join(machine.work, "windows")
    work = os.path.join(machine.work, "monitor")
    os.makedirs(windows)
    os.makedirs(work)
    write_settings(machine, windows, work)
    settings = {"VANTREL_WINDIR": windows_path(windows)}
    port = machine.port("com7")
    log = os.path.join(work, "VANTREL.LOG")
    err_path = os.path.join(machine.work, "vantrel.err")
    # Another application, and a hidden window and a tool window of other processes, which are
    # no applications.
    machine.start("fax_program.exe", ["View Fax"], work, port, subprocess.DEVNULL)
    hidden = machine.start("fax_program.exe", ["Hidden Fax", "--hidden"], work, port,
                           subprocess.DEVNULL)
    tool = machine.start("fax_program.exe", ["Tool Fax", "--tool"], work, port,
                         subprocess.DEVNULL)
    with open(err_path, "wb") as err:
        monitor = machine.start("vantrel.exe", [], work, port, err, settings)
    err_text = lambda: text_of(err_path)
    results.require(wait_for(lambda: "System booted" in text_of(log), 60), "vantrel.exe starts",
                  text_of(log) + err_text())
    port.set_lost(True)
    results.require(wait_for(lambda: "is gone: no CTS until it is back" in err_text(), 40),
                  "a lost port is reported on the standard error", err_text())
    port.set_lost(False)
    port.set_cts(True)  # the supply runs on battery
    results.require(wait_for(lambda: "is back: port reopened" in err_text(), 40),
                  "the port is found again", err_text())
    results.require(wait_for(lambda: "Killing Windows & Power to UPS" in text_of(log), 150),
                  "the shutdown reaches its last stage", text_of(log))
    raised = lambda: any(dtr for _, _, dtr in machine.line_changes(monitor))
    results.require(wait_for(raised, 60), "DTR is raised at the end",
                    "running: %s\n%s\n%s" % (monitor.poll() is None, text_of(log)[-600:],
                                               err_text()[-1500:]))
    time.sleep(3)
    changes = machine.line_changes(monitor)
    results.check(bool(changes) and changes[-1][2] and monitor.poll() is None,
                  "DTR is held raised with the port open", repr(changes))
    text = text_of(log)
    results.check("Closing Window: View Fax" in text and "Hidden Fax" not in text and
                  "Tool Fax" not in text, "only the visible application is asked to close", text)
    results.check(hidden.poll() is None, "the process of the hidden window runs on")
    results.check(tool.poll() is None, "the process of the tool window runs on")
    errors = err_text()
    refused = "Windows did not end the session (nothing came within 30 seconds)"
    results.check(refused in errors, "the refused end is reported", errors)
    # Wine's event log writes an entry's text on its debug channel of the entry's kind: error
    # "err", warning "warn", information "trace".
    events = [line for line in errors.splitlines() if ":eventlog:" in line]
    for part, kind in [("is gone: no CTS until it is back", "warn"),
                       ("is back: port reopened", "trace"), (refused, "err")]:
        results.check(any(part in line and ":%s:eventlog:" % kind in line for line in events),
                      "the event log has, as %s: %s" % (kind, part), "\n".join(events))


def fatal_start_case(machine, results):
    """A start without its port: the "Fatal Error" reaches the event log."""
    work = os.path.join(machine.work, "monitor")
    err_path = os.path.join(machine.work, "fatal.err")
    missing = {"VANTREL_WINDIR": windows_path(os.path.join(machine.work, "windows")),
               "VANTREL_COM2": "\\\\.\\COM9"}
    with open(err_path, "wb") as err:
        monitor = machine.start("vantrel.exe", [], work, machine.port("com7"), err, missing)
    wanted = "Fatal Error: Couldn't open COMM port"
    seen = wait_for(lambda: any(wanted in line and ":err:eventlog:" in line
                                for line in text_of(err_path).splitlines()), 30)
    results.check(seen, "a failed start is in the event log as an error", text_of(err_path))
    os.kill(monitor.pid, signal.SIGKILL)
    monitor.wait()


def stop_on_term(signum, frame):
    raise SystemExit(1)  # the programs are ended by the finally below


def main():
    signal.signal(signal.SIGTERM, stop_on_term)
    build, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    results = Results(build)
    machine = Machine(build, work)
    def run(case):
        try:
            case(machine, results)
        except Stop:
            pass

    try:
        # torvi.exe on a port of its own beside the monitor's cases, which take minutes.
        torvi = threading.Thread(target=run, args=(torvi_cases,))
        torvi.start()
        run(shutdown_case)
        run(fatal_start_case)
        torvi.join()
    finally:
        machine.close()
    if results.failures:
        print("%s: %d failed" % (build, len(results.failures)))
        return 1
    print("%s: the real programs on the port passed" % build)
    return 0


if __name__ == "__main__":
    sys.exit(main())
