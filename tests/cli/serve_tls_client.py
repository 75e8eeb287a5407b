#!/usr/bin/python3
"""rq270ctl serve's TLS port as pymodbus' TLS client sees it: it connects with a client
certificate, trusting the gateway's certificate by the CA, and does each action asked, one
line each on standard output:
  read input registers: COUNT | exception CODE | error TEXT
  write coils 0-31 WORD: ok | exception CODE | error TEXT
  write coil N VALUE: ok | exception CODE | error TEXT
Exit code 0 when it connected, 1 when it could not.

pymodbus' default TLS framing leaves out the MBAP header; Modbus TCP in TLS keeps it, so the
client is given the socket framer.

Usage: serve_tls_client.py PORT --ca FILE --cert FILE --key FILE [--read N]
                           [--write-all WORD] [--write-coil N=0|1]...
"""
import argparse
import asyncio
import ssl
import sys

from pymodbus.client import AsyncModbusTlsClient
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.pdu import ExceptionResponse

UNIT = 1


def outcome(reply, good):
    """The line's end for `reply`: good(reply), the exception's code, or the error."""
    if isinstance(reply, ExceptionResponse):
        return f"exception {reply.exception_code}"
    if reply is None or reply.isError():
        return f"error {reply}"
    return good(reply)


async def run(args):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.load_verify_locations(args.ca)
    context.load_cert_chain(args.cert, args.key)
    client = AsyncModbusTlsClient("127.0.0.1", port=args.port, sslctx=context,
                                  framer=ModbusSocketFramer, timeout=10, retries=0)
    await client.connect()
    if not client.connected:
        print("no connection")
        return 1
    if args.read:
        try:
            reply = await client.read_input_registers(0, args.read, slave=UNIT)
            print("read input registers: " + outcome(reply, lambda r: str(len(r.registers))))
        except Exception as error:  # the connection closed: said, and the next action tried
            print(f"read input registers: error {error}")
    if args.write_all is not None:
        word = int(args.write_all, 0)
        bits = [bool((word >> n) & 1) for n in range(32)]
        try:
            reply = await client.write_coils(0, bits, slave=UNIT)
            print(f"write coils 0-31 {args.write_all}: " + outcome(reply, lambda r: "ok"))
        except Exception as error:
            print(f"write coils 0-31 {args.write_all}: error {error}")
    for coil in args.write_coil:
        number, value = coil.split("=")
        try:
            reply = await client.write_coil(int(number), value == "1", slave=UNIT)
            print(f"write coil {number} {value}: " + outcome(reply, lambda r: "ok"))
        except Exception as error:
            print(f"write coil {number} {value}: error {error}")
    await client.close()
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--read", type=int, default=0)
    parser.add_argument("--write-all")
    parser.add_argument("--write-coil", action="append", default=[])
    sys.exit(asyncio.run(run(parser.parse_args())))


if __name__ == "__main__":
    main()
