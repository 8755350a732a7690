#!/usr/bin/python3
"""Writes one grid mesh (two materials, texture names with doubled
backslashes, normals, two UV sets, vertex colours) as X files in every
encoding the readers accept: txt, bin (32- and 64-bit floats), tzip and
bzip, the compressed ones in 16 KB MSZIP blocks with both length layouts.

usage: make_mesh_fixtures.py OUTDIR"""
import struct
import sys
import zlib

N = 24  # grid side in vertices
positions = [(0.5 * x, 0.25 * y, 0.125 * ((x * y) % 7)) for y in range(N) for x in range(N)]
faces = []
for y in range(N - 1):
    for x in range(N - 1):
        a = y * N + x
        faces.append((a, a + 1, a + N + 1))
        faces.append((a, a + N + 1, a + N))
normals = [(0.0, 0.0, 1.0) if i % 2 else (0.0, 1.0, 0.0) for i in range(len(positions))]
uv0 = [((i % N) / 32.0, (i // N) / 32.0) for i in range(len(positions))]
uv1 = [(0.5, (i % 5) / 8.0) for i in range(len(positions))]
colors = [((i % 3) / 2.0, (i % 4) / 4.0, 1.0, 0.5) for i in range(len(positions))]
face_mats = [(i // 3) % 2 for i in range(len(faces))]
materials = [
    ("Red", (1.0, 0.0, 0.0, 1.0), 8.0, (0.5, 0.5, 0.5), (0.0, 0.0, 0.25), "textures\\\\red.png"),
    ("Blue", (0.0, 0.0, 1.0, 0.75), 16.0, (0.25, 0.25, 0.25), (0.0, 0.0, 0.0), "textures\\\\sub\\\\blue.dds"),
]


def num(v):
    return "%.6f" % v


def vec_list(items):
    return ",\n".join(";".join(num(c) for c in it) + ";" for it in items) + ";\n"


def text_body():
    out = ["// grid mesh\n", "Mesh Grid {\n", "%d;\n" % len(positions), vec_list(positions)]
    out.append("%d;\n" % len(faces))
    out.append(",\n".join("3;%d,%d,%d;" % f for f in faces) + ";\n")
    out.append("MeshNormals {\n%d;\n" % len(normals) + vec_list(normals))
    out.append("%d;\n" % len(faces) + ",\n".join("3;%d,%d,%d;" % f for f in faces) + ";\n}\n")
    for uv in (uv0, uv1):
        out.append("MeshTextureCoords {\n%d;\n" % len(uv) + vec_list(uv) + "}\n")
    out.append("MeshVertexColors {\n%d;\n" % len(colors))
    out.append(",\n".join("%d;%s;" % (i, ";".join(num(c) for c in col)) for i, col in enumerate(colors)) + ";\n}\n")
    out.append("MeshMaterialList {\n%d;\n%d;\n" % (len(materials), len(face_mats)))
    out.append(",\n".join(str(m) for m in face_mats) + ";;\n")
    for name, diffuse, power, specular, emissive, tex in materials:
        out.append("Material %s {\n%s;;\n%s;\n%s;;\n%s;;\n" % (
            name, ";".join(num(c) for c in diffuse), num(power),
            ";".join(num(c) for c in specular), ";".join(num(c) for c in emissive)))
        out.append('TextureFilename {\n"%s";\n}\n}\n' % tex)
    out.append("}\n}\n")
    return "".join(out).encode()


class Bin:
    def __init__(self, float_size):
        self.b = bytearray()
        self.fmt = "<d" if float_size == 8 else "<f"

    def code(self, c):
        self.b += struct.pack("<H", c)

    def name(self, s):
        self.code(1)
        self.b += struct.pack("<I", len(s)) + s.encode()

    def string(self, s):
        self.code(2)
        self.b += struct.pack("<I", len(s)) + s.encode()
        self.code(20)

    def ints(self, vals):
        self.code(6)
        self.b += struct.pack("<I", len(vals))
        for v in vals:
            self.b += struct.pack("<I", v)

    def floats(self, vals):
        self.code(7)
        self.b += struct.pack("<I", len(vals))
        for v in vals:
            self.b += struct.pack(self.fmt, v)

    def open(self, kind, name=""):
        self.name(kind)
        if name:
            self.name(name)
        self.code(10)

    def close(self):
        self.code(11)


def flat(items):
    return [c for it in items for c in it]


def binary_body(float_size):
    w = Bin(float_size)
    w.open("Mesh", "Grid")
    w.ints([len(positions)])
    w.floats(flat(positions))
    w.ints([len(faces)] + flat((3,) + f for f in faces))
    w.open("MeshNormals")
    w.ints([len(normals)])
    w.floats(flat(normals))
    w.ints([len(faces)] + flat((3,) + f for f in faces))
    w.close()
    for uv in (uv0, uv1):
        w.open("MeshTextureCoords")
        w.ints([len(uv)])
        w.floats(flat(uv))
        w.close()
    w.open("MeshVertexColors")
    w.ints([len(colors)])
    for i, col in enumerate(colors):
        w.ints([i])
        w.floats(list(col))
    w.close()
    w.open("MeshMaterialList")
    w.ints([len(materials), len(face_mats)] + face_mats)
    for name, diffuse, power, specular, emissive, tex in materials:
        w.open("Material", name)
        w.floats(list(diffuse) + [power] + list(specular) + list(emissive))
        w.open("TextureFilename")
        w.string(tex)
        w.close()
        w.close()
    w.close()
    w.close()
    return bytes(w.b)


def mszip(data, counts_next_word):
    """MSZIP blocks of 16 KB: uint16 length, "CK", raw deflate with the
    previous block's output as preset dictionary. With counts_next_word every
    block is preceded by a 2-byte size word that the previous length counts."""
    blocks = []
    prev = b""
    for i in range(0, len(data), 16384):
        chunk = data[i:i + 16384]
        c = zlib.compressobj(9, zlib.DEFLATED, -15, 8, 0, prev) if prev else zlib.compressobj(9, zlib.DEFLATED, -15, 8, 0)
        blocks.append(c.compress(chunk) + c.flush())
        prev = chunk
    out = bytearray(struct.pack("<I", len(data) + 16))
    if counts_next_word:
        out += struct.pack("<H", len(blocks[0]) + 4)
        for k, blk in enumerate(blocks):
            out += struct.pack("<H", len(blk) + 2) + b"CK" + blk
            if k + 1 < len(blocks):
                out += struct.pack("<H", len(blocks[k + 1]) + 4)
    else:
        out += b"\0\0"
        for blk in blocks:
            out += struct.pack("<H", len(blk)) + b"CK" + blk
    return bytes(out)


def main():
    outdir = sys.argv[1]
    files = {
        "mesh_txt.x": b"xof 0302txt 0032\n" + text_body(),
        "mesh_bin.x": b"xof 0302bin 0032" + binary_body(4),
        "mesh_bin64.x": b"xof 0302bin 0064" + binary_body(8),
        "mesh_tzip.x": b"xof 0302tzip0032" + mszip(text_body(), False),
        "mesh_bzip.x": b"xof 0302bzip0032" + mszip(binary_body(4), False),
        "mesh_tzip_words.x": b"xof 0302tzip0032" + mszip(text_body(), True),
        "mesh_bzip_words.x": b"xof 0302bzip0032" + mszip(binary_body(4), True),
    }
    for name, data in files.items():
        with open(outdir + "/" + name, "wb") as f:
            f.write(data)


main()
