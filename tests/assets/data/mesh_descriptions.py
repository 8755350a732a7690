#!/usr/bin/python3
"""Writes the mesh description fixtures of the model asset tests into the
folder given as the first argument (models/trees/ and the other names below)."""
import os
import sys
import xml.etree.ElementTree as ET

out = sys.argv[1]


def write(name, root):
    path = os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)


def raw(name, text):
    path = os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text)


def mesh(**attrs):
    return ET.Element("mesh", {k: str(v) for k, v in attrs.items()})


m = mesh(version=1, type=0)
ET.SubElement(m, "submesh", loddist="30.5", filename="tree.x")
ET.SubElement(m, "submesh", filename="common/tree.x")
write("models/trees/tree.xml", m)

m = mesh()
ET.SubElement(m, "boundingbox")
ET.SubElement(m, "submesh", filename="a.x")
write("box_empty.xml", m)

m = mesh()
ET.SubElement(m, "boundingbox", minx="2.5")
ET.SubElement(m, "submesh", filename="a.x")
write("box_minx.xml", m)

m = mesh()
ET.SubElement(m, "boundingbox", minxx="5", MINX="6")
ET.SubElement(m, "submesh", filename="a.x")
write("box_ignored.xml", m)

m = mesh(version=-1, type=2)
s = ET.SubElement(m, "shader", index="12")
p = ET.SubElement(s, "param", name="glow", type="float")
p.text = "1.5"
p = ET.SubElement(s, "param", name="glow", type="int")
p.text = "3"
ET.SubElement(s, "param", name="unset", type="float")
ET.SubElement(m, "submesh", loddist="50", filename="far.x")
ET.SubElement(m, "submesh", loddist="20", filename="near.x")
write("old_version.xml", m)

m = ET.Element("model")
ET.SubElement(m, "submesh", filename="a.x")
write("other_root.xml", m)

m = mesh(version=1)
ET.SubElement(m, "boundingbox", minx="1")
write("no_levels.xml", m)

raw("malformed.xml", b'<mesh version="1"><submesh filename="a.x"')
raw("deep.xml", b"<mesh>" + b"<a>" * 100000 + b"</a>" * 100000 + b"</mesh>")
raw("big_attribute.xml", b'<mesh version="' + b"7" * (5 * 1024 * 1024))
raw("cut_utf8.xml", b'<mesh><submesh filename="\xe6\x97')
