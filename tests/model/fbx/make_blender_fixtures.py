# Makes the Blender fixtures of the FBX and glTF import tests, headless:
#   blender -b --factory-startup --python make_blender_fixtures.py -- <output folder>
# It writes hero.fbx (an armature base/mid/tip with the mount point mount3, a skinned and
# textured body, 30 frames at 30 fps), hero.glb (the same character from Blender's glTF
# exporter), props.fbx (a hidden mesh, an "aabb" box, a material with an embedded PNG,
# name suffixes, particle and texture-animation properties), scene.fbx (two static meshes)
# and box120.fbx (a box 120 units tall). Files carry a time stamp: tests compare content.
import os
import struct
import sys
import zlib

import bpy

OUT = sys.argv[sys.argv.index("--") + 1]
WORK = os.path.join(OUT, ".work")
os.makedirs(WORK, exist_ok=True)


def clear_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = 30
    scene.frame_start = 1
    scene.frame_end = 30


def write_png(path, width, height, colour):
    rows = b"".join(b"\x00" + bytes(colour) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def textured_material(name, image_name, colour):
    path = os.path.join(WORK, image_name)
    write_png(path, 8, 8, colour)
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    nodes = material.node_tree.nodes
    image = nodes.new("ShaderNodeTexImage")
    image.image = bpy.data.images.load(path)
    material.node_tree.links.new(image.outputs["Color"], nodes["Principled BSDF"].inputs["Base Color"])
    return material


def add_mesh(name, vertices, faces, material=None):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(vertices, [], faces)
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    if material is not None:
        mesh.materials.append(material)
    return obj


def box(x0, y0, z0, x1, y1, z1):
    v = [(x, y, z) for z in (z0, z1) for y in (y0, y1) for x in (x0, x1)]
    f = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    return v, f


def export_fbx(name):
    bpy.ops.export_scene.fbx(filepath=os.path.join(OUT, name), use_selection=False, add_leaf_bones=False,
                             bake_anim=True, bake_anim_use_all_actions=False, bake_anim_use_nla_strips=False,
                             bake_anim_simplify_factor=0.0, apply_scale_options="FBX_SCALE_ALL", embed_textures=True, path_mode="COPY",
                             use_custom_props=True)


def make_hero():
    clear_scene()
    armature = bpy.data.armatures.new("Skeleton")
    rig = bpy.data.objects.new("Skeleton", armature)
    bpy.context.scene.collection.objects.link(rig)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode="EDIT")
    chain = [("base", None, (0, 0, 0), (0, 0, 1)), ("mid", "base", (0, 0, 1), (0, 0, 2)),
             ("tip", "mid", (0, 0, 2), (0, 0, 3)), ("mount3", "tip", (0, 0, 3), (0, 0.5, 3))]
    for name, parent, head, tail in chain:
        bone = armature.edit_bones.new(name)
        bone.head, bone.tail = head, tail
        if parent:
            bone.parent = armature.edit_bones[parent]
            bone.use_connect = False
    bpy.ops.object.mode_set(mode="OBJECT")

    # A square column of four rings, z = 0 .. 3, skinned along the chain.
    rings = 4
    corners = [(-0.3, -0.3), (0.3, -0.3), (0.3, 0.3), (-0.3, 0.3)]
    vertices = [(x, y, float(z)) for z in range(rings) for (x, y) in corners]
    faces = []
    for z in range(rings - 1):
        for c in range(4):
            a, b = z * 4 + c, z * 4 + (c + 1) % 4
            faces.append((a, b, b + 4, a + 4))
    faces.append((3, 2, 1, 0))
    top = (rings - 1) * 4
    faces.append((top, top + 1, top + 2, top + 3))
    body = add_mesh("body", vertices, faces, textured_material("skin", "skin.png", (200, 150, 120, 255)))
    groups = {name: body.vertex_groups.new(name=name) for name in ("base", "mid", "tip")}
    for z in range(rings):
        ids = [z * 4 + c for c in range(4)]
        if z == 0:
            groups["base"].add(ids, 1.0, "REPLACE")
        elif z == 1:
            groups["base"].add(ids, 0.5, "REPLACE")
            groups["mid"].add(ids, 0.5, "REPLACE")
        elif z == 2:
            groups["mid"].add(ids, 0.25, "REPLACE")
            groups["tip"].add(ids, 0.75, "REPLACE")
        else:
            groups["tip"].add(ids, 1.0, "REPLACE")
    body.parent = rig
    body.modifiers.new("Armature", "ARMATURE").object = rig

    # 30 frames: the base slides, mid and tip bend, the mount point turns.
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode="POSE")
    pose = rig.pose.bones
    for frame, angle, shift in ((1, 0.0, 0.0), (15, 0.6, 0.5), (30, -0.4, 1.0)):
        pose["base"].location = (shift, 0.0, 0.0)
        pose["base"].keyframe_insert("location", frame=frame)
        for name, scale in (("mid", 1.0), ("tip", 0.5), ("mount3", 2.0)):
            pose[name].rotation_mode = "XYZ"
            pose[name].rotation_euler = (angle * scale, 0.0, 0.3 * angle)
            pose[name].keyframe_insert("rotation_euler", frame=frame)
    bpy.ops.object.mode_set(mode="OBJECT")
    export_fbx("hero.fbx")
    bpy.ops.export_scene.gltf(filepath=os.path.join(OUT, "hero.glb"), export_format="GLB", export_animations=True,
                              export_skins=True)


def make_props():
    clear_scene()
    bark = textured_material("bark_t_u", "bark.png", (120, 80, 40, 255))
    bark["ps_param"] = "rate={[0]=20}, speed={[0]=2}, lifeTime={[0]=1.5}"
    bark["TexAnims_key000_t"] = [0.0, 0.0, 0.0]
    bark["TexAnims_key030_t"] = [0.5, 0.25, 0.0]
    v, f = box(-1, -1, 0, 1, 1, 4)
    trunk = add_mesh("trunk", v, f, bark)
    trunk["ps_material"] = "bark_t_u"
    glass = bpy.data.materials.new("glass_b_c3_l10")
    v, f = box(2, -1, 0, 3, 1, 2)
    add_mesh("window", v, f, glass)
    v, f = box(-2, -2, 0, 2, 2, 1)
    hidden = add_mesh("hidden", v, f, glass)
    hidden["Show"] = False
    v, f = box(-5, -5, 0, 5, 5, 6)
    add_mesh("aabb", v, f)
    export_fbx("props.fbx")


def make_scene():
    clear_scene()
    v, f = box(0, 0, 0, 2, 2, 1)
    add_mesh("floor", v, f, bpy.data.materials.new("stone"))
    v, f = box(0, 0, 1, 1, 1, 3)
    add_mesh("pillar", v, f, bpy.data.materials.new("wood"))
    export_fbx("scene.fbx")


def make_box():
    clear_scene()
    v, f = box(-10, -10, 0, 10, 10, 120)
    add_mesh("tower", v, f, bpy.data.materials.new("plain"))
    export_fbx("box120.fbx")


make_hero()
make_props()
make_scene()
make_box()
for name in os.listdir(WORK):
    os.remove(os.path.join(WORK, name))
os.rmdir(WORK)
