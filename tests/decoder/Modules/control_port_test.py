"""The decoder's control port over loopback, driven by the console's way of talking to it
(tests/tools/controlport/orvel_ctl.py): grammar, plain commands, every key's get and set with its
restart rule, the menu paths, access modes and the safety rules.

Usage: control_port_test.py DECODER [unittest arguments]"""

import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "controlport"))
from orvel_ctl import ask, escape, free_port, send_command  # noqa: E402

DECODER = None
STREAMSENDER = os.environ.get("ORVEL_STREAMSENDER", "")
SECTION = "DA_4Z_OROZUZA"


class Decoder:
    """One orvel-decoder process with its own HOME, profile, control port and stream port."""

    def __init__(self, args=(), ready="socket prepared on port %(port)d", **profile):
        self.home = tempfile.mkdtemp(prefix="orvel-ctl-")
        self.port = free_port()
        self.udp = free_port()
        self.profile_path = os.path.join(self.home, "decoder.xml")
        settings = {
            "PHPDECODER": self.port,
            "TargetPort": self.udp,
            # Session codes and server names resolve on this machine only.
            "RelayServers": "L,localhost,127.0.0.1,this computer",
            "RelayDomain": "",
            "httpport": free_port(),
            "PortCalMAN": free_port(),
        }
        settings.update(profile)
        self.port = int(settings["PHPDECODER"])
        attrs = " ".join("%s=%s" % (k, quoteattr(str(v))) for k, v in settings.items())
        with open(self.profile_path, "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>\n<root>\n <%s %s/>\n</root>\n'
                    % (SECTION, attrs))
        self.log_path = os.path.join(self.home, "stdout.txt")
        env = dict(os.environ, HOME=self.home, ORVEL_NO_RT="1", TZ="UTC")
        for name in ("ORVEL_TEST_PROBE", "ORVEL_TEST_TRANSPORT_FAIL"):
            env.pop(name, None)
        self.out = open(self.log_path, "wb")
        self.proc = subprocess.Popen([DECODER, "-xml", self.profile_path] + list(args), cwd=self.home, env=env,
                                     stdout=self.out, stderr=subprocess.STDOUT)
        self.wait_log(ready % {"port": self.port}, 20)

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("latin-1")

    def mark(self):
        return len(self.log())

    def since(self, mark):
        return self.log()[mark:]

    def wait_log(self, text, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if text in self.log():
                return True
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError("decoder log never showed %r:\n%s" % (text, self.log()[-3000:]))

    def ask(self, command, **kw):
        return ask(command, self.port, **kw)

    def raw(self, command, **kw):
        return send_command(command, self.port, **kw)

    def profile(self):
        with open(self.profile_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_exit(self, seconds=15):
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            if self.wait_exit(10) is None:
                self.proc.kill()
                self.proc.wait()
        self.out.close()
        shutil.rmtree(self.home, ignore_errors=True)


def restarted(text, reason):
    return ("Application Restart, reason : %s" % reason) in text


class DecoderCase(unittest.TestCase):
    profile = {}

    @classmethod
    def setUpClass(cls):
        cls.dec = Decoder(**cls.profile)

    @classmethod
    def tearDownClass(cls):
        cls.dec.close()

    def check_table(self, rows):
        for command, want in rows:
            with self.subTest(command=command[:60]):
                got = self.dec.ask(command)
                if hasattr(want, "match"):
                    self.assertIsNotNone(got)
                    self.assertRegex(got, want)
                else:
                    self.assertEqual(got, want)


class Grammar(DecoderCase):
    def test_requests(self):
        self.check_table([
            ("get::port", str(self.dec.udp)),
            ("get::PORT", str(self.dec.udp)),          # keys are case-insensitive
            ("get::JITTER", re.compile(r"^-?\d+$")),
            ("GET::port", "unsupported"),              # prefixes are not
            ("Get::port", "unsupported"),
            ("get::", "unsupported"),                  # five characters: a plain word
            ("get::jitter:5", "unsupported"),          # a single ':' after the key
            ("get::" + "k" * 128, "unsupported"),      # key too long
            ("get::" + "k" * 127, "unknown"),
            ("get::::x", "unsupported"),               # empty key
            ("jitter", "unsupported"),                 # a key without prefix is a plain word
            ("get::nosuchkey", "unknown"),
            ("set::nosuchkey::1", "unknown"),
            ("get::1stkey", "unknown"),                # not a letter: handler table, then menu
            ("get::zzz", "unknown"),
            ("get::dec_net", "unknown"),
            ("get::LUT_1d_file", "unknown"),
            ("get::Meta_KitName", "unknown"),
            ("get::EncryptionState::x", re.compile(r"^[0-4]$")),  # a value the key ignores
            ("get::stats_int_whatever", "N/A"),
            ("get::systemfoo", "unknown"),             # "system..." other than the four goes on
            ("get::audiolevelANY", "0"),
            ("set::audiolevels::1", "unknown"),        # get only
            ("set::LatencyInfo::1", "unknown"),
            ("get::DolbyInfoXYZ", "None"),
        ])

    def test_answer_form(self):
        # One "result=" value per answer, nothing else.
        self.assertEqual(self.dec.raw("get::port"), b"result=%d" % self.dec.udp)
        self.assertEqual(self.dec.raw("get::nosuchkey"), b"result=unknown")
        self.assertEqual(self.dec.raw("set::clearlog"), b"result=")


class RequestBytes(DecoderCase):
    def test_length_limit(self):
        # 2046 bytes are a request, 2047 are not: closed without a byte.
        self.assertEqual(self.dec.raw("get::" + "k" * 2041), b"result=unsupported")
        self.assertEqual(self.dec.raw("get::" + "k" * 2042), b"")
        self.assertEqual(self.dec.raw("get::" + "k" * 3000), b"")

    def test_trailing_nul(self):
        self.assertEqual(self.dec.ask(b"get::port\0"), str(self.dec.udp))
        self.assertEqual(self.dec.ask(b"get::" + b"k" * 2040 + b"\0"), "unsupported")  # 2046 with the NUL

    def test_silent_client_is_dropped_and_the_next_served(self):
        with socket.create_connection(("127.0.0.1", self.dec.port)) as silent:
            silent.settimeout(20)
            start = time.monotonic()
            self.assertEqual(silent.recv(100), b"")  # closed unanswered
            waited = time.monotonic() - start
        self.assertGreater(waited, 2.0)
        self.assertLess(waited, 15.0)
        self.assertEqual(self.dec.ask("get::port"), str(self.dec.udp))

    def test_empty_request_closes(self):
        with socket.create_connection(("127.0.0.1", self.dec.port)) as s:
            s.shutdown(socket.SHUT_WR)
            s.settimeout(20)
            self.assertEqual(s.recv(100), b"")


class PlainCommands(DecoderCase):
    def test_words(self):
        self.check_table([
            ("isrestarting", "unsupported"),
            ("start", "unsupported"),
            ("getlogx", "unsupported"),
            ("CheckLutFile::/nonexistent.cube", "ERR"),
            ("CheckLutFile::/dev/zero", "ERR"),
        ])
        # the image bytes are the whole answer (the preview's own tests check the pictures)
        for word, magic in (("getbmp", b"BM"), ("getjpg", b"\xff\xd8"), ("getfhd", b"\xff\xd8"),
                            ("GETBMP-more", b"BM")):
            with self.subTest(word=word):
                # the start picture of each kind is encoded on the preview thread: it may still come
                image, end = b"", time.monotonic() + 15
                while not image and time.monotonic() < end:
                    image = self.dec.raw(word)
                    time.sleep(0.05)
                self.assertEqual(image[:2], magic)

    def test_restart(self):
        mark = self.dec.mark()
        self.assertEqual(self.dec.ask("RESTART"), "1")
        self.assertTrue(restarted(self.dec.since(mark), "PHP: command restart"))

    def test_getlog(self):
        # The first fetch switches network logging on; later lines are sent raw, once each.
        self.dec.raw("getlog")
        self.assertEqual(self.dec.ask("set::action::9999"), "NONE")
        log = self.dec.raw("getlog")
        self.assertIn(b"Unhandled LCD ID #9999", log)
        self.assertFalse(log.startswith(b"result="))
        self.assertNotIn(b"Unhandled LCD ID #9999", self.dec.raw("getlog"))


class ProcessEnd(unittest.TestCase):
    """Requests that end the process, each on a decoder of its own."""

    def run_ending(self, command, answer, status, **profile):
        dec = Decoder(**profile)
        try:
            self.assertEqual(dec.raw(command), answer)
            self.assertEqual(dec.wait_exit(20), status, dec.log()[-2000:])
            return dec.log()
        finally:
            dec.close()

    def test_quit(self):
        log = self.run_ending("quit", b"result=1", 0)
        self.assertIn("Service QUIT request", log)

    def test_halt(self):
        log = self.run_ending("HALT", b"", 128)
        self.assertIn("Service HALT request", log)

    def test_logging_stores_and_ends(self):
        dec = Decoder()
        try:
            self.assertEqual(dec.ask("set::logging::4"), "DONE")
            self.assertEqual(dec.wait_exit(20), 0)
            self.assertIn('LOG="4"', dec.profile())
        finally:
            dec.close()

    def test_menu_restart_path(self):
        log = self.run_ending("set::NETWORK::RESTART", b"result=NONE", 0)
        self.assertIn("MENU RESTART 1001", log)


class Lifecycle(unittest.TestCase):
    def test_disabled(self):
        # The options that disable the port, and a port of 0.
        for args, profile, line in ((["-nophp"], {}, "PHP Module disabled"),
                                    (["-test"], {}, "PHP Module disabled"),
                                    ([], {"PHPDECODER": 0}, "PHP subsystem Initialized, port # 0")):
            with self.subTest(args=args, profile=profile):
                dec = Decoder(args=args, ready=line, **profile)
                try:
                    dec.wait_log("MAIN", 10)
                    time.sleep(0.5)
                    self.assertNotIn("PHP Sender", dec.log())
                    self.assertIsNone(send_command("get::port", dec.port))
                finally:
                    dec.close()

    def test_ip_stop(self):
        # On a decoder of its own, once its network input runs: no restart can start it again.
        dec = Decoder(ready="IP transport sockets initialized")
        try:
            self.assertEqual(dec.ask("get::IpStop"), "0")
            self.assertEqual(dec.ask("set::IpStop"), "DONE")
            self.assertEqual(dec.ask("get::IpStop"), "1")
        finally:
            dec.close()

    def test_second_decoder_waits_for_the_port(self):
        first = Decoder()
        second = None
        try:
            second = Decoder(ready="bind to port %(port)d failed", PHPDECODER=first.port)
            self.assertEqual(first.ask("quit"), "1")
            self.assertEqual(first.wait_exit(20), 0)
            second.wait_log("socket prepared on port %d" % first.port, 10)
            self.assertEqual(ask("get::port", first.port), str(second.udp))
        finally:
            first.close()
            if second:
                second.close()


# key, profile key, default, value to set, restart message (None: no restart)
STORED = [
    ("DolbyUHDonly", "DolbyUHDonly", "1", "0", None),
    ("forcergb", "forcergb", "0", "1", None),
    ("ForceColorSpace", "ForceColorSpace", "0", "3", None),
    ("ForceRangeInput", "ForceRangeInput", "-1", "1", None),
    ("ForceTransFunc", "ForceTransFunc", "-1", "2", None),
    ("ForceDolbyMin", "ForceDolbyMin", "0.01", "0.02", None),
    ("ForceDolbyMax", "ForceDolbyMax", "2935", "1000", None),
    ("ForceDolbyAvg", "ForceDolbyAvg", "14", "15", None),
    ("ForceMasterMax", "ForceMasterMax", "4000", "1000", None),
    ("ForceMasterMin", "ForceMasterMin", "0.005", "0.05", None),
    ("HDR_HDMI", "HDR_HDMI", "0", "1", None),
    ("MulticastIP", "MulticastIP", "224.1.1.1", "224.1.1.7", None),
    ("SecondIP", "SecondIP", "", "10.1.2.3", None),
    ("SDILink", "SDILink", "0", "2", None),
    ("UsePSF", "UsePSF", "0", "1", None),
    ("videooutbits", "videooutbits", "10", "12", None),
    ("videooutrange", "videooutrange", "-1", "1", None),
    ("videooutmatrix", "videooutmatrix", "0", "1", None),
    ("VANC_DID_0", "VANC_DID_0", "0", "65", None),
    ("VANC_DID_3", "VANC_DID_3", "0", "66", None),
    ("VANC_LINE_1", "VANC_LINE_1", "0", "9", None),
    ("VANC_LINE_3", "VANC_LINE_3", "0", "10", None),
    ("systemname", "systemname", "UndefinedSystemName", "Studio A", None),
    ("system", "systemname", "Studio A", "Studio B", None),
    ("systemlocation", "systemlocation", "UndefinedSystemLocation", "Rack 3", None),
    ("systemserial", "systemserial", "UndefinedSystemSerial", "SN-1", None),
    ("av_sync", "AV_SyncAdjust", "0", "2", None),
    ("closed_caption", "EnableCCOutput", "1", "0", None),
    ("ForceNoMeta", "ForceNoMeta", "0", "1", None),
    ("Freeze", "Freeze", "0", "2", None),
    ("horizontal_ref", "AV_TimingRefAdjustH", "0", "-3", None),
    ("vertical_ref", "AV_TimingRefAdjust", "0", "4", None),
    ("NTSCJ", "NTSCJ", "0", "1", None),
    ("standby_video", "EnableStandByImage", "1", "0", None),
    ("show_audio", "ShowAudioLevel", "0", "1", None),
    ("ShowTextInfo", "ShowTextInfo", "0", "1", None),
    ("TZW", "TZW", "0", "1", None),
    ("jpegsdq", "JpegSmallQ", "70", "60", None),
    ("jpeghdq", "JpegFullQ", "80", "90", None),
    ("autojittertimeout", "AUTOJITTERTIMEOUT", "10", "30", "PHP: AUTOJITTERTIMEOUT"),
    ("AudioOrder", "AudioOrder", "", "1,0", "PHP: AudioOrder"),
    ("anyport", "RandomizeUDP", "0", "1", "PHP: RandomizeUDP"),
    ("CdiPort", "CdiPort", "5000", "5002", "PHP: CDI Port"),
    ("CdiAddr", "CdiAddr", "", "127.0.0.9", "PHP: CDI Addr"),
    ("CdiDstPort", "CdiDstPort", "5000", "5004", "PHP: CDI Port"),
    ("CdiDstAddr", "CdiDstAddr", "", "127.0.0.8", "PHP: CDI Addr"),
    ("DisableDownmix", "DisableDownmix", "0", "1", "PHP: DisableDownmix"),
    ("DownmixType", "SwapRC", "0", "1", "PHP: DownmixType"),
    ("DownmixForce", "DownmixForce", "0", "1", "PHP: DownmixForce"),
    ("enable_24bits", "Enable24BitsAudio", "1", "0", "PHP: Enable24BitsAudio"),
    ("EnableCalMAN", "EnableCalMAN", "0", "1", "PHP: EnableCalMAN"),
    ("EnableATC", "EnableATC", "1", "0", "PHP: EnableATC"),
    ("InvertFields", "InvertFields", "2", "1", "PHP: InvertFields"),
    ("NoDciOutput", "NoDciOutput", "0", "1", "PHP: NoDciOutput"),
    ("PreviewLut", "PreviewLut", "0", "1", "PHP: PreviewLut"),
    ("PreviewEnable", "PreviewEnable", "1", "0", "PHP: PreviewEnable"),
    ("sdi_aud_channels", "SdiAudChannels", "6", "8", "PHP: SdiAudChannels"),
    ("vanc", "EnableVANC", "0", "1", "PHP: EnableVANC"),
]


class StoredKeys(DecoderCase):
    def test_round_trip_and_restart(self):
        for key, prof, default, value, restart in STORED:
            with self.subTest(key=key):
                self.assertEqual(self.dec.ask("get::" + key), default)
                mark = self.dec.mark()
                self.assertEqual(self.dec.ask("set::%s::%s" % (key, value)), "DONE")
                self.assertEqual(self.dec.ask("get::" + key.upper()), value)
                self.assertIn("%s=%s" % (prof, quoteattr(value)), self.dec.profile())
                said = self.dec.since(mark)
                if restart:
                    self.assertTrue(restarted(said, restart), said)
                else:
                    self.assertNotIn("Application Restart", said)

    def test_values_are_stored_as_sent(self):
        # Markup characters and a value holding "::" come back unchanged; the profile stays whole.
        for value in ('<"&>', "a::b", "x'y", "  spaced  "):
            with self.subTest(value=value):
                self.assertEqual(self.dec.ask("set::systemlocation::" + value), "DONE")
                self.assertEqual(self.dec.ask("get::systemlocation"), value)
        self.assertEqual(self.dec.ask("set::systemlocation::" + "v" * 400), "DONE")
        self.assertEqual(self.dec.ask("get::systemlocation"), "v" * 255)  # answered cut at 255


class RestartOnChange(DecoderCase):
    def test_rows(self):
        udp = str(self.dec.udp)
        other = str(self.dec.udp + 1)
        # key, value, restart message or None (in order: each row sees the ones before)
        rows = [
            ("port", udp, None), ("port", other, "PHP: TargetPort"), ("port", other, None),
            ("ForceResolution", "0", None), ("ForceResolution", "19201080", "PHP: ForceResolution"),
            ("ForceFPS", "0", None), ("ForceFPS", "25000", "PHP: ForceFPS"),
            ("ForceLaced", "-1", None), ("ForceLaced", "1", "PHP: ForceLaced"),
            ("OutputScaling", "2", None), ("OutputScaling", "1", "PHP: OutputScaling"),
            ("latency", "5", None),    # on stays on
            ("latency", "1", None),
            ("latency", "0", "PHP: EnableLatencyControl"),
            ("latency", "0", None),
            ("latency", "7", "PHP: EnableLatencyControl"),
            ("OutputDriver", "auto", None),
            ("OutputDriver", "FAKE", "OutputDriver changed"),
            ("OutputDriver", "fake", None),
        ]
        for key, value, restart in rows:
            with self.subTest(key=key, value=value):
                mark = self.dec.mark()
                self.assertEqual(self.dec.ask("set::%s::%s" % (key, value)), "DONE")
                said = self.dec.since(mark)
                if restart:
                    self.assertTrue(restarted(said, restart), said)
                else:
                    self.assertNotIn("Application Restart", said)
        self.assertEqual(self.dec.ask("get::OutputDriver"), "FAKE")
        self.assertEqual(self.dec.ask("get::port"), other)


class LogicKeys(DecoderCase):
    profile = {"IpMode": 1}

    def expect(self, command, answer, restart=None):
        mark = self.dec.mark()
        got = self.dec.ask(command)
        said = self.dec.since(mark)
        if hasattr(answer, "match"):
            self.assertRegex(got, answer)
        else:
            self.assertEqual(got, answer, command)
        if restart:
            self.assertTrue(restarted(said, restart), (command, said))
        else:
            self.assertNotIn("Application Restart", said, command)
        return said

    def test_multicast_and_mode(self):
        self.expect("get::EnableMulticastIP", "0")
        self.expect("set::EnableMulticastIP::1", "DONE", "PHP: EnableMulticastIP changed")
        self.expect("get::IpMode", "3")
        self.expect("set::EnableMulticastIP::5", "DONE")  # already multicast: stored, no restart
        self.assertIn('EnableMulticastIP="1"', self.dec.profile())
        self.expect("set::EnableMulticastIP::0", "DONE", "PHP: EnableMulticastIP changed")
        self.expect("get::IpMode", "1")
        said = self.expect("set::IpMode::9", "DONE", "PHP: IpMode update")
        self.assertIn("Change IpMode to 9", said)
        self.expect("get::IpMode", "0")
        self.expect("set::IpMode::1", "DONE", "PHP: IpMode update")

    def test_dolby_tunneling(self):
        self.expect("get::DolbyTunneling", "0")
        self.expect("set::DolbyTunneling::1", "DONE", "PHP: DolbyTunneling changed")
        said = self.expect("set::DolbyTunneling::2", "DONE")
        self.assertIn("DolbyTunneling mode changed", said)
        self.expect("set::DolbyTunneling::2", "DONE")
        self.expect("get::DolbyTunneling", "2")
        self.expect("set::DolbyTunneling::0", "DONE", "PHP: DolbyTunneling changed")

    def test_jitter(self):
        self.expect("set::jitter::40", "DONE")
        self.expect("get::jitter", "40")
        self.expect("set::jitter2::30", "DONE")
        self.expect("get::jitter2", "30")
        self.assertIn('NETWORK_JITTER="40"', self.dec.profile())

    def test_encryption_key(self):
        self.expect("get::EncryptionKey", "0")  # the built-in pass phrase keys the ciphers
        self.expect("set::EncryptionKey::a new pass phrase", "DONE", "PHP: Encryption Key changed")
        self.assertIn("DecryptionKey1", self.dec.profile())
        self.assertNotIn("a new pass phrase", self.dec.profile())
        self.expect("get::EncryptionState", re.compile(r"^[0-4]$"))
        self.expect("get::EncryptionWarn", "0")

    def test_live_connection(self):
        self.expect("set::IpLiveConn::127.0.0.1::1234::op::", "ERR")
        self.expect("set::IpLiveConn::127.0.0.1::99999::op::pw", "ERR")
        self.expect("set::IpLiveConn::127.0.0.1::1234::op::pw::rep::grp::prod", "DONE")
        # The password's digest is never answered.
        self.expect("get::IpLiveConn", "127.0.0.1::1234::op::::rep::grp::prod::::")
        self.expect("set::IpLiveConn::%s::80::%s::pw" % (escape("localhost"), escape("a%b:c")), "DONE")
        self.expect("get::IpLiveConn", "localhost::80::a%25b%3Ac::::::::::::")
        self.expect("get::IpLiveProto", re.compile(r"^\d*(::\d*)+$"))
        self.expect("set::IpLiveProto::1::100::200::10::5::20::1400", "DONE")
        self.expect("get::IpLiveProto", re.compile(r"^1::100::200::10::5::20::1400(::)?$"))

    def test_sessions(self):
        self.expect("set::IpSession::Q", "ERR")
        self.expect("set::IpSession::$L0001", re.compile(r"^(DONE|ERR)$"))
        self.expect("get::session::Q", "unknown")  # not resolved: the fall-back answers
        self.expect("get::IpMode", re.compile(r"^[0-4]$"))

    def test_lut_files(self):
        folder = tempfile.mkdtemp(prefix="orvel-lut-")
        try:
            # One file of each kind, named with the characters the console escapes.
            files = {"3D": ("a:b%c.cube", "LUT_3D_SIZE 2\n" + "0 0 0\n" * 8),
                     "1D3": ("curve%1.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n"),
                     "FC": ("false:colour.fc", "0 0.5 1 0 0 0\n0.5 1 0 1 0 0\n")}
            paths = {}
            for kind, (name, content) in files.items():
                paths[kind] = os.path.join(folder, name)
                with open(paths[kind], "w") as f:
                    f.write(content)
                self.expect("CheckLutFile::" + escape(paths[kind]), kind)
            for key, kind in (("LUT_3d1_file", "3D"), ("LUT_3d2_file", "3D"), ("LUT_1d1_file", "1D3"),
                              ("LUT_fc_file", "FC")):
                with self.subTest(key=key):
                    self.expect("set::%s::/nonexistent/a.cube" % key, "-1")
                    self.expect("get::" + key, "/nonexistent/a.cube")  # stays stored
                    self.expect("set::%s::%s" % (key, escape(paths[kind])), "DONE")
                    self.expect("get::" + key, paths[kind])  # stored unescaped
                    self.expect("set::%s::" % key, "DONE")
                    self.expect("get::" + key, "")
        finally:
            shutil.rmtree(folder)

    def test_actions_and_overlays(self):
        self.expect("set::show_timer::1", "DONE")
        self.expect("get::show_timer", "1")
        self.assertNotIn("ShowTimer", self.dec.profile())  # not stored
        self.expect("get::action::0", "unknown")
        self.expect("get::action::-4", "unknown")
        channels = self.dec.ask("get::action::4050")
        other = "8" if channels == "6" else "6"
        self.expect("set::action::4050", other, "SdiAudChannels")
        self.expect("set::action::4050", "8" if other == "6" else "6", "SdiAudChannels")
        self.expect("get::action::2012", "NONE")
        said = self.expect("set::action::9999", "NONE")
        self.assertIn("Unhandled LCD ID #9999", said)
        self.expect("set::TestSound::500::1::1000::-20", "DONE")
        self.expect("get::TestSound::250", "DONE")
        self.expect("set::TestSound::x", "unknown")


class ComputedKeys(DecoderCase):
    def test_rows(self):
        self.check_table([
            ("get::app_version", re.compile(r"^\S+ build [A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d$")),
            ("get::audiolevels", re.compile(r"^(\d+)(:\d+)*$")),
            ("get::audiolevel", "0"),
            ("get::codec_version", re.compile(r"^ZOLT[35]$")),
            ("set::codec_version", re.compile(r"^ZOLT[35]$")),
            ("get::codec_error", "0"),
            ("get::stream_version", "UNKNOWN"),
            ("get::clearlog", ""),
            ("set::clearlog", ""),
            ("get::DolbyInfo_size", "None"),
            ("get::DolbyInfo_Present", "None"),
            ("get::jpegisactive", "0"),
            ("get::LatencyInfo", re.compile(r"^\d+$")),
            ("get::OutputStatus", re.compile(r"^(?!unknown$|unsupported$).*$")),  # empty until the first refresh
            ("get::OutputCable", re.compile(r"^\d+$")),
            ("get::videooutfmt", re.compile(r".+")),
            ("get::timecode", "4294967295"),
            ("get::timecodetext", ""),
            ("get::timecode::1", "unknown"),
            ("get::timecodetext::1", ""),
            ("get::stats_num_int", "0"),
            ("get::stats_int_status::0", "INVALID"),
            ("get::stats_int_status::31", "INVALID"),
            ("get::stats_int_name::0", ""),
            ("get::stats_int_ip::0", re.compile(r"^(0\.0\.0\.0)?$")),
            ("get::stats_int_bitarte::0", "0"),
            ("get::stats_int_delay::0", re.compile(r"^(N/A|0\.00)$")),
            ("get::stats_int_maxdelay::0", re.compile(r"^(N/A|0\.00)$")),
            ("get::stats_int_loss::0", "N/A"),
        ])

    def test_audio_levels_follow_the_channel_count(self):
        levels = self.dec.ask("get::audiolevels").split(":")
        self.assertEqual(len(levels), int(levels[0]) + 1)
        self.assertTrue(all(0 <= int(v) <= 255 for v in levels[1:]))


class MenuPaths(DecoderCase):
    def test_paths(self):
        self.check_table([
            ("get::INFO::VIDEO", "NO SIGNAL"),
            ("get::info::vid", "NO SIGNAL"),
            ("get::INF::VERSION", re.compile(r".+")),
            ("get::INFO::BD", re.compile(r"^[A-Z]{3}-\d\d-\d{4}$")),
            ("get::INFO::STANDARD", re.compile(r" fps$")),
            ("get::INFO::LOST", re.compile(r"^\d+$")),
            ("get::INFO::FEC", "OFF"),
            ("get::INFO::SHUFFLE", "OFF"),
            ("get::INFO::METADATA", "N/A"),
            ("get::INFO::METADATA::SLUG", "N/A"),
            ("get::INFO::JITTER", re.compile(r"^\d+$")),
            ("get::OUTPUT::FIELDS", re.compile(r"^(UP|INV1|INV2)$")),
            ("get::OUTPUT::VIDEO::SET FPS", "AUTO"),
            ("get::OUTPUT::VIDEO", "AUTO"),
            ("get::NET", re.compile(r"^(DISABLED|IP UNICAST)$")),  # NET matches NETWORK, the first item
            ("get::NETWORK::JITTER", re.compile(r"^\d+$")),
            ("get::NETWORK::JITTER:5", re.compile(r"^\d+$")),  # one ':' ends the path
            ("get::INFO", "unknown"),
            ("get::INFO::N0", "unknown"),
            ("get::OUTPUT", "unknown"),
            ("get::RESTART::DECODER", "unknown"),
            ("get::TEST::DISABLE", "unknown"),   # the test menu is removed at start
        ])

    def test_set_paths_act(self):
        start = self.dec.ask("get::network::autojitter")
        self.assertIn(start, ("ON", "OFF"))
        other = "OFF" if start == "ON" else "ON"
        mark = self.dec.mark()
        self.assertEqual(self.dec.ask("set::network::autojitter::" + start), other)
        self.assertTrue(restarted(self.dec.since(mark), "MENU 5116"))
        self.assertEqual(self.dec.ask("set::network::autojitter::x"), start)
        self.assertEqual(self.dec.ask("set::OUTPUT::VIDEO::SET STD::HD 1080"), "NONE")
        self.assertIn('ForceResolution="19201080"', self.dec.profile())


def stream_packets(count, stream_id=7):
    """Plain stream packets: the 8-byte header (sequence, stream, payload type, time) and a payload."""
    return [struct.pack("<HBBI", seq, stream_id, 0x10, seq * 20) + bytes(100) for seq in range(count)]


class AccessModes(unittest.TestCase):
    def test_modes(self):
        # mode, request from 127.0.0.2, answer (None: refused, the connection closed unanswered)
        rows = [
            (2, "get::port", "port"), (2, "set::port::1", "unsupported"), (2, "restart", "unsupported"),
            (2, "quit", "unsupported"), (2, "halt", "unsupported"), (2, "getlog", "unsupported"),
            (2, "get::IpLiveConn", "unsupported"), (2, "get::session::x", "unsupported"),
            (2, "get::TestSound::100", "unsupported"), (2, "CheckLutFile::/x", "ERR"),
            (2, "get::INFO::VIDEO", "NO SIGNAL"), (2, "set::INFO::VIDEO", "unsupported"),
            (0, "get::port", None), (7, "get::port", None), (1, "get::port", None),
            (3, "set::systemname::from3", "DONE"),
        ]
        dec = Decoder()
        try:
            for mode, command, want in rows:
                with self.subTest(mode=mode, command=command):
                    self.assertEqual(dec.ask("set::RemoteModePHP::%d" % mode), "DONE")
                    got = dec.ask(command, source="127.0.0.2")
                    if want is None:
                        self.assertIn(got, ("", None))
                    else:
                        self.assertEqual(got, str(dec.udp) if want == "port" else want)
                    # 127.0.0.1 is always served in full.
                    self.assertEqual(dec.ask("get::port"), str(dec.udp))
        finally:
            dec.close()

    def test_stream_source(self):
        dec = Decoder(RemoteModePHP=1)
        sender = None
        try:
            self.assertIn(dec.ask("get::port", source="127.0.0.3"), ("", None))
            # One stray datagram does not make its sender a source.
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as stray:
                stray.bind(("127.0.0.4", 0))
                stray.sendto(stream_packets(1, 9)[0], ("127.0.0.1", dec.udp))
            sender = subprocess.Popen([STREAMSENDER, "--to", "127.0.0.1:%d" % dec.udp, "--source-addr", "127.0.0.3",
                                       "--seconds", "60", "--fps", "25", "--bitrate", "2000"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            end = time.monotonic() + 30
            got = None
            while time.monotonic() < end and got != str(dec.udp):
                time.sleep(0.2)
                got = dec.ask("get::port", source="127.0.0.3")
            self.assertEqual(got, str(dec.udp), dec.log()[-2000:])
            self.assertEqual(dec.ask("set::systemname::src", source="127.0.0.3"), "DONE")
            self.assertEqual(dec.ask("get::stats_int_ip::0"), "127.0.0.3")
            self.assertIn(dec.ask("get::port", source="127.0.0.4"), ("", None))
        finally:
            if sender:
                sender.kill()
                sender.wait()
            dec.close()

    def test_bind_address(self):
        dec = Decoder(PHPBindAddress="127.0.0.1")
        try:
            self.assertEqual(dec.ask("set::RemoteModePHP::3"), "DONE")
            self.assertIsNone(send_command("get::port", dec.port, host="127.0.0.2"))
            self.assertEqual(dec.ask("get::port"), str(dec.udp))
        finally:
            dec.close()


class FaultDecisions(DecoderCase):
    profile = {"EnableDebugPHP": 1}

    def test_secrets_stay_out_of_the_log(self):
        self.assertEqual(self.dec.ask("set::EncryptionKey::Secret-Phrase-1"), "DONE")
        self.assertEqual(self.dec.ask("set::IpLiveConn::127.0.0.1::1234::op::Secret-Pass-2::rep"), "DONE")
        log = self.dec.log() + self.dec.raw("getlog").decode("latin-1")
        self.assertNotIn("Secret-Phrase-1", log)
        self.assertNotIn("Secret-Pass-2", log)
        self.assertIn("request: set::EncryptionKey::****", log)
        self.assertIn("IpLive SET : 127.0.0.1::1234::op::****::rep", log)
        digest = re.search(r'LivePass="([0-9a-f]{32})"', self.dec.profile()).group(1)
        self.assertNotIn(digest, self.dec.ask("get::IpLiveConn"))
        self.assertNotIn(digest, log)

    def test_paths_must_be_regular_files(self):
        folder = tempfile.mkdtemp(prefix="orvel-fifo-")
        try:
            fifo = os.path.join(folder, "pipe.cube")
            os.mkfifo(fifo)
            image = os.path.join(folder, "banner.bmp")
            with open(image, "wb") as f:
                f.write(b"BM" + bytes(60))
            rows = [
                ("set::LUT_3d1_file::" + fifo, "-1"), ("set::LUT_fc_file::/dev/zero", "-1"),
                ("set::LUT_1d1_file::" + folder, "-1"),
                ("set::BannerFile::" + fifo, "ERR"), ("set::WatermarkFile::/dev/zero", "ERR"),
                ("set::BannerPath::" + image, "ERR"), ("set::BannerPath::" + folder, "DONE"),
                ("set::BannerFile::" + image, "DONE"), ("set::WatermarkFile::", "DONE"),
                ("CheckLutFile::" + fifo, "ERR"),
            ]
            for command, want in rows:
                with self.subTest(command=command):
                    start = time.monotonic()
                    self.assertEqual(self.dec.ask(command), want)
                    self.assertLess(time.monotonic() - start, 10)
            profile = self.dec.profile()
            self.assertNotIn("pipe.cube", profile)  # refused paths are not stored
            self.assertNotIn("/dev/zero", profile)
            self.assertEqual(self.dec.ask("get::BannerFile"), image)
        finally:
            shutil.rmtree(folder)

    def test_static_address_needs_a_panel_address(self):
        mark = self.dec.mark()
        self.assertEqual(self.dec.ask("set::action::7005"), "NONE")
        said = self.dec.since(mark)
        self.assertIn("setStaticIP refused", said)
        self.assertNotIn("Application Restart", said)

    def test_markup_round_trip(self):
        for key in ("systemname", "MulticastIP", "AudioOrder"):
            with self.subTest(key=key):
                self.assertEqual(self.dec.ask('set::%s::<a href="x">&amp;</a>' % key), "DONE")
                self.assertEqual(self.dec.ask("get::" + key), '<a href="x">&amp;</a>')
        self.assertEqual(self.dec.ask("get::port"), str(self.dec.udp))  # the profile still reads


def main():
    global DECODER
    if len(sys.argv) < 2:
        sys.exit("usage: control_port_test.py DECODER [unittest arguments]")
    DECODER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
