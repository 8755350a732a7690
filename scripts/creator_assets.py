#!/usr/bin/python3
"""Makes the assets of the Creator sample (samples/creator) that git does not keep:
block textures, the sky dome's sunset glow and cloud textures, a sky mesh, the GUI skin,
the character (a block-max model whose bones the engine animates), the sounds and the
status font. Everything is drawn here from fixed random seeds, so every run writes the same
files. Run by scripts/setup-creator.sh; needs Debian's python3 with Pillow and ImageMagick's
convert (for the DDS files). scripts/hello_assets.py draws the hello sample's from the same
functions, with ROOT set to that sample's folder."""

import math
import os
import random
import shutil
import struct
import subprocess
import sys
import wave

from PIL import Image, ImageDraw, ImageFilter

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "creator")


def path(*parts):
    full = os.path.join(ROOT, *parts)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    return full


def clamp(v):
    return max(0, min(255, int(v)))


def shade(colour, amount):
    return tuple(clamp(c * amount) for c in colour[:3]) + tuple(colour[3:])


# ---------------------------------------------------------------------------------------------
# block textures: 32 x 32 pixel art; three-sided blocks are 64 x 64 atlases (top at the upper
# left, bottom at the upper right, the sides at the lower left, as the engine's cube reads them)

TILE = 32


def noise_tile(base, spread, seed, speckle=None, size=TILE):
    rnd = random.Random(seed)
    img = Image.new("RGBA", (size, size))
    px = img.load()
    for y in range(size):
        for x in range(size):
            f = 1.0 + rnd.uniform(-spread, spread)
            c = shade(base, f)
            if speckle and rnd.random() < speckle[1]:
                c = shade(speckle[0], 1.0 + rnd.uniform(-0.08, 0.08))
            px[x, y] = c + (255,) if len(c) == 3 else c
    return img


def grass_top(seed):
    img = noise_tile((92, 160, 60), 0.12, seed, ((70, 130, 45), 0.18))
    return img


def dirt(seed):
    return noise_tile((134, 96, 67), 0.12, seed, ((110, 78, 52), 0.2))


def grass_side(seed):
    img = dirt(seed)
    rnd = random.Random(seed + 1)
    px = img.load()
    for x in range(TILE):
        depth = 5 + rnd.randint(0, 4)
        for y in range(depth):
            px[x, y] = shade((92, 160, 60), 1.0 + rnd.uniform(-0.12, 0.12)) + (255,)
    return img


def stone(seed):
    img = noise_tile((128, 128, 128), 0.1, seed, ((104, 104, 108), 0.15))
    draw = ImageDraw.Draw(img)
    rnd = random.Random(seed)
    for _ in range(5):
        x, y = rnd.randint(0, TILE - 1), rnd.randint(0, TILE - 1)
        draw.line([(x, y), (x + rnd.randint(-6, 6), y + rnd.randint(2, 6))], fill=(96, 96, 100, 255))
    return img


def sand(seed):
    return noise_tile((219, 205, 150), 0.06, seed, ((196, 180, 128), 0.12))


def planks(seed):
    img = noise_tile((176, 134, 80), 0.06, seed)
    draw = ImageDraw.Draw(img)
    for row in range(4):
        y = row * 8
        draw.line([(0, y), (TILE, y)], fill=(118, 84, 46, 255))
        x = 6 + (row * 11) % 24
        draw.line([(x, y), (x, y + 7)], fill=(128, 92, 52, 255))
    return img


def brick(seed):
    img = Image.new("RGBA", (TILE, TILE), (200, 196, 186, 255))
    draw = ImageDraw.Draw(img)
    rnd = random.Random(seed)
    for row in range(4):
        y = row * 8
        offset = 0 if row % 2 == 0 else 8
        for col in range(-1, 3):
            x = col * 16 + offset
            c = shade((166, 72, 54), 1.0 + rnd.uniform(-0.1, 0.1))
            draw.rectangle([x + 1, y + 1, x + 15, y + 7], fill=c + (255,))
    return img


def log_top(seed):
    img = noise_tile((176, 140, 88), 0.05, seed)
    draw = ImageDraw.Draw(img)
    for r in range(14, 1, -4):
        draw.ellipse([16 - r, 16 - r, 16 + r, 16 + r], outline=(136, 102, 60, 255))
    draw.rectangle([0, 0, TILE - 1, TILE - 1], outline=(96, 70, 40, 255), width=2)
    return img


def log_side(seed):
    img = noise_tile((104, 78, 48), 0.1, seed)
    draw = ImageDraw.Draw(img)
    rnd = random.Random(seed)
    for _ in range(7):
        x = rnd.randint(0, TILE - 1)
        draw.line([(x, 0), (x, TILE)], fill=(78, 58, 34, 255))
    return img


def leaves(seed):
    return noise_tile((58, 122, 44), 0.22, seed, ((38, 92, 30), 0.3))


def glass(seed):
    img = Image.new("RGBA", (TILE, TILE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    draw.rectangle([0, 0, TILE - 1, TILE - 1], outline=(226, 240, 246, 255), width=2)
    draw.line([(6, 6), (12, 12)], fill=(236, 248, 252, 255), width=2)
    draw.line([(8, 18), (11, 21)], fill=(236, 248, 252, 255), width=1)
    return img


def water(seed):
    img = noise_tile((48, 104, 196), 0.08, seed)
    px = img.load()
    for y in range(TILE):
        for x in range(TILE):
            r, g, b, _ = px[x, y]
            px[x, y] = (r, g, b, 170)
    return img


def white(seed):
    return noise_tile((238, 238, 238), 0.03, seed)


def atlas(top, bottom, side):
    img = Image.new("RGBA", (TILE * 2, TILE * 2))
    img.paste(top, (0, 0))
    img.paste(bottom, (TILE, 0))
    img.paste(side, (0, TILE))
    img.paste(side, (TILE, TILE))
    return img


def make_blocks(names=None):
    """Writes the block textures, or only those of the given file names."""
    blocks = {
        "grass.png": atlas(grass_top(1), dirt(2), grass_side(3)),
        "dirt.png": dirt(4),
        "stone.png": stone(5),
        "sand.png": sand(6),
        "planks.png": planks(7),
        "brick.png": brick(8),
        "log.png": atlas(log_top(9), log_top(9), log_side(10)),
        "leaves.png": leaves(11),
        "glass.png": glass(12),
        "water.png": water(13),
        "white.png": white(14),
    }
    for name, img in blocks.items():
        if names is None or name in names:
            img.save(path("Texture", "blocks", name))


# ---------------------------------------------------------------------------------------------
# the sky dome's textures at the names the dome loads: the sunset glow (sampled by the angle to
# the sun across and the height up) and the clouds (red: cloud cover, green: stars at night)

def dds(img, target):
    """Writes a DXT5 DDS file: the engine decodes the block-compressed kinds only."""
    png = target + ".png"
    img.convert("RGBA").save(png)
    subprocess.run(["convert", png, "-define", "dds:compression=dxt5", "-define", "dds:mipmaps=0", target], check=True)
    os.remove(png)


def make_sky():
    w, h = 128, 64
    glow = Image.new("RGB", (w, h))
    px = glow.load()
    for y in range(h):
        height = y / (h - 1)
        for x in range(w):
            away = x / (w - 1)
            warm = max(0.0, 1.0 - away * 1.6) * (1.0 - height * 0.8)
            r = 1.0 + 0.35 * warm
            g = 1.0 - 0.15 * warm
            b = 1.0 - 0.55 * warm
            px[x, y] = (clamp(r * 200), clamp(g * 200), clamp(b * 200))
    dds(glow, path("Texture", "common", "Sunset.dds"))

    size = 256
    rnd = random.Random(21)
    # value noise of a few octaves, tiled so the scrolling texture has no seam
    octaves = []
    for cells in (8, 16, 32, 64):
        grid = [[rnd.random() for _ in range(cells)] for _ in range(cells)]
        octaves.append((cells, grid))
    cloud = Image.new("RGB", (size, size))
    px = cloud.load()
    for y in range(size):
        for x in range(size):
            v, amp, total = 0.0, 1.0, 0.0
            for cells, grid in octaves:
                fx, fy = x * cells / size, y * cells / size
                x0, y0 = int(fx) % cells, int(fy) % cells
                x1, y1 = (x0 + 1) % cells, (y0 + 1) % cells
                tx, ty = fx - int(fx), fy - int(fy)
                tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
                a = grid[y0][x0] * (1 - tx) + grid[y0][x1] * tx
                b = grid[y1][x0] * (1 - tx) + grid[y1][x1] * tx
                v += (a * (1 - ty) + b * ty) * amp
                total += amp
                amp *= 0.5
            v /= total
            c = max(0.0, min(1.0, (v - 0.44) * 3.0))
            star = 255 if rnd.random() < 0.0025 else 0
            px[x, y] = (clamp(c * 255), star, 0)
    dds(cloud, path("Texture", "common", "cloud.dds"))


def make_sky_mesh():
    """A unit sphere seen from inside: the simulated dome needs a valid mesh asset to exist."""
    rings, segments = 8, 16
    verts, uvs, faces = [], [], []
    for i in range(rings + 1):
        phi = math.pi * i / rings
        for j in range(segments + 1):
            theta = 2 * math.pi * j / segments
            verts.append((0.5 * math.sin(phi) * math.cos(theta), 0.5 * math.cos(phi), 0.5 * math.sin(phi) * math.sin(theta)))
            uvs.append((j / segments, i / rings))
    for i in range(rings):
        for j in range(segments):
            a = i * (segments + 1) + j
            b = a + segments + 1
            faces.append((a, a + 1, b + 1))
            faces.append((a, b + 1, b))
    lines = ["xof 0303txt 0032", "Mesh {", " %d;" % len(verts)]
    lines.append(" " + ", ".join("%.4f;%.4f;%.4f;" % v for v in verts) + ";")
    lines.append(" %d;" % len(faces))
    lines.append(" " + ", ".join("3;%d,%d,%d;" % f for f in faces) + ";")
    lines.append(" MeshTextureCoords { %d; %s; }" % (len(uvs), ", ".join("%.4f;%.4f;" % t for t in uvs)))
    lines.append("}")
    with open(path("model", "skydome.x"), "w") as out:
        out.write("\n".join(lines) + "\n")


# ---------------------------------------------------------------------------------------------
# the GUI skin: nine-tile frames (the engine stretches the middle and keeps 8-pixel borders)

def rounded(size, radius, fill, outline=None, width=1):
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    draw.rounded_rectangle([0, 0, size[0] - 1, size[1] - 1], radius=radius, fill=fill, outline=outline, width=width)
    return img


def vertical_gradient(size, top, bottom, radius, outline):
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    grad = Image.new("RGBA", size)
    gp = grad.load()
    for y in range(size[1]):
        t = y / (size[1] - 1)
        c = tuple(clamp(top[i] * (1 - t) + bottom[i] * t) for i in range(4))
        for x in range(size[0]):
            gp[x, y] = c
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, size[0] - 1, size[1] - 1], radius=radius, fill=255)
    img.paste(grad, (0, 0), mask)
    ImageDraw.Draw(img).rounded_rectangle([0, 0, size[0] - 1, size[1] - 1], radius=radius, outline=outline, width=1)
    return img


def make_gui():
    size = (32, 32)
    skin = {
        "panel.png": rounded(size, 7, (20, 26, 38, 200), (255, 255, 255, 48)),
        "button.png": vertical_gradient(size, (74, 118, 176, 255), (44, 78, 130, 255), 6, (150, 190, 240, 255)),
        "button_over.png": vertical_gradient(size, (96, 146, 210, 255), (58, 100, 160, 255), 6, (196, 224, 255, 255)),
        "button_down.png": vertical_gradient(size, (36, 64, 110, 255), (56, 92, 146, 255), 6, (120, 160, 210, 255)),
        "edit.png": rounded(size, 5, (250, 250, 252, 240), (110, 140, 180, 255)),
        "slot.png": rounded(size, 6, (30, 36, 48, 210), (140, 150, 170, 200)),
        "slot_selected.png": rounded(size, 6, (250, 214, 90, 255), (255, 244, 200, 255), 2),
        "status.png": rounded(size, 6, (12, 16, 24, 170), None),
    }
    for name, img in skin.items():
        img.save(path("Texture", "creator", name))
    # the highlight of the block under the mouse, drawn added to the scene: a bright frame
    # around a faint face
    sel = Image.new("RGB", size, (34, 34, 30))
    ImageDraw.Draw(sel).rectangle([0, 0, 31, 31], outline=(230, 230, 200), width=2)
    sel.save(path("Texture", "creator", "selection.png"))
    make_gui_skin()


def make_gui_skin():
    """The files every control falls back to, in the sample's colours."""
    size = (32, 32)
    # the default control skin, "Texture/dxutcontrols.dds": the rectangles the control
    # prototypes take their images from, drawn in the sample's colours
    skin_rects = [
        ((136, 0, 272, 54), (58, 96, 150, 255)),      # button background
        ((14, 90, 241, 113), (250, 250, 252, 240)),   # edit box background
        ((8, 82, 246, 90), (110, 140, 180, 255)),     # edit box borders: top row
        ((8, 113, 246, 121), (110, 140, 180, 255)),   # bottom row
        ((8, 90, 14, 113), (110, 140, 180, 255)),     # left
        ((241, 90, 246, 113), (110, 140, 180, 255)),  # right
        ((13, 124, 241, 265), (20, 26, 38, 200)),     # container background
        ((13, 123, 241, 160), (30, 36, 48, 220)),     # list box background
        ((17, 269, 241, 287), (74, 118, 176, 255)),   # list box selection
        ((243, 144, 265, 155), (60, 66, 80, 255)),    # scroll bar track
        ((243, 124, 265, 144), (96, 104, 120, 255)),  # scroll bar up/left
        ((243, 155, 265, 176), (96, 104, 120, 255)),  # scroll bar down/right
        ((266, 123, 286, 167), (140, 150, 170, 255)), # scroll bar thumb
        ((1, 290, 280, 331), (60, 66, 80, 255)),      # slider background
        ((248, 55, 289, 96), (140, 150, 170, 255)),   # slider button
    ]
    sheet = Image.new("RGBA", (512, 512), (0, 0, 0, 0))
    draw = ImageDraw.Draw(sheet)
    for (l, t, r, b), colour in skin_rects:
        draw.rectangle([l, t, r - 1, b - 1], fill=colour)
    dds(sheet, path("Texture", "dxutcontrols.dds"))
    # the tool tip's default frame and the plain white texture controls fall back to
    rounded(size, 5, (255, 252, 228, 245), (96, 88, 60, 255)).save(path("Texture", "UnCheckBox2.png"))
    Image.new("RGBA", (4, 4), (255, 255, 255, 255)).save(path("Texture", "whitedot.png"))


# ---------------------------------------------------------------------------------------------
# the character: a block-max model. Cell x runs to the front, y up, z across. Two leg bones and
# two arm bones point sideways (their rotation axis), so the walk animation the engine makes
# from the names "leg-biped" and "arm" swings them forward and back; the head and body follow
# the root bone in the body.

COLOUR_BLOCK = 21
BONE_BLOCK = 253


def rgb444(r, g, b):
    return (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)


def make_character():
    skin = rgb444(240, 196, 150)
    shirt = rgb444(214, 70, 56)
    sleeve = rgb444(160, 40, 36)
    pants = rgb444(48, 72, 150)
    shoes = rgb444(60, 44, 36)
    hair = rgb444(90, 56, 30)
    eye = rgb444(30, 30, 40)
    cells = {}

    def put(x, y, z, colour):
        cells[(x, y, z)] = colour

    for x in (0, 1):
        for z in (1, 4):  # legs, one cell apart so each leg is bound to its own bone
            put(x, 0, z, shoes)
            put(x, 1, z, pants)
            put(x, 2, z, pants)
        for y in (3, 4, 5):
            for z in (1, 2, 3, 4):
                put(x, y, z, shirt)
            put(x, y, 0, sleeve if y > 3 else skin)
            put(x, y, 5, sleeve if y > 3 else skin)
        for z in (1, 2, 3, 4):
            put(x, 6, z, skin)
            put(x, 7, z, hair)
    put(1, 6, 2, eye)
    put(1, 6, 3, eye)
    put(1, 7, 1, skin)
    put(1, 7, 4, skin)

    # bone data: the low four bits are the side the bone points to (2: +z, 3: -z, 15: none),
    # the byte above is the bone's level; the leg and arm bones take the level-1 root as parent
    bones = {
        (0, 3, 2): (15 | 1 << 8, None),
        (0, 2, 1): (3, "leg-biped"),
        (1, 2, 4): (2, "leg-biped"),
        (0, 5, 0): (3, "arm"),
        (1, 5, 5): (2, "arm"),
    }
    entries = []
    for (x, y, z), (data, name) in bones.items():
        extra = "" if name is None else ',{{"%s"},attr={bx=%d,by=%d,bz=%d}}' % (name, x, y, z)
        entries.append("{%d,%d,%d,%d,%d%s}" % (x, y, z, BONE_BLOCK, data, extra))
    for (x, y, z), colour in sorted(cells.items()):
        if (x, y, z) not in bones:
            entries.append("{%d,%d,%d,%d,%d}" % (x, y, z, COLOUR_BLOCK, colour))
    text = '<?xml version="1.0" encoding="utf-8"?>\n<ke:blocktemplate>\n<ke:blocks>{%s}</ke:blocks>\n</ke:blocktemplate>\n' % ",".join(entries)
    with open(path("character", "hero.bmax"), "w") as out:
        out.write(text)


# ---------------------------------------------------------------------------------------------
# sounds: 16-bit mono WAV

def write_wav(name, samples, rate=22050):
    with wave.open(path("Audio", name), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))


def make_sounds():
    rate = 22050
    rnd = random.Random(31)
    place = []
    for i in range(int(rate * 0.12)):
        t = i / rate
        env = math.exp(-t * 40)
        place.append(env * (0.6 * math.sin(2 * math.pi * 180 * t) + 0.25 * rnd.uniform(-1, 1)))
    write_wav("place.wav", place, rate)
    remove = []
    for i in range(int(rate * 0.15)):
        t = i / rate
        env = math.exp(-t * 25)
        remove.append(env * 0.5 * rnd.uniform(-1, 1))
    write_wav("remove.wav", remove, rate)


def make_font():
    face = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
    if not os.path.exists(face):
        sys.exit("creator assets: %s is missing (package fonts-wqy-microhei)" % face)
    target = path("fonts", "DroidSansFallback.ttf")
    if not os.path.exists(target) or os.path.getsize(target) != os.path.getsize(face):
        shutil.copyfile(face, target)


def main():
    make_font()
    make_blocks()
    make_sky()
    make_sky_mesh()
    make_gui()
    make_character()
    make_sounds()


if __name__ == "__main__":
    main()
