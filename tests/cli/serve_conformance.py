#!/usr/bin/python3
"""rq270ctl serve as a Modbus client that is not ours sees it: pymodbus sends each request of
the table and must parse the gateway's reply; the reply's bytes (MBAP header and PDU) are then
compared with the table's. One line a row: the function code, what was expected, what came.
Exit code 0 when every row holds, 1 otherwise.

A new row goes into table(): a name, the request (pymodbus' own class, or Pdu("hex") for what
pymodbus would not send), the expected reply (Reply("hex") byte for byte, Refused(code), or
Registers(count)), and with writable= what a gateway started with --writable answers instead.

Usage: serve_conformance.py PORT [--writable] [--din WORD] [--status WORD] [--address N]
                            [--baud RATE]
The gateway serves a module whose digital inputs and status register are --din and --status,
at bus address --address and speed --baud, unit identifier 1; --writable when it was started
so. The table's writes then reach the module, and the caller checks the module's log for them.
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


def table(din, status, address, baud):
    """The requests and what the gateway answers them."""
    # Status, inputs, outputs (none written yet), and rq270-sim's name and version.
    identity = b"RQ-270  " + b"1.03"
    registers36to47 = (struct.pack(">II", status, din) + bytes(4) + identity).hex(" ")
    return [
        # Reads in range.
        Row("read coils 0-31", ReadCoilsRequest(0, 32), Reply("01 04 " + bits(0))),
        Row("read discrete inputs 0-63", ReadDiscreteInputsRequest(0, 64),
            Reply("02 08 " + bits(din) + " " + bits(status))),
        Row("read input registers 0-54", ReadInputRegistersRequest(0, 55), Registers(55)),
        Row("read input registers 36-47", ReadInputRegistersRequest(36, 12),
            Reply("04 18 " + registers36to47)),
        Row("read input registers 48-50", ReadInputRegistersRequest(48, 3),
            Reply("04 06 " + struct.pack(">HI", address, baud).hex(" "))),
        Row("unit 0xFF, the no unit of Modbus TCP", ReadInputRegistersRequest(48, 1),
            Reply(f"04 02 00 {address:02x}"), unit=0xFF),
        Row("another unit", ReadInputRegistersRequest(48, 1), Refused(0x0B), unit=2),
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
        # Ranges outside the map.
        Row("read coils 30-33", ReadCoilsRequest(30, 4), Refused(0x02)),
        Row("read discrete inputs 60-67", ReadDiscreteInputsRequest(60, 8), Refused(0x02)),
        Row("read input registers 50-59", ReadInputRegistersRequest(50, 10), Refused(0x02)),
        Row("read holding registers (none)", ReadHoldingRegistersRequest(0, 1), Refused(0x02)),
        # Functions the gateway does not offer.
        Row("read exception status", ReadExceptionStatusRequest(), Refused(0x01)),
        Row("diagnostics, return query data", ReturnQueryDataRequest(0x1234), Refused(0x01)),
        Row("report server id", ReportSlaveIdRequest(), Refused(0x01)),
        Row("read file record",
            ReadFileRecordRequest([FileRecord(file_number=1, record_number=0, record_length=1)]),
            Refused(0x01)),
        Row("read FIFO queue", ReadFifoQueueRequest(0), Refused(0x01)),
        Row("read device identification", ReadDeviceInformationRequest(1, 0), Refused(0x01)),
        Row("unknown function 0x41", Pdu("41 00 00"), Refused(0x01)),
        # Writes: illegal function unless --writable, then the protocol's checks.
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
        Row("write register (none)", WriteSingleRegisterRequest(0, 1), Refused(0x01),
            writable=Refused(0x02)),
        Row("write registers (none)", WriteMultipleRegistersRequest(0, [1, 2]), Refused(0x01),
            writable=Refused(0x02)),
        # What the writes left.
        Row("read coils 0-31 after the writes", ReadCoilsRequest(0, 32), Reply("01 04 " + bits(0)),
            writable=Reply("01 04 " + bits(0x00000D08))),
    ]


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
    args = parser.parse_args()

    client = Peer("127.0.0.1", port=args.port, timeout=5, retries=0)
    if not client.connect():
        print(f"cannot connect to 127.0.0.1:{args.port}")
        return 1
    rows = table(args.din, args.status, args.address, args.baud)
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
