"""The monitoring modules in the running decoder: preview images fetched over the control port
(sizes by ImageMagick's identify), and the calibration port driven as calibration software drives
it (STX/ETX framing, one-byte answers) with the output settings it forces and gives back.

Usage: monitoring_test.py DECODER [unittest arguments]"""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_port_test as cpt  # noqa: E402
from control_port_test import Decoder  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "controlport"))
from orvel_ctl import free_port  # noqa: E402

STX, ETX, ACK, NAK = b"\x02", b"\x03", b"\x06", b"\x15"
FORCED = ("DolbyTunneling", "ForceResolution", "ForceFPS", "forcergb", "videooutbits", "HDR_HDMI")


def identify(data):
    if not shutil.which("identify"):
        return None
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        return subprocess.run(["identify", "-format", "%m %wx%h", f.name], capture_output=True,
                              text=True).stdout


def forced_keys(profile):
    """The six output keys as the profile file holds them: key -> value, absent keys left out."""
    found = {}
    for key in FORCED:
        m = re.search(r'\b%s="([^"]*)"' % key, profile)
        if m:
            found[key] = m.group(1)
    return found


class Previews(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dec = Decoder()

    @classmethod
    def tearDownClass(cls):
        cls.dec.close()

    def fetch(self, word):
        data = b""
        end = time.monotonic() + 10
        while not data and time.monotonic() < end:
            data = self.dec.raw(word)
            time.sleep(0.05)
        return data

    def test_images_and_their_sizes(self):
        bmp, small, full = self.fetch("getbmp"), self.fetch("getjpg"), self.fetch("getfhd")
        self.assertEqual(bmp[:2], b"BM")
        self.assertEqual(int.from_bytes(bmp[2:6], "little"), len(bmp))
        self.assertEqual(small[:2], b"\xff\xd8")
        self.assertEqual(full[:2], b"\xff\xd8")
        if not shutil.which("identify"):
            self.skipTest("ImageMagick's identify is not installed: sizes not checked")
        # the picture on show is the shipped banner: every kind within its limits at the banner's
        # 16:9 (the exact sizes of each source height are the unit tests' part)
        for data, kind, limit in ((bmp, "BMP3", (512, 288)), (small, "JPEG", (512, 288)), (full, "JPEG", (2048, 1080))):
            m = re.match(r"^(\w+) (\d+)x(\d+)$", identify(data))
            self.assertIsNotNone(m)
            w, h = int(m.group(2)), int(m.group(3))
            self.assertEqual(m.group(1), kind)
            self.assertLessEqual(w, limit[0])
            self.assertLessEqual(h, limit[1])
            self.assertEqual(w % 8, 0)
            self.assertAlmostEqual(w / h, 16 / 9, delta=0.1)

    def test_jpeg_activity_and_quality(self):
        self.fetch("getjpg")
        self.assertIn(self.dec.ask("get::jpegisactive"), ("1", "3"))
        self.assertEqual(self.dec.ask("set::jpegsdq::150"), "DONE")
        self.assertIn('JpegSmallQ="150"', self.dec.profile())  # stored as sent, clamped when used


class Calibration(unittest.TestCase):
    """One decoder per test: the calibration session starts with the process."""

    def start(self, **profile):
        self.cal_port = free_port()
        settings = {"EnableCalMAN": 1, "PortCalMAN": self.cal_port}
        settings.update(profile)
        dec = Decoder(**settings)
        self.addCleanup(dec.close)
        dec.wait_log("communication socket opened on port  on port %d" % self.cal_port, 20)
        return dec

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.cal_port), timeout=10)
        self.addCleanup(s.close)
        return s

    def command(self, s, text):
        s.sendall(STX + text.encode() + ETX)
        return s.recv(100)

    def test_commands_and_answers(self):
        dec = self.start()
        s = self.connect()
        self.assertEqual(self.command(s, "INIT:5.7"), ACK)
        answer = self.command(s, "QUERRY")
        self.assertRegex(answer, rb"^\x06\d+,\d+,\d+$")
        self.assertEqual(self.command(s, "RGB_S:1,2,3"), NAK)
        self.assertEqual(self.command(s, "RGB_B:1023,0,0,256"), ACK)
        self.assertEqual(self.command(s, "CONF_LEVEL:Limited"), ACK)
        mark = dec.mark()
        self.assertEqual(self.command(s, "CONF_LEVEL:Limited"), ACK)
        dec.wait_log("Already Legal range", 5)
        self.assertEqual(self.command(s, "NOSUCH"), NAK)
        # two commands in one segment: the first is answered, the second is lost
        s.sendall(STX + b"PNG_SIZE" + ETX + STX + b"QUERRY" + ETX)
        self.assertEqual(s.recv(100), ACK)
        s.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            s.recv(100)
        s.settimeout(10)
        self.assertEqual(self.command(s, "SHUTDOWN"), ACK)
        self.assertEqual(s.recv(100), b"")  # the server ended the connection
        # the next client is served
        s2 = self.connect()
        self.assertEqual(self.command(s2, "INIT:6"), ACK)
        self.assertIn("CmdInit 6", dec.since(mark))

    def test_broken_framing_ends_the_connection(self):
        self.start()
        for junk in (b"x" * 2048, ETX + STX + b"INIT:1" + ETX, STX + b"y" * 2047):
            with self.subTest(junk=junk[:8]):
                s = self.connect()
                s.sendall(junk)
                self.assertEqual(s.recv(100), b"")

    def test_settings_forced_and_given_back(self):
        # videooutbits and forcergb are in the profile before, the other four are not
        dec = self.start(videooutbits=8, forcergb=0)
        before = {"videooutbits": "8", "forcergb": "0"}
        during = forced_keys(dec.profile())
        self.assertEqual(during, {"DolbyTunneling": "0", "ForceResolution": "38402160", "ForceFPS": "24000",
                                  "forcergb": "1", "videooutbits": "10", "HDR_HDMI": "0"})
        s = self.connect()
        mark = dec.mark()
        self.assertEqual(self.command(s, "HDR_ENABLE:True"), ACK)
        dec.wait_log("CalMAN switch to Dolby", 10)
        self.assertEqual(forced_keys(dec.profile())["DolbyTunneling"], "4")
        s.close()
        self.assertEqual(dec.ask("quit"), "1")
        self.assertIsNotNone(dec.wait_exit(20))
        self.assertEqual(forced_keys(dec.profile()), before)
        self.assertIn("Application Restart", dec.since(mark))

    def test_halt_gives_the_settings_back_first(self):
        dec = self.start(ForceFPS=50000)
        self.assertEqual(forced_keys(dec.profile())["ForceFPS"], "24000")
        dec.raw("halt")
        self.assertIsNotNone(dec.wait_exit(20))
        self.assertEqual(forced_keys(dec.profile()), {"ForceFPS": "50000"})


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: monitoring_test.py DECODER [unittest arguments]")
    cpt.DECODER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
