#!/usr/bin/python3
"""An independent reader and writer of block region files, with its own varints, runs and
zlib. 'read FILE' prints every field of a region file as sorted text lines; 'write FILE'
writes a region file with known content for the engine to load."""
import struct
import sys
import zlib


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def at_end(self):
        return self.pos >= len(self.data)

    def raw(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("read past the end")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u16(self):
        return struct.unpack("<H", self.raw(2))[0]

    def u32(self):
        return struct.unpack("<I", self.raw(4))[0]

    def varint(self):
        value = 0
        for i in range(5):
            b = self.raw(1)[0]
            value |= (b & 0x7F) << (7 * i)
            if not b & 0x80:
                return value
        raise ValueError("varint longer than 5 bytes")


def varint(v):
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def read_region(path):
    data = open(path, "rb").read()
    head = Reader(data)
    if head.raw(4) != b"dolb" or head.u16() != 256:
        raise ValueError("not a region file")
    raw_size, stored_size = head.u32(), head.u32()
    body = data[14:14 + raw_size] if stored_size == 0 else zlib.decompress(data[14:14 + stored_size])
    if len(body) != raw_size:
        raise ValueError("raw size differs")
    r = Reader(body)
    lines = ["region %d" % r.u32()]
    flags = r.u32()
    stamps = [1] * 1024
    if flags & 0x40000000:
        while not r.at_end():
            kind = r.varint()
            if kind == 100:
                break
            payload = Reader(r.raw(r.varint()))
            if kind in (5, 6):
                stamps = []
                while not payload.at_end():
                    value = payload.varint()
                    extra = payload.varint() if kind == 6 else 0
                    stamps += [value] * (extra + 1)
            elif kind == 9:
                lines.append("tag %s" % payload.data.decode("utf-8"))
            elif kind == 10:
                while not payload.at_end():
                    chunk, groups = payload.u16(), payload.u32()
                    for _ in range(groups):
                        material, count = payload.u32(), payload.u32()
                        for _ in range(count):
                            key = payload.u16()
                            lines.append("material %d %d %d %d" % (chunk, key & 0xFFF, key >> 12, material))
    for column, stamp in enumerate(stamps):
        if stamp:
            lines.append("stamp %d %d" % (column, stamp))
    blocks, data_of = {}, {}
    while not r.at_end():
        header = r.u32()
        chunk = header & 0xFFFF
        light = None
        if header & 0x40000000:
            for _ in range(r.varint()):
                kind = r.varint()
                if kind == 8:
                    if r.u32() != 4096:
                        raise ValueError("light length")
                    light = r.raw(4096)
                    continue
                template, length = r.varint(), r.varint()
                payload = Reader(r.raw(length))
                indices = []
                if kind == 1:
                    prev_end = 0xFFFF
                    while not payload.at_end():
                        start = (prev_end + 2 + payload.varint()) & 0xFFFF
                        extra = payload.varint()
                        indices += range(start, start + extra + 1)
                        prev_end = start + extra
                else:
                    prev = None
                    while not payload.at_end():
                        v = payload.varint()
                        prev = v if prev is None else (prev + v) & 0xFFFF
                        indices.append(prev)
                for i in indices:
                    blocks[(chunk, i)] = template
        if header & 0x20000000 or not header & 0x40000000:
            for _ in range(r.u32()):
                entry = r.u32()
                blocks[(chunk, entry & 0xFFFF)] = entry >> 16
        if header & 0x80000000:
            for _ in range(r.u32()):
                entry = r.u32()
                data_of[(chunk, entry & 0xFFFF)] = entry >> 16
        if light is not None:
            lines.append("light %d %d" % (chunk, sum(light)))
    for (chunk, i), template in blocks.items():
        lines.append("block %d %d %d %d" % (chunk, i, template, data_of.get((chunk, i), 0)))
    return sorted(lines)


def write_region(path):
    """region (2, 3): stamps 4 then 7; tag; chunk 1: template 5 as runs over 0..99, template 6
    as deltas at 200, 205, 300, 301, single 7 at 4095 with data 12; chunk 16383: one single"""
    body = bytearray(struct.pack("<II", 2 * 65536 + 3, 0x40000004))
    stamps = varint(4) + varint(511) + varint(7) + varint(511)
    body += varint(6) + varint(len(stamps)) + stamps
    tag = "peer tag".encode()
    body += varint(9) + varint(len(tag)) + tag + varint(100)
    runs = varint(0xFFFF) + varint(99)     # first start is (0xFFFF + 2 + gap) & 0xFFFF: 0, 100 positions
    deltas = varint(200) + varint(5) + varint(95) + varint(1)
    body += struct.pack("<I", 1 | 0x40000000 | 0x20000000 | 0x80000000)
    body += varint(2) + varint(1) + varint(5) + varint(len(runs)) + runs
    body += varint(2) + varint(6) + varint(len(deltas)) + deltas
    body += struct.pack("<II", 1, (7 << 16) | 4095)
    body += struct.pack("<II", 1, (12 << 16) | 4095)
    body += struct.pack("<I", 16383) + struct.pack("<II", 1, (5 << 16) | 17)
    packed = zlib.compress(bytes(body))
    with open(path, "wb") as f:
        f.write(b"dolb" + struct.pack("<HII", 256, len(body), len(packed)) + packed)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        print("\n".join(read_region(sys.argv[2])))
    else:
        write_region(sys.argv[2])
