#!/usr/bin/python3
# A Sparkplug host's side of serve --mqtt for the tests, with a decoder that is not the
# gateway's: mosquitto_sub receives, and python3-protobuf decodes with the schema that protoc
# compiled for Python at build time.
#
#   sparkplug_peer.py SCHEMA_DIR listen OUT_FILE MOSQUITTO_SUB_ARGS...
#       every message as text into OUT_FILE (flushed as it comes), after a line READY once the
#       subscription is acknowledged:
#         MSG <topic> seq=<seq or -> ts=<timestamp> metrics=<count>
#         M <name>|type=<datatype>|ts=<timestamp>|<value or null>|<key>=<value>;...
#   sparkplug_peer.py SCHEMA_DIR encode NAME=TYPE:VALUE...
#       a payload of those metrics (TYPE bool, uint32 or uint64) on standard output.
import binascii
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, sys.argv[1])
import sparkplug_b_pb2  # noqa: E402


def value_text(holder, field):
    if field is None:
        return "none"
    value = getattr(holder, field)
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return repr(value)
    return str(value)


def metric_line(metric):
    value = "null" if metric.is_null else value_text(metric, metric.WhichOneof("value"))
    properties = []
    for key, prop in zip(metric.properties.keys, metric.properties.values):
        properties.append("%s=%s" % (key, value_text(prop, prop.WhichOneof("value"))))
    return "M %s|type=%d|ts=%d|%s|%s" % (metric.name, metric.datatype, metric.timestamp, value,
                                         ";".join(properties))


def listen(out_path, sub_args):
    # Line by line, though its output is a pipe.
    child = subprocess.Popen(["stdbuf", "-oL", "mosquitto_sub", "-d", "-F", "%t %x"] + sub_args,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def stop(signum, frame):
        child.terminate()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    with open(out_path, "w") as out:
        for line in child.stdout:
            line = line.rstrip("\n")
            if "received SUBACK" in line:
                out.write("READY\n")
                out.flush()
                continue
            if not line.startswith("spBv1.0/"):
                continue
            topic, _, hexed = line.partition(" ")
            payload = sparkplug_b_pb2.Payload()
            payload.ParseFromString(binascii.unhexlify(hexed))
            seq = str(payload.seq) if payload.HasField("seq") else "-"
            text = ["MSG %s seq=%s ts=%d metrics=%d" % (topic, seq, payload.timestamp,
                                                        len(payload.metrics))]
            text += [metric_line(m) for m in payload.metrics]
            out.write("\n".join(text) + "\n")
            out.flush()
    child.wait()


def encode(metrics):
    payload = sparkplug_b_pb2.Payload()
    payload.timestamp = int(time.time() * 1000)
    payload.seq = 0
    for given in metrics:
        name, _, typed = given.rpartition("=")
        kind, _, value = typed.partition(":")
        metric = payload.metrics.add()
        metric.name = name
        if kind == "bool":
            metric.datatype = sparkplug_b_pb2.Boolean
            metric.boolean_value = value in ("1", "true")
        elif kind == "uint32":
            metric.datatype = sparkplug_b_pb2.UInt32
            metric.int_value = int(value, 0)
        elif kind == "uint64":
            metric.datatype = sparkplug_b_pb2.UInt64
            metric.long_value = int(value, 0)
        else:
            sys.exit("unknown type " + kind)
    os.write(1, payload.SerializeToString())


if __name__ == "__main__":
    if sys.argv[2] == "listen":
        listen(sys.argv[3], sys.argv[4:])
    elif sys.argv[2] == "encode":
        encode(sys.argv[3:])
    else:
        sys.exit("listen or encode")
