#!/usr/bin/python3
"""rq270ctl serve as a Modbus client that is not ours sees it: pymodbus sends each request of
the table and must parse the gateway's reply; the reply's bytes (MBAP header and PDU) are then
compared with the table's. One line a row: the function code, what was expected, what came.
Exit code 0 when every row holds, 1 otherwise.

A new row goes into table(): a name, the request (pymodbus' own class, or Pdu("hex") for what
pymodbus would not send), the expected reply (Reply("hex") byte for byte, Refused(code), or
Registers(count)), and with writable= what a gateway started with --writable answers instead.

Usage: serve_conformance.py PORT --registers N --version V [--writable] [--din WORD]
                            [--status WORD] [--address N] [--baud RATE]
The gateway (rq270ctl of version V, N input registers) serves a module whose digital inputs
and status register are --din and --status, at bus address --address and speed --baud, unit
identifier 1, its outputs never written before; --writable when it was started so. The table's writes then reach the module, and the caller checks the module's log for them.
"""
import argparse
import struct
import sys

from pymodbus.bit_read_message import ReadCoilsRequest, ReadDiscreteInputsRequest
from pymodbus.bit_write_message import WriteMultipleCoilsRequest, WriteSingleCoilRequest
from pymodbus.client import ModbusTcpClient
from pymodbus.diag_message import ReturnQueryDataRequest
from pymodbus.file_message import FileRecord, ReadFifoQueueRequest, ReadFileRecordRequest
from pymodbus.mei_message import ReadDeviceInformationRequest
from pymodbus.other_message import ReadExceptionStatusRequest, ReportSlaveIdRequest
from pymodbus.pdu import ExceptionResponse, ModbusRequest
from pymodbus.register_read_message import ReadHoldingRegistersRequest, ReadInputRegistersRequest
from pymodbus.register_write_message import (WriteMultipleRegistersRequest,
                                             WriteSingleRegisterRequest)

UNIT = 1


def bits(word):
    """The bytes of a 32-bit word's bits in a bit read's reply, bit 0 first."""
    return struct.pack("<I", word).hex(" ")


def table(din, status, address, baud, registers, version):
    """The requests and what the gateway answers them."""
    # Status, inputs, outputs (0 while not written), and rq270-sim's name and version.
    identity = b"RQ-270  " + b"1.03"
    registers36to47 = (struct.pack(">II", status, din) + bytes(4) + identity).hex(" ")
    gateway = f"rq270ctl serve {version}".encode()
    last = registers - 1
    return [
        # Reads in range, of input registers and of the same as holding registers.
        Row("read discrete inputs 0-63", ReadDiscreteInputsRequest(0, 64),
            Reply("02 08 " + bits(din) + " " + bits(status))),
        Row(f"read input registers 0-{last}", ReadInputRegistersRequest(0, registers),
            Registers(registers)),
        Row("read input registers 36-47", ReadInputRegistersRequest(36, 12),
            Reply("04 18 " + registers36to47)),
        Row("read input registers 48-50", ReadInputRegistersRequest(48, 3),
            Reply("04 06 " + struct.pack(">HI", address, baud).hex(" "))),
        Row(f"read holding registers 0-{last}", ReadHoldingRegistersRequest(0, registers),
            Registers(registers)),
        Row("read holding registers 36-47", ReadHoldingRegistersRequest(36, 12),
            Reply("03 18 " + registers36to47)),
        Row("unit 0xFF, the no unit of Modbus TCP", ReadInputRegistersRequest(48, 1),
            Reply(f"04 02 00 {address:02x}"), unit=0xFF),
        Row("another unit", ReadInputRegistersRequest(48, 1), Refused(0x0B), unit=2),
        # The output word is not known until the gateway wrote it whole: no coil is served.
        Row("read coils 0-31, the word not known", ReadCoilsRequest(0, 32), Refused(0x0B)),
        # Device identification: the module's name and version, the gateway's own name.
        Row("device identification, basic", ReadDeviceInformationRequest(0x01, 0x00),
            Reply("2b 0e 01 82 00 00 03" + Obj(0, b"RQ-270") + Obj(1, b"RQ-270")
                  + Obj(2, b"1.03"))),
        Row("device identification, regular from 4", ReadDeviceInformationRequest(0x02, 0x04),
            Reply("2b 0e 02 82 00 00 03" + Obj(4, b"RQ-270 remote I/O module")
                  + Obj(5, b"RQ-270") + Obj(6, gateway))),
        Row("device identification, object 6 alone", ReadDeviceInformationRequest(0x04, 0x06),
            Reply("2b 0e 04 82 00 00 01" + Obj(6, gateway))),
        Row("device identification, object 7 alone", ReadDeviceInformationRequest(0x04, 0x07),
            Refused(0x02)),
        Row("device identification, code 5", Pdu("2b 0e 05 00"), Refused(0x03)),
        Row("encapsulated interface 0x0D", Pdu("2b 0d 01 00"), Refused(0x01)),
        # The quantity first: 0 and above the protocol's maximum; at the maximum, the range.
        Row("read coils, quantity 0", ReadCoilsRequest(0, 0), Refused(0x03)),
        Row("read coils, quantity 2000", ReadCoilsRequest(0, 2000), Refused(0x02)),
        Row("read coils, quantity 2001", ReadCoilsRequest(0, 2001), Refused(0x03)),
        Row("read discrete inputs, quantity 0", ReadDiscreteInputsRequest(0, 0), Refused(0x03)),
        Row("read discrete inputs, quantity 2001", ReadDiscreteInputsRequest(0, 2001),
            Refused(0x03)),
        Row("read input registers, quantity 0", ReadInputRegistersRequest(0, 0), Refused(0x03)),
        Row("read input registers, quantity 125", ReadInputRegistersRequest(0, 125),
            Refused(0x02)),
        Row("read input registers, quantity 126", ReadInputRegistersRequest(0, 126),
            Refused(0x03)),
        Row("read holding registers, quantity 0", ReadHoldingRegistersRequest(0, 0),
            Refused(0x03)),
        # Ranges outside the map.
        Row("read coils 30-33", ReadCoilsRequest(30, 4), Refused(0x02)),
        Row("read discrete inputs 60-67", ReadDiscreteInputsRequest(60, 8), Refused(0x02)),
        Row(f"read input registers {last - 4}-{last + 5}",
            ReadInputRegistersRequest(last - 4, 10), Refused(0x02)),
        Row(f"read holding registers {last}-{last + 1}", ReadHoldingRegistersRequest(last, 2),
            Refused(0x02)),
        # Functions the gateway does not offer.
        Row("read exception status", ReadExceptionStatusRequest(), Refused(0x01)),
        Row("diagnostics, return query data", ReturnQueryDataRequest(0x1234), Refused(0x01)),
        Row("report server id", ReportSlaveIdRequest(), Refused(0x01)),
        Row("read file record",
            ReadFileRecordRequest([FileRecord(file_number=1, record_number=0, record_length=1)]),
            Refused(0x01)),
        Row("read FIFO queue", ReadFifoQueueRequest(0), Refused(0x01)),
        Row("unknown function 0x41", Pdu("41 00 00"), Refused(0x01)),
        Row("function 0x81", Pdu("81 00 00 00 01"), Refused(0x01)),
        # Writes: illegal function unless --writable, then the protocol's checks; while the
        # output word is not known only a write of all 32 coils is taken.
        Row("write coil 3 on, the word not known", WriteSingleCoilRequest(3, True),
            Refused(0x01), writable=Refused(0x04)),
        Row("write coils 0-31 off", WriteMultipleCoilsRequest(0, [False] * 32), Refused(0x01),
            writable=Reply("0f 00 00 00 20")),
        Row("write coil 3 on", WriteSingleCoilRequest(3, True), Refused(0x01),
            writable=Reply("05 00 03 ff 00")),
        Row("write coil 32", WriteSingleCoilRequest(32, True), Refused(0x01),
            writable=Refused(0x02)),
        Row("write coil 3, value 0x1234", Pdu("05 00 03 12 34"), Refused(0x01),
            writable=Refused(0x03)),
        Row("write coils 8-11", WriteMultipleCoilsRequest(8, [True, False, True, True]),
            Refused(0x01), writable=Reply("0f 00 08 00 04")),
        Row("write coils 0-7, byte count 2", Pdu("0f 00 00 00 08 02 ff 00"), Refused(0x01),
            writable=Refused(0x03)),
        Row("write coils 30-33", WriteMultipleCoilsRequest(30, [True] * 4), Refused(0x01),
            writable=Refused(0x02)),
        # The output word's two holding registers, 40 the high half, 41 the low.
        Row("write register 41", WriteSingleRegisterRequest(41, 0x0D09), Refused(0x01),
            writable=Reply("06 00 29 0d 09")),
        Row("write registers 40-41", WriteMultipleRegistersRequest(40, [0x1234, 0x0D08]),
            Refused(0x01), writable=Reply("10 00 28 00 02")),
        Row("write register 0", WriteSingleRegisterRequest(0, 1), Refused(0x01),
            writable=Refused(0x02)),
        Row("write registers 39-40", WriteMultipleRegistersRequest(39, [1, 2]), Refused(0x01),
            writable=Refused(0x02)),
        Row("write registers 40-41, byte count 2", Pdu("10 00 28 00 02 02 00 01"),
            Refused(0x01), writable=Refused(0x03)),
        # What the writes left.
        Row("read coils 0-31 after the writes", ReadCoilsRequest(0, 32), Refused(0x0B),
            writable=Reply("01 04 " + bits(0x12340D08))),
        Row("read holding registers 40-41 after the writes", ReadHoldingRegistersRequest(40, 2),
            Reply("03 04 00 00 00 00"), writable=Reply("03 04 12 34 0d 08")),
    ]


def Obj(number, text):
    """An object of a device identification reply: its number, length and text."""
    return " " + (bytes([number, len(text)]) + text).hex(" ")


class Row:
    """A request and its expected reply; `writable` when a gateway started with --writable
    answers otherwise."""

    def __init__(self, name, request, expected, writable=None, unit=UNIT):
        self.name = name
        self.request = request
        self.expected = expected
        self.writable = writable if writable is not None else expected
        self.request.unit_id = unit


class Pdu(ModbusRequest):
    """A request given as its bytes, for what pymodbus would not build: an unknown function
    code, a byte count that does not match the quantity, a coil value neither on nor off.
    pymodbus still frames it and parses the reply."""

    def __init__(self, text, **kwargs):
        super().__init__(**kwargs)
        data = bytes.fromhex(text)
        self.function_code = data[0]
        self.payload = data[1:]

    def encode(self):
        return self.payload


class Expected:
    """What a reply must be; text() says it, shown() shows a reply's PDU beside it."""

    def shown(self, pdu):
        return pdu.hex(" ")


class Reply(Expected):
    """The reply's PDU, byte for byte (hex, the function code first)."""

    def __init__(self, text):
        self.pdu = bytes.fromhex(text)

    def check(self, request, pdu, response):
        return pdu == self.pdu and not isinstance(response, ExceptionResponse)

    def text(self, request):
        return self.pdu.hex(" ")


class Refused(Expected):
    """The exception reply: the request's function code with 0x80, and `code`."""

    def __init__(self, code):
        self.code = code

    def pdu(self, request):
        return bytes([0x80 | request.function_code, self.code])

    def check(self, request, pdu, response):
        return (pdu == self.pdu(request) and isinstance(response, ExceptionResponse)
                and response.exception_code == self.code)

    def text(self, request):
        return self.pdu(request).hex(" ")


class Registers(Expected):
    """A normal reply of `count` registers, whichever values they hold (the inputs' floats and
    the age move)."""

    def __init__(self, count):
        self.count = count

    def check(self, request, pdu, response):
        return (not isinstance(response, ExceptionResponse)
                and len(getattr(response, "registers", [])) == self.count
                and pdu[:2] == bytes([request.function_code, 2 * self.count]))

    def text(self, request):
        return f"{request.function_code:02x} {2 * self.count:02x} + {self.count} registers"

    def shown(self, pdu):
        if len(pdu) <= 2:
            return pdu.hex(" ")
        return pdu[:2].hex(" ") + f" + {len(pdu[2:]) // 2} registers"


class Peer(ModbusTcpClient):
    """pymodbus' synchronous TCP client, keeping the bytes it sent and received."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.sent = b""
        self.received = b""

    def send(self, request):
        self.sent += request
        return super().send(request)

    def recv(self, size):
        data = super().recv(size)
        self.received += data
        return data


def ask(client, row):
    """The reply's PDU (empty when its header is not that of the request) and pymodbus' parse
    of it, or a text saying what went wrong."""
    client.sent = client.received = b""
    try:
        response = client.execute(row.request)
    except Exception as error:  # pymodbus raises for what it cannot frame or parse
        return b"", None, f"pymodbus: {error!r}"
    sent, got = client.sent, client.received
    if response is None or not hasattr(response, "function_code"):
        return b"", None, f"no reply pymodbus could parse: {response!r} ({got.hex(' ')})"
    if len(got) < 8:
        return b"", None, f"a reply of {len(got)} bytes: {got.hex(' ')}"
    length = struct.unpack(">H", got[4:6])[0]
    if got[:4] != sent[:2] + b"\0\0" or length != len(got) - 6 or got[6] != sent[6]:
        return b"", None, f"a header not the request's: {got.hex(' ')}"
    return got[7:], response, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("--writable", action="store_true")
    parser.add_argument("--din", type=lambda v: int(v, 0), default=0)
    parser.add_argument("--status", type=lambda v: int(v, 0), default=0)
    parser.add_argument("--address", type=int, default=7)
    parser.add_argument("--baud", type=int, default=115200)
    parser.add_argument("--registers", type=int, required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()

    client = Peer("127.0.0.1", port=args.port, timeout=5, retries=0)
    if not client.connect():
        print(f"cannot connect to 127.0.0.1:{args.port}")
        return 1
    rows = table(args.din, args.status, args.address, args.baud, args.registers, args.version)
    failures = 0
    for row in rows:
        expected = row.writable if args.writable else row.expected
        pdu, response, trouble = ask(client, row)
        good = trouble is None and expected.check(row.request, pdu, response)
        failures += 0 if good else 1
        got = trouble or expected.shown(pdu)
        print(f"{row.request.function_code:#04x}  {row.name:40}"
              f"  expected {expected.text(row.request)}  got {got}  {'ok' if good else 'FAILED'}")
    client.close()
    print(f"{failures} of {len(rows)} rows failed" if failures else f"all {len(rows)} rows hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
