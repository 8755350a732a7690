#!/usr/bin/python3
"""Walks a Base64 KelmX stream to its end and checks it; prints a JSON summary.

Usage: read_kelmx.py <file holding the Base64 text>
Every token is read in turn; every offset into the raw data is checked against
the raw size, and every index against the vertices its geoset addresses.
Exits with status 1 and a message when the stream is malformed.
"""
import base64
import json
import struct
import sys


def fail(message):
    print(json.dumps({"error": message}))
    sys.exit(1)


def main():
    data = base64.b64decode(open(sys.argv[1], "rb").read(), validate=True)
    pos = 0

    def take(fmt):
        nonlocal pos
        size = struct.calcsize(fmt)
        if pos + size > len(data):
            fail("stream ends inside a value at %d" % pos)
        values = struct.unpack_from(fmt, data, pos)
        pos += size
        return values

    # Tokens into objects: name -> list of ("i"|"f", [raw u32 values]) in order.
    objects = []
    stack = []
    pending_name = []
    raw_bytes = b""
    while pos < len(data):
        (token,) = take("<H")
        if token == 1:
            (length,) = take("<I")
            pending_name.append(data[pos:pos + length].decode("ascii"))
            pos += length
        elif token == 2:
            (length,) = take("<I")
            text = data[pos:pos + length].decode("ascii")
            pos += length
            if take("<H")[0] != 20:
                fail("string without its semicolon")
            stack[-1]["strings"].append(text)
        elif token in (6, 7):
            (count,) = take("<I")
            values = list(take("<%dI" % count))
            if not stack:
                fail("list outside an object")
            stack[-1]["lists"].append(("i" if token == 6 else "f", values))
            if "KelmXRawData" in stack[-1]["names"]:
                raw_bytes = struct.pack("<%dI" % (count - 1), *values[1:])
                if values[0] != count - 1:
                    fail("nCount %d for %d words" % (values[0], count - 1))
        elif token == 10:
            obj = {"names": pending_name, "lists": [], "strings": [], "children": []}
            pending_name = []
            if stack:
                stack[-1]["children"].append(obj)
            else:
                objects.append(obj)
            stack.append(obj)
        elif token == 11:
            if not stack:
                fail("unbalanced closing brace")
            stack.pop()
        else:
            fail("unknown token %d at %d" % (token, pos - 2))
    if stack:
        fail("unclosed object")

    names = [o["names"] for o in objects]
    if names != [["KelmXHeader"], ["KelmXBody"], ["XDWORDArray", "KelmXRawData"]]:
        fail("objects %r" % names)
    header = [v for kind, values in objects[0]["lists"] for v in values]
    chunks = {c["names"][0]: c for c in objects[1]["children"]}

    def ints(name):
        return [v for kind, values in chunks[name]["lists"] for v in values]

    raw_size = len(raw_bytes)
    n_vertices, ofs_vertices = ints("XVertices")[2:4]
    n_indices, ofs_indices = ints("XIndices0")
    for ofs, size in ((ofs_vertices, 48 * n_vertices), (ofs_indices, 2 * n_indices)):
        if ofs + size > raw_size:
            fail("array at %d of %d bytes beyond the raw size %d" % (ofs, size, raw_size))
    indices = struct.unpack_from("<%dH" % n_indices, raw_bytes, ofs_indices)
    vertices = [struct.unpack_from("<3f4B4B3f2fIi", raw_bytes, ofs_vertices + 48 * i) for i in range(n_vertices)]

    geoset_words = [v for kind, values in chunks["XGeosets"]["lists"] if kind == "i" for v in values]
    n_geosets = geoset_words[0]
    geosets = [geoset_words[1 + 10 * g:11 + 10 * g] for g in range(n_geosets)]
    pass_lists = chunks["XRenderPass"]["lists"]
    pass_words = [v for kind, values in pass_lists if kind == "i" for v in values]
    n_passes = pass_words[0]
    passes = []
    for j in range(n_passes):
        head = pass_words[1 + 12 * j:6 + 12 * j]
        tail = pass_words[6 + 12 * j:13 + 12 * j]
        passes.append({"indexStart": head[0], "indexCount": head[1], "start32": head[2] | (head[3] << 16),
                       "blendmode": struct.unpack("<i", struct.pack("<I", tail[3]))[0], "geoset": tail[5]})
    max_index = 0
    for p in passes:
        g = geosets[p["geoset"]]
        first_vertex = g[6] | (g[7] << 16)
        if g[5] != p["indexCount"]:
            fail("geoset icount %d, pass indexCount %d" % (g[5], p["indexCount"]))
        for i in indices[p["start32"]:p["start32"] + p["indexCount"]]:
            max_index = max(max_index, i)
            if first_vertex + i >= n_vertices:
                fail("index %d from vertex %d beyond %d vertices" % (i, first_vertex, n_vertices))

    bone_words = [(kind, values) for kind, values in chunks["XBones"]["lists"]]
    n_bones = bone_words[0][1][0]
    bones = []
    for b in range(n_bones):
        values = bone_words[2 * b][1][(1 if b == 0 else 0):]
        name_ofs, _, pivot_ofs = bone_words[2 * b + 1][1]
        blocks = []
        for k, key_bytes in enumerate((12, 16, 12)):
            block = values[4 + 8 * k:12 + 8 * k]
            for count, ofs, each in ((block[2], block[3], 8), (block[4], block[5], 4), (block[6], block[7], key_bytes)):
                if count and ofs + count * each > raw_size:
                    fail("bone %d block %d beyond the raw size" % (b, k))
            blocks.append({"type": block[0], "ranges": block[2], "times": block[4], "keys": block[6]})
        if pivot_ofs + 12 > raw_size:
            fail("pivot beyond the raw size")
        name = ""
        if name_ofs:
            name = raw_bytes[name_ofs:raw_bytes.index(b"\0", name_ofs)].decode("utf-8")
        parent = struct.unpack("<i", struct.pack("<I", values[2]))[0]
        bones.append({"parent": parent, "name": name, "blocks": blocks, "pivotOffset": pivot_ofs,
                      "pivot": list(struct.unpack_from("<3f", raw_bytes, pivot_ofs))})
    anim_words = [v for kind, values in chunks["XAnimations"]["lists"] if kind == "i" for v in values]
    n_animations = anim_words[0]
    animation_ids = [anim_words[1]] + [anim_words[4 + 10 * a + 7] for a in range(n_animations - 1)]

    print(json.dumps({
        "header": header,
        "textures": chunks["XTextures"]["strings"],
        "vertices": n_vertices, "ofsVertices": ofs_vertices,
        "indices": n_indices, "ofsIndices": ofs_indices, "maxIndex": max_index,
        "normalLengths": sorted({round((v[11] ** 2 + v[12] ** 2 + v[13] ** 2) ** 0.5, 7) for v in vertices}),
        "geosets": n_geosets, "passes": passes,
        "passListCounts": [len(values) for kind, values in pass_lists],
        "bones": bones, "animationIds": animation_ids,
        "rawSize": raw_size, "rawTail": list(raw_bytes[-4:]),
    }))


main()
