#!/usr/bin/python3
"""The program as the Debian package installs it.

The package named in ROLLCALL_PACKAGE (scripts/test.sh builds one) is unpacked into a
scratch directory that a read-only mount protects, as /usr/bin protects an installed
copy, and started with a scratch home, as the desktop's menu starts it. The window is
observed and driven from outside, through the accessibility bus (AT-SPI) that screen
readers use: the program runs exactly as installed, and a message box shows up there
as a second window of the program.

Runs in a private mount namespace (the read-only mount vanishes with it) and on a
private D-Bus session; speech goes to a private runtime directory and is not listened to.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SKIP = 77

if os.environ.get("ROLLCALL_PRIVATE_NAMESPACE") != "1":
    if not os.environ.get("ROLLCALL_PACKAGE"):
        print("SKIP: no package; scripts/test.sh builds one and names it in ROLLCALL_PACKAGE")
        sys.exit(SKIP)
    namespace = ["unshare", "--mount", "--propagation", "private"]
    if os.getuid() != 0:
        namespace.append("--map-root-user")
    os.environ["ROLLCALL_PRIVATE_NAMESPACE"] = "1"
    os.execvp(namespace[0], namespace + ["dbus-run-session", "--", sys.executable] + sys.argv)

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

CAPTION = "澄枫语音点名软件 1.0"
LIST = "张三\n李四\n王五\n赵六\n".encode()
VOICE_ON = b"[Convention]\nSpeak=1\n"
VOICE_OFF = b"[Convention]\nSpeak=0\n"


def wait_for(condition, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def text_of(accessible):
    """All the names in a window, to say what a box said."""
    names = [accessible.get_name()]
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            names += text_of(child)
    return [name for name in names if name]


def read(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(content)


def ended(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def stop_speech_servers():
    """Speech servers started in this test's runtime directory, none other: ended, and
    gone before the next start, so that no start meets one that is shutting down."""
    mine = ("XDG_RUNTIME_DIR=" + os.environ["XDG_RUNTIME_DIR"]).encode()
    found = subprocess.run(["pgrep", "-f", "bin/speech-dispatcher"], capture_output=True).stdout.split()
    for pid in map(int, found):
        try:
            with open("/proc/%d/environ" % pid, "rb") as environ:
                if mine not in environ.read().split(b"\0"):
                    continue
            group = os.getpgid(pid)
            if group == os.getpgid(0):
                os.kill(pid, signal.SIGKILL)
            else:
                os.killpg(group, signal.SIGKILL)  # with its synthesis modules
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
        wait_for(lambda: ended(pid), "speech server %d to end" % pid)


class Program:
    """One run of the program, seen through the accessibility bus."""

    def __init__(self, binary, home, session):
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        environment.update(session)
        environment.update(HOME=home, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                           LANG="C.UTF-8", LC_ALL="C.UTF-8")
        # Started from the menu: in the home directory, output nowhere to be seen.
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen([binary], cwd=home, env=environment,
                                        stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.application = wait_for(self._find_application, "the program on the accessibility bus")
        # A box at start-up comes before the main window and keeps it from showing.
        try:
            self.window = wait_for(self._main_window, "the main window")
        except AssertionError as error:
            raise AssertionError("%s; shown instead: %s" % (error, [text_of(w) for w in self.windows()]))

    def _main_window(self):
        return next((window for window in self.windows() if window.get_name() == CAPTION), None)

    def _find_application(self):
        if self.process.poll() is not None:
            raise AssertionError("the program ended: " + self.output())
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(index)
            if application is not None and application.get_process_id() == self.process.pid:
                application.set_cache_mask(Atspi.Cache.NONE)
                return application
        return None

    def windows(self):
        """The program's top-level windows that are showing: the main window, and any box."""
        children = (self.application.get_child_at_index(i) for i in range(self.application.get_child_count()))
        return [child for child in children
                if child is not None and child.get_state_set().contains(Atspi.StateType.SHOWING)]

    def control(self, role, name=None):
        def matches(accessible):
            return accessible.get_role() == role and (name is None or accessible.get_name() == name)

        def search(accessible):
            for index in range(accessible.get_child_count()):
                child = accessible.get_child_at_index(index)
                if child is None:
                    continue
                if matches(child):
                    return child
                found = search(child)
                if found:
                    return found
            return None

        return wait_for(lambda: search(self.window), "%s %s" % (role.value_nick, name or ""))

    def checked(self, name):
        return self.control(Atspi.Role.CHECK_BOX, name).get_state_set().contains(Atspi.StateType.CHECKED)

    def press(self, role, name):
        self.control(role, name).do_action(0)

    def shown_name(self):
        return self.control(Atspi.Role.LABEL).get_name()

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def quit(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
            stop_speech_servers()
        self.log.close()


class InstalledPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="rollcall-installed-")
        # The runtime directory moves; the session's sound server stays where it is,
        # as a desktop's does, so the voice has somewhere to speak.
        info = subprocess.run(["pactl", "info"], capture_output=True, text=True)
        for line in info.stdout.splitlines():
            if line.startswith("Server String: "):
                os.environ["PULSE_SERVER"] = line[len("Server String: "):]
        os.environ["XDG_RUNTIME_DIR"] = os.path.join(cls.scratch, "runtime")
        os.mkdir(os.environ["XDG_RUNTIME_DIR"], 0o700)
        cls.root = os.path.join(cls.scratch, "root")
        subprocess.run(["dpkg-deb", "-x", os.environ["ROLLCALL_PACKAGE"], cls.root], check=True)
        subprocess.run(["mount", "--bind", cls.root, cls.root], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", cls.root], check=True)
        cls.binary = os.path.join(cls.root, "usr/bin/rollcall")
        cls.servers = []
        cls.x11 = {"QT_QPA_PLATFORM": "xcb", "DISPLAY": cls._start_xvfb()}

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers:
            server.terminate()
            server.wait(10)
        subprocess.run(["umount", cls.root], check=False)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    @classmethod
    def _start_xvfb(cls):
        reader, writer = os.pipe()
        # Without -noreset the server resets as each run's last client leaves, and
        # the next run may connect in the middle of it.
        server = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp", "-noreset"],
                                  pass_fds=[writer], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(writer)
        cls.servers.append(server)
        with os.fdopen(reader) as number:
            return ":" + number.readline().strip()

    @classmethod
    def _start_weston(cls):
        socket = "rollcall-wayland"
        server = subprocess.Popen(["weston", "--backend=headless-backend.so", "--use-pixman", "--no-config",
                                   "--socket=" + socket, "--width=1280", "--height=1024"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.servers.append(server)
        wait_for(lambda: os.path.exists(os.path.join(os.environ["XDG_RUNTIME_DIR"], socket)), "weston's socket")
        return socket

    def new_home(self, name):
        home = os.path.join(self.scratch, name)
        write(os.path.join(home, "名单.txt"), LIST)
        return home

    def start(self, home, binary=None, session=None):
        program = Program(binary or self.binary, home, session or self.x11)
        self.addCleanup(program.quit)
        return program

    def assertNoBox(self, program):
        boxes = [text_of(window) for window in program.windows() if window.get_name() != CAPTION]
        self.assertEqual(boxes, [], "a box was shown\n" + program.output())

    def assertRolls(self, program):
        program.press(Atspi.Role.PUSH_BUTTON, "开始")
        seen = set()
        wait_for(lambda: seen.add(program.shown_name()) or len(seen) >= 3, "names running through the display")
        program.press(Atspi.Role.PUSH_BUTTON, "就你了")
        program.control(Atspi.Role.PUSH_BUTTON, "开始")
        chosen = program.shown_name()
        self.assertIn(chosen, LIST.decode().split())
        time.sleep(0.3)
        self.assertEqual(program.shown_name(), chosen, "the roll did not stop")

    def test_read_only_mount_stops_even_root(self):
        with self.assertRaises(OSError):
            write(os.path.join(self.root, "usr/bin/Config.ini"), VOICE_ON)

    def test_installed_copy_keeps_the_voice_choice_per_user(self):
        home = self.new_home("home-installed")
        settings = os.path.join(home, ".config/rollcall/Config.ini")

        first = self.start(home)
        wait_for(lambda: read(settings) == VOICE_ON, "the voice choice in " + settings)
        self.assertTrue(first.checked("语音"))
        self.assertNoBox(first)
        first.press(Atspi.Role.CHECK_BOX, "语音")
        wait_for(lambda: read(settings) == VOICE_OFF, "the voice turned off in " + settings)
        self.assertNoBox(first)
        first.quit()

        second = self.start(home)
        self.assertFalse(second.checked("语音"))
        self.assertNoBox(second)
        self.assertEqual(read(settings), VOICE_OFF)
        self.assertFalse(os.path.exists(os.path.join(self.root, "usr/bin/Config.ini")))

    def test_xdg_config_home_moves_the_settings(self):
        home = self.new_home("home-xdg")
        config = os.path.join(self.scratch, "elsewhere")
        self.start(home, session=dict(self.x11, XDG_CONFIG_HOME=config))
        wait_for(lambda: read(os.path.join(config, "rollcall/Config.ini")) == VOICE_ON, "the per-user file")
        self.assertFalse(os.path.exists(os.path.join(home, ".config")))

    def test_portable_copy_keeps_the_file_beside_it(self):
        home = self.new_home("home-portable")
        portable = os.path.join(self.scratch, "portable")
        os.mkdir(portable)
        shutil.copy2(self.binary, portable)

        program = self.start(home, binary=os.path.join(portable, "rollcall"))
        wait_for(lambda: read(os.path.join(portable, "Config.ini")) == VOICE_ON, "Config.ini beside the program")
        self.assertNoBox(program)
        self.assertFalse(os.path.exists(os.path.join(home, ".config/rollcall")))

    def test_window_shows_and_rolls_on_x11(self):
        home = self.new_home("home-x11")
        write(os.path.join(home, ".config/rollcall/Config.ini"), VOICE_OFF)
        program = self.start(home)
        self.assertNoBox(program)
        self.assertRolls(program)
        self.assertNoBox(program)

    def test_window_shows_and_rolls_on_wayland(self):
        home = self.new_home("home-wayland")
        write(os.path.join(home, ".config/rollcall/Config.ini"), VOICE_OFF)
        wayland = {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": self._start_weston()}
        program = self.start(home, session=wayland)
        self.assertNoBox(program)
        extents = program.window.get_extents(Atspi.CoordType.WINDOW)
        self.assertEqual((extents.width, extents.height), self.x11_window_size())
        self.assertRolls(program)
        self.assertNoBox(program)

    def x11_window_size(self):
        program = self.start(self.new_home("home-size"))
        extents = program.window.get_extents(Atspi.CoordType.SCREEN)
        program.quit()
        return (extents.width, extents.height)


if __name__ == "__main__":
    unittest.main(verbosity=2)
