#!/usr/bin/env python3
"""Walks the binary tokens of a KelmX file and prints what it finds:
the number of template declarations, the top-level data objects as
type/name pairs, and the first number and length of the raw-data list."""
import struct
import sys


def walk(data):
    assert data[:16] == b"xof 0303bin 0032", data[:16]
    pos, depth, templates = 16, 0, 0
    top, pending, raw = [], [], None
    in_raw = False
    while pos + 2 <= len(data):
        code = struct.unpack_from("<H", data, pos)[0]
        pos += 2
        if code == 1:  # name
            n = struct.unpack_from("<I", data, pos)[0]
            name = data[pos + 4:pos + 4 + n].decode("latin-1")
            pos += 4 + n
            if depth == 0:
                pending.append(name)
        elif code == 2:  # string
            n = struct.unpack_from("<I", data, pos)[0]
            pos += 4 + n + 2
        elif code == 3:
            pos += 4
        elif code == 5:
            pos += 16
        elif code in (6, 7):  # integer or float list
            n = struct.unpack_from("<I", data, pos)[0]
            if in_raw and code == 6 and raw is None:
                first = struct.unpack_from("<I", data, pos + 4)[0]
                raw = (first, n)
            pos += 4 + 4 * n
        elif code == 10:  # {
            if depth == 0 and pending:
                top.append("/".join(pending))
                in_raw = pending == ["XDWORDArray", "KelmXRawData"]
            pending = []
            depth += 1
        elif code == 11:  # }
            depth -= 1
        elif code == 31:
            templates += 1
            pending = ["template"]
    return templates, top, raw


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        templates, top, raw = walk(f.read())
    print("templates", templates)
    print("objects", " ".join(o for o in top if not o.startswith("template")))
    print("raw", raw[0], raw[1])
