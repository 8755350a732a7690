#!/usr/bin/python3
"""Writes a terrain mask file from the documented layout, or parses one the engine wrote.

write PATH: two textures; cell 0 a fill-form base of 17; cell 1 a raw detail of texture 1
(bytes 0..63); cell 2 an older 0x00000005 record (256 x 256 mask follows) and an older
0xFFFFFFFF encoded base; cell 3 a layer of shared index 255 in a cell without base.
check PATH: parses the engine's rewrite of that file and checks each record.
sums PATH: prints the mask widths the file holds, the number of painted cells (a detail
layer) and the number of their pixels whose layers do not add up to 255 (within rounding).
"""
import struct
import sys

W = 8


def word(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def write(path):
    out = bytearray()
    names = [b'Texture/grass.png', b'Texture/rock.png']
    out += word(len(names))
    for n in names:
        out += word(len(n)) + n
    out += word(4)
    out += word(1) + word(0x01FFFFFF) + word(W) + word(1) + word(W * W) + bytes([17])
    out += word(1) + word(0x01000001) + word(W) + bytes(range(W * W))
    out += word(2) + word(5) + bytes([200]) * (256 * 256) + word(0xFFFFFFFF) + word(1) + word(65536) + bytes([40])
    out += word(1) + word(0x010000FF) + word(W) + bytes([3]) * (W * W)
    open(path, 'wb').write(out)


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def word(self):
        (v,) = struct.unpack_from('<I', self.data, self.pos)
        self.pos += 4
        return v

    def take(self, n):
        b = self.data[self.pos:self.pos + n]
        assert len(b) == n, 'short body'
        self.pos += n
        return b


def read_cells(r):
    names = [r.take(r.word()) for _ in range(r.word())]
    cells = []
    for _ in range(r.word()):
        records = []
        for _ in range(r.word()):
            t = r.word()
            if t == 0xFFFFFF00:
                records.append(('none',))
                continue
            w = r.word()
            if t == 0x01FFFFFF:
                f, n = r.word(), r.word()
                body = r.take(1) * n if f == 1 else r.take(n)
                records.append(('base', w, body))
            else:
                records.append(('detail', t & 0xFFFFFF, w, r.take(w * w)))
        cells.append(records)
    return names, cells


def sums(path):
    names, cells = read_cells(Reader(open(path, 'rb').read()))
    widths, painted, off = set(), 0, 0
    for records in cells:
        masks = [rec[-1] for rec in records if rec[0] != 'none']
        widths.update(rec[1] if rec[0] == 'base' else rec[2] for rec in records if rec[0] != 'none')
        if not any(rec[0] == 'detail' for rec in records):
            continue
        painted += 1
        n = min(len(m) for m in masks)
        # each scaled layer loses less than one to truncation
        off += sum(1 for i in range(n) if abs(sum(m[i] for m in masks) - 255) > len(masks))
        off += sum(len(m) - n for m in masks)
    print('widths', *sorted(widths), 'painted', painted, 'off', off)


def check(path):
    r = Reader(open(path, 'rb').read())
    names, cells = read_cells(r)
    assert names == [b'Texture/grass.png', b'Texture/rock.png'], names
    assert len(cells) == 4, len(cells)
    assert r.pos == len(r.data), 'trailing bytes'
    assert cells[0] == [('base', W, bytes([17]) * (W * W))], cells[0]
    assert cells[1] == [('detail', 1, W, bytes(range(W * W)))], cells[1]
    assert cells[2] == [('none',), ('none',)], cells[2]
    assert cells[3] == [('none',)], cells[3]


if __name__ == '__main__':
    {'write': write, 'check': check, 'sums': sums}[sys.argv[1]](sys.argv[2])
