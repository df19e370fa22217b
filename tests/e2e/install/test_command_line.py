"""larkfold --help and --version answer on the command line alone: no display, no session bus."""
import os
import subprocess
import unittest

LARKFOLD = os.environ["LRK_BIN"]
VERSION = os.environ["LRK_VERSION"]


def run(*args):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
    return subprocess.run([LARKFOLD, *args], env=env, capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL)


class CommandLine(unittest.TestCase):
    def test_version_prints_the_version_and_exits_0(self):
        for args in (["--version"], ["--version", "larkfold://open/x"]):
            with self.subTest(args=args):
                out = run(*args)
                self.assertEqual((out.returncode, out.stdout, out.stderr),
                                 (0, "larkfold %s\n" % VERSION, ""))

    def test_help_lists_the_options_and_exits_0(self):
        for flag in ("--help", "-h"):
            with self.subTest(flag=flag):
                out = run(flag)
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertIn("Usage:", out.stdout)
                self.assertIn("[URL…]", out.stdout)
                for option in ("--help", "--version"):
                    self.assertIn(option, out.stdout)
                self.assertEqual(out.stderr, "")


if __name__ == "__main__":
    unittest.main(verbosity=2)
