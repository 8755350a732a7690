#!/usr/bin/env python3
"""Writes the hostile import rows into the folder given as the first argument:
ASCII FBX files whose links form a cycle, a deep chain, a ladder of nodes with
two parents, a repeated name; animations with broken frame rates or far keys;
a skin cluster naming a vertex far past the mesh; a material whose particle
parameters close the table and loop; a glTF file whose buffer lies elsewhere
on disk; a binary FBX, whole and cut short; and arrays, ASCII and binary, that
declare more values than their file holds."""
import hashlib
import json
import os
import struct
import sys
import zlib

OUT = sys.argv[1]
FBX_SECOND = 46186158000


def fbx(objects, connections, frame_rate=None):
    settings = ""
    if frame_rate is not None:
        settings = (
            '\t\tP: "TimeMode", "enum", "", "",14\n'
            '\t\tP: "CustomFrameRate", "double", "Number", "",%r\n' % frame_rate
        )
    return (
        "; FBX 7.4.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n" + settings + "\t}\n}\n"
        "Objects:  {\n" + "".join(objects) + "}\n"
        "Connections:  {\n" + "".join(connections) + "}\n"
    )


def model(id_, name, kind="Null"):
    return '\tModel: %d, "Model::%s", "%s" {\n\t\tVersion: 232\n\t}\n' % (id_, name, kind)


def triangle(id_):
    return (
        '\tGeometry: %d, "Geometry::tri", "Mesh" {\n'
        "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
        "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n"
        "\t\tGeometryVersion: 124\n"
        '\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tMappingInformationType: "AllSame"\n'
        '\t\t\tReferenceInformationType: "IndexToDirect"\n\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n'
        '\t\tLayer: 0 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n\t\t\t\tType: "LayerElementMaterial"\n'
        "\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n\t}\n" % id_
    )


def material(id_, name, ps_param=None):
    props = ""
    if ps_param is not None:
        props = '\t\t\tP: "ps_param", "KString", "", "U", "%s"\n' % ps_param
    return (
        '\tMaterial: %d, "Material::%s", "" {\n\t\tVersion: 102\n\t\tShadingModel: "phong"\n'
        "\t\tProperties70:  {\n%s\t\t}\n\t}\n" % (id_, name, props)
    )


def oo(child, parent):
    return '\tC: "OO",%d,%d\n' % (child, parent)


def body_mesh():
    """A triangle mesh hung at model 200 with material 300."""
    return [model(200, "body", "Mesh"), triangle(100), material(300, "skin")], [oo(200, 0), oo(100, 200), oo(300, 200)]


def animation(key_seconds):
    times = ",".join(str(int(t * FBX_SECOND)) for t in key_seconds)
    values = ",".join(str(i) for i in range(len(key_seconds)))
    n = len(key_seconds)
    objects = [
        '\tAnimationStack: 400, "AnimStack::take", "" {\n\t}\n',
        '\tAnimationLayer: 401, "AnimLayer::layer", "" {\n\t}\n',
        '\tAnimationCurveNode: 402, "AnimCurveNode::T", "" {\n\t\tProperties70:  {\n'
        '\t\t\tP: "d|X", "Number", "", "A",0\n\t\t}\n\t}\n',
        '\tAnimationCurve: 403, "AnimCurve::", "" {\n\t\tDefault: 0\n\t\tKeyVer: 4008\n'
        "\t\tKeyTime: *%d {\n\t\t\ta: %s\n\t\t}\n\t\tKeyValueFloat: *%d {\n\t\t\ta: %s\n\t\t}\n"
        "\t\tKeyAttrFlags: *1 {\n\t\t\ta: 24836\n\t\t}\n\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: 0,0,0,0\n\t\t}\n"
        "\t\tKeyAttrRefCount: *1 {\n\t\t\ta: %d\n\t\t}\n\t}\n" % (n, times, n, values, n),
    ]
    connections = [
        oo(401, 400),
        oo(402, 401),
        '\tC: "OP",402,200, "Lcl Translation"\n',
        '\tC: "OP",403,402, "d|X"\n',
    ]
    return objects, connections


def write(name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(OUT, name), mode) as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)

    # two models each the other's parent
    write("cycle.fbx", fbx([model(1, "a"), model(2, "b")], [oo(1, 0), oo(1, 2), oo(2, 1)]))
    # the same cycle through a link of an unknown kind and an id written with a leading zero
    write("cycle_kinds.fbx", fbx([model(1, "a"), model(2, "b")], [oo(1, 0), '\tC: "O)",1,2\n', '\tC: "OO",02,01\n']))
    # the closing link written right after another key, with no space between the two keys
    write("cycle_after_key.fbx", fbx([model(1, "a"), model(2, "b")], [oo(1, 0), oo(1, 2), '\tDeformer:C: "OO",2,1\n']))

    # scopes nested 1,001 deep inside one object, half of them opened after another on one line
    deep = "".join("\tLevel%d: {%s" % (i, " " if i % 2 else "\n") for i in range(1001)) + "}\n" * 1001
    write("deep_scopes.fbx", fbx([model(1, "a") + deep], [oo(1, 0)]))

    # 10,000 nested models
    n = 10000
    write("chain.fbx", fbx([model(i, "n%d" % i) for i in range(1, n + 1)],
                           [oo(1, 0)] + [oo(i, i - 1) for i in range(2, n + 1)]))

    # 26 levels of two models, each with both models of the level above as parents
    objs, links = [], []
    for level in range(26):
        for side in range(2):
            id_ = 10 + 2 * level + side
            objs.append(model(id_, "l%d_%d" % (level, side)))
            if level == 0:
                links.append(oo(id_, 0))
            else:
                links.append(oo(id_, 10 + 2 * (level - 1)))
                links.append(oo(id_, 11 + 2 * (level - 1)))
    write("ladder.fbx", fbx(objs, links))

    # a name repeated down one branch: spine > neck > spine
    objects, connections = body_mesh()
    write("repeated.fbx", fbx(objects + [model(1, "spine"), model(2, "neck"), model(3, "spine")],
                              connections + [oo(1, 0), oo(2, 1), oo(3, 2)]))

    # animations with frame rates that give no time line, and a key ten million seconds out
    for name, rate, keys in (("walk.fbx", 30.0, [0, 0.5, 1]), ("rate_zero.fbx", 0.0, [0, 1]), ("rate_huge.fbx", -1e300, [0, 1]),
                             ("far_key.fbx", 30.0, [0, 1e7])):
        objects, connections = body_mesh()
        anim_objects, anim_connections = animation(keys)
        write(name, fbx(objects + anim_objects, connections + anim_connections, frame_rate=rate))

    # a skin cluster naming vertex 1,000,000 of a triangle
    objects, connections = body_mesh()
    identity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1"
    objects += [
        '\tDeformer: 500, "Deformer::skin", "Skin" {\n\t\tVersion: 101\n\t}\n',
        '\tDeformer: 501, "SubDeformer::cl", "Cluster" {\n\t\tVersion: 100\n'
        "\t\tIndexes: *2 {\n\t\t\ta: 1000000,1\n\t\t}\n\t\tWeights: *2 {\n\t\t\ta: 1,1\n\t\t}\n"
        "\t\tTransform: *16 {\n\t\t\ta: %s\n\t\t}\n\t\tTransformLink: *16 {\n\t\t\ta: %s\n\t\t}\n\t}\n" % (identity, identity),
        model(600, "bone", "LimbNode"),
    ]
    connections += [oo(500, 100), oo(501, 500), oo(600, 501), oo(600, 0)]
    write("cluster.fbx", fbx(objects, connections))
    write("cluster_ok.fbx", fbx(objects, connections).replace("a: 1000000,1", "a: 0,1"))
    # the same with the cluster's header after the skin's closing brace on one line: the importer
    # reads tokens, so it still reads the cluster
    write("cluster_after_brace.fbx", fbx(objects, connections).replace(
        '\t}\n\tDeformer: 501', '\t}\tDeformer: 501').replace('\t\t}\n\t\tWeights:', '\t\t} Weights:'))
    # and with the cluster's indices right after its opening brace, on its header's line
    inline = fbx(objects, connections).replace(
        '"Cluster" {\n\t\tVersion: 100\n\t\tIndexes: *2 {\n\t\t\ta: 1000000,1\n\t\t}',
        '"Cluster" { Indexes: *2 { a: 1000000,1 }\n\t\tVersion: 100')
    write("cluster_after_open_brace.fbx", inline)
    write("cluster_ok_after_open_brace.fbx", inline.replace("a: 1000000,1", "a: 0,1"))
    # and with the indices' key after another key and its value on one line
    after_key = fbx(objects, connections).replace("\t\tVersion: 100\n\t\tIndexes:", "\t\tVersion: 100 Indexes:")
    write("cluster_after_key.fbx", after_key)
    write("cluster_ok_after_key.fbx", after_key.replace("a: 1000000,1", "a: 0,1"))

    # particle parameters that close the table and loop when run as code
    objects = [model(200, "torch", "Mesh"), triangle(100), material(300, "fire", "} while true do end --")]
    write("lua_loop.fbx", fbx(objects, [oo(200, 0), oo(100, 200), oo(300, 200)]))

    # a glTF file whose buffer is an absolute path on disk
    bin_path = os.path.join(os.path.abspath(OUT), "outside.bin")
    write("outside.bin", struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0))
    doc = {
        "asset": {"version": "2.0"},
        "buffers": [{"uri": bin_path, "byteLength": 36}],
        "bufferViews": [{"buffer": 0, "byteLength": 36}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "max": [1, 1, 0], "min": [0, 0, 0]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "nodes": [{"mesh": 0}],
        "scenes": [{"nodes": [0]}],
        "scene": 0,
    }
    write("external.gltf", json.dumps(doc))
    doc["buffers"][0]["uri"] = "../" + os.path.basename(os.path.abspath(OUT)) + "/outside.bin"
    write("external_up.gltf", json.dumps(doc))
    # buffers beside the document and in a folder below it load; a URI scheme is refused
    doc["buffers"][0]["uri"] = "outside.bin"
    write("beside.gltf", json.dumps(doc))
    os.makedirs(os.path.join(OUT, "parts"), exist_ok=True)
    write("parts/below.bin", struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0))
    doc["buffers"][0]["uri"] = "./parts/below.bin"
    write("below.gltf", json.dumps(doc))
    doc["buffers"][0]["uri"] = "file://" + bin_path
    write("scheme.gltf", json.dumps(doc))
    # the same document with its buffer inline, as text and as GLB, under a two-node skeleton
    import base64
    doc["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64.b64encode(
        struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)).decode()
    doc["nodes"] = [{"name": "hips", "children": [1]}, {"name": "chest", "mesh": 0, "translation": [0, 2, 0]}]
    write("inline.gltf", json.dumps(doc))
    # a child index past every integer type but the widest unsigned one: the scan passes it by
    write("huge_child.gltf", json.dumps(doc).replace('"children": [1]', '"children": [1, 18446744073709551615]'))
    del doc["buffers"][0]["uri"]
    chunk = json.dumps(doc).encode()
    chunk += b" " * ((4 - len(chunk) % 4) % 4)
    binary = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
    binary += b"\0" * ((4 - len(binary) % 4) % 4)
    glb = struct.pack("<I", len(chunk)) + b"JSON" + chunk + struct.pack("<I", len(binary)) + b"BIN\0" + binary
    write("inline.glb", b"glTF" + struct.pack("<II", 2, 12 + len(glb)) + glb)
    # a first chunk that declares 2.5 GB in a file of a hundred bytes
    small = b'{"asset": {"version": "2.0"}, "nodes": [{}], "scenes": [{"nodes": [0]}], "scene": 0}'
    oversized = struct.pack("<I", 0x96000068) + b"JSON" + small
    write("oversized.glb", b"glTF" + struct.pack("<II", 2, 12 + len(oversized)) + oversized)
    # a header that claims more bytes than the file has
    write("long_header.glb", b"glTF" + struct.pack("<II", 2, 1 << 30) + glb)
    # glTF nodes sharing children: 30 levels of two nodes, each the child of both above
    nodes = []
    for level in range(30):
        for side in range(2):
            nodes.append({"children": [2 * (level + 1), 2 * (level + 1) + 1]} if level < 29 else {})
    write("ladder.gltf", json.dumps({"asset": {"version": "2.0"}, "nodes": nodes, "scenes": [{"nodes": [0, 1]}], "scene": 0}))

    # binary FBX: whole, then cut in the middle of its objects
    binary = binary_fbx()
    write("binary.fbx", binary)
    write("truncated.fbx", binary[: len(binary) // 2])

    # a geometry layer without its index: the importer reads the index it lacks
    objects = [model(200, "body", "Mesh"), triangle(100)]
    links = [oo(200, 0), oo(100, 200)]
    text = fbx(objects, links)
    write("layer_without_index.fbx", text.replace("\t\tLayer: 0 {", "\t\tLayer:  {"))
    write("layer_without_index_next_line.fbx", text.replace("\t\tLayer: 0 {", "\t\tLayer:\n\t\t{"))
    write("layer_without_index_or_block.fbx", text.replace("\t\tGeometryVersion: 124\n", "\t\tLayer: GeometryVersion: 124\n"))
    write("layer_without_index_binary.fbx", binary_fbx(layer_index=False))
    write("layer_binary.fbx", binary_fbx(layer_index=True))

    # arrays whose declared count the file cannot hold: the importer would set aside room for
    # all of them first (hundreds of gigabytes); a deflated array that inflates to its count is read
    write("huge_array.fbx", text.replace("Vertices: *9 {", "Vertices: *%d {" % FBX_SECOND))
    write("huge_array_binary.fbx", binary_fbx(vertex_count=0xFFFFFFFF))
    write("deflated_binary.fbx", binary_fbx(vertex_count=9))
    # 4 KB that deflate cannot shrink, said to inflate to the most 4 KB of deflated data could
    noise = b"".join(hashlib.sha256(b"%d" % i).digest() for i in range(128))
    write("huge_inflated_array_binary.fbx", binary_fbx(vertex_count=len(zlib.compress(noise)) * 1032 // 8, vertex_bytes=noise))

    # a record that ends inside its own header, its name said to run past that end
    head = b"Kaydara FBX Binary  \x00\x1a\x00" + struct.pack("<I", 7400)
    write("record_end_in_header.fbx", head + struct.pack("<IIIB", len(head) + 1, 0, 0, 200) + b"\0" * 64)
    # text of another format given as glTF: no other format's reader is asked for it
    write("other_format.gltf", "mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")


def prop(kind, value):
    if kind == "S":
        data = value.encode()
        return b"S" + struct.pack("<I", len(data)) + data
    if kind == "L":
        return b"L" + struct.pack("<q", value)
    if kind == "I":
        return b"I" + struct.pack("<i", value)
    if kind == "d":
        return b"d" + struct.pack("<III", len(value), 0, 8 * len(value)) + struct.pack("<%dd" % len(value), *value)
    if kind == "i":
        return b"i" + struct.pack("<III", len(value), 0, 4 * len(value)) + struct.pack("<%di" % len(value), *value)
    raise ValueError(kind)


def deflated_doubles(values, count, deflate=True):
    """A double array property that says it holds `count` values; its bytes are the values'
    (or, when values is bytes, those bytes)."""
    data = values if isinstance(values, bytes) else struct.pack("<%dd" % len(values), *values)
    if deflate:
        data = zlib.compress(data)
    return b"d" + struct.pack("<III", count, 1 if deflate else 0, len(data)) + data


def record(offset, name, props, children=()):
    """The record at `offset` with its nested records (FBX 7.4 layout)."""
    prop_bytes = b"".join(props)
    head_len = 13 + len(name)
    body = b""
    child_offset = offset + head_len + len(prop_bytes)
    for child in children:
        encoded = child(child_offset)
        body += encoded
        child_offset += len(encoded)
    if children:
        body += b"\0" * 13
    end = offset + head_len + len(prop_bytes) + len(body)
    return struct.pack("<IIIB", end, len(props), len(prop_bytes), len(name)) + name.encode() + prop_bytes + body


def node(name, props, children=()):
    return lambda offset: record(offset, name, props, children)


def binary_fbx(layer_index=None, vertex_count=None, deflate=True, vertex_bytes=None):
    """A binary FBX of one triangle; with a layer when layer_index is given,
    the layer's index (0) written only when it is True; with its vertices
    (deflated unless told otherwise) said to be vertex_count values when given."""
    header = b"Kaydara FBX Binary  \x00\x1a\x00" + struct.pack("<I", 7400)
    corners = [0, 0, 0, 1, 0, 0, 0, 1, 0]
    layers = []
    if layer_index is not None:
        layers = [node("Layer", [prop("I", 0)] if layer_index else [], [node("Version", [prop("I", 100)])])]
    top = [
        node("FBXHeaderExtension", [], [node("FBXHeaderVersion", [prop("I", 1003)]), node("FBXVersion", [prop("I", 7400)])]),
        node("Objects", [], [
            node("Geometry", [prop("L", 100), prop("S", "tri\x00\x01Geometry"), prop("S", "Mesh")], [
                node("Vertices", [prop("d", corners) if vertex_count is None else deflated_doubles(vertex_bytes or corners, vertex_count, deflate)]),
                node("PolygonVertexIndex", [prop("i", [0, 1, -3])]),
                node("GeometryVersion", [prop("I", 124)]),
            ] + layers),
            node("Model", [prop("L", 200), prop("S", "body\x00\x01Model"), prop("S", "Mesh")], [node("Version", [prop("I", 232)])]),
            node("Material", [prop("L", 300), prop("S", "skin\x00\x01Material"), prop("S", "")], [node("Version", [prop("I", 102)])]),
        ]),
        node("Connections", [], [
            node("C", [prop("S", "OO"), prop("L", 200), prop("L", 0)]),
            node("C", [prop("S", "OO"), prop("L", 100), prop("L", 200)]),
            node("C", [prop("S", "OO"), prop("L", 300), prop("L", 200)]),
        ]),
    ]
    out = header
    for n in top:
        out += n(len(out))
    out += b"\0" * 13
    footer = b"\xfa\xbc\xab\x09\xd0\xc8\xd4\x66\xb1\x76\xfb\x83\x1c\xf7\x26\x7e" + b"\0" * 4
    pad = (16 - (len(out) + len(footer)) % 16) % 16
    out += footer + b"\0" * pad + struct.pack("<I", 7400) + b"\0" * 120 + b"\xf8\x5a\x8c\x6a\xde\xf5\xd9\x7e\xec\xe9\x0c\xe3\x75\x8f\x29\x0b"
    return out


main()
