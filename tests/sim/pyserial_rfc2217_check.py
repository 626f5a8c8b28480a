# SPDX-License-Identifier: Apache-2.0
"""An independent client for radioset-sim --rfc2217: pyserial's RFC 2217
implementation talks to the simulated module, which answers at 19200 baud,
even parity, only. Prints one line per check; exits non-zero at the first
that fails."""

import sys

import serial


def frame(command, payload):
    body = bytes([len(payload) + 2, command]) + bytes(payload)
    total = sum(body)
    return b"\x55\xAA" + body + bytes([(total >> 8) & 0xFF, total & 0xFF])


def check(what, got, expected):
    if got != expected:
        print(f"FAIL {what}: got {got.hex(' ')}, expected {expected.hex(' ')}")
        sys.exit(1)
    print(f"ok {what}")


def ask(port, request, reply_length):
    port.reset_input_buffer()
    port.write(request)
    return port.read(reply_length)


def main():
    port = serial.serial_for_url(sys.argv[1], baudrate=19200, parity=serial.PARITY_EVEN, timeout=1)
    detect = frame(0x27, [0, 0])
    check("detect at 19200 even", ask(port, detect, 7), frame(0x27, [0]))

    # 0xFF both ways: channel 255 is written and read back.
    check("set channel 255", ask(port, frame(0x07, [0xFF, 0, 0, 0]), 6), frame(0x20, []))
    check("read channel 255", ask(port, frame(0x24, [0, 0]), 7), frame(0x24, [0xFF]))

    # The module hears the PC's settings: at another baud rate or parity it
    # stays silent.
    port.timeout = 0.3
    for baud, parity in ((9600, serial.PARITY_EVEN), (19200, serial.PARITY_NONE), (19200, serial.PARITY_ODD)):
        port.baudrate = baud
        port.parity = parity
        check(f"silent at {baud} {parity}", ask(port, detect, 7), b"")

    port.timeout = 1
    port.baudrate = 19200
    port.parity = serial.PARITY_EVEN
    check("detect at 19200 even again", ask(port, detect, 7), frame(0x27, [0]))
    port.close()


if __name__ == "__main__":
    main()
