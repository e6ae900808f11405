"""An X server of a test's own (Xvfb) and the few Xlib calls that xdotool lacks."""
import ctypes
import ctypes.util
import os
import subprocess


class Xvfb:
    """An X server on a free display number, for one test class."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.display = ":" + numbers.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):  # Xlib copies a full XEvent of 24 longs
    _fields_ = [("client", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class X11:
    """The few Xlib calls that xdotool lacks: sending WM_DELETE_WINDOW."""

    def __init__(self, display):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                        ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display)

    def close_window(self, window):
        event = XEvent()
        event.client = XClientMessageEvent(type=33, send_event=1, display=self.display, window=window,
                                          format=32)  # 33: ClientMessage
        event.client.message_type = self.lib.XInternAtom(self.display, b"WM_PROTOCOLS", False)
        event.client.data[0] = self.lib.XInternAtom(self.display, b"WM_DELETE_WINDOW", False)
        self.lib.XSendEvent(self.display, window, False, 0, ctypes.byref(event))
        self.lib.XFlush(self.display)

    def disconnect(self):
        self.lib.XCloseDisplay(self.display)
