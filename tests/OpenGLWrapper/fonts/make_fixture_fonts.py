#!/usr/bin/python3
"""Builds the tiny fixture fonts of the font tests and fuzz seeds from Debian's
own faces (fonts-dejavu-core, fonts-droid-fallback). Run from anywhere:

    /usr/bin/python3 tests/OpenGLWrapper/fonts/make_fixture_fonts.py

gb2312-only.ttf   "中文测试" with one cmap, (3, 3): GB2312 codes
big5-only.ttf     "中文" with one cmap, (3, 4): Big5 codes
dejavu-sans-tiny.ttf, dejavu-mono-tiny.ttf   "AVTo .W" subsets
huge-glyphs.ttf   DejaVu "AV" with unitsPerEm 16: glyphs outgrow an atlas page
"""
import os
from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DEJAVU_MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
DROID = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
CJK_TEXT = "中文测试"


def subset_font(path, text):
    options = subset.Options()
    options.layout_features = []
    options.hinting = False
    options.legacy_kern = True
    options.name_IDs = [1, 2]
    options.drop_tables += ["FFTM", "GDEF", "GPOS", "GSUB", "DSIG"]
    options.notdef_outline = True
    font = subset.load_font(path, options)
    sub = subset.Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    return font


def with_only_cmap(font, plat_enc, codec, text):
    unicode_map = font.getBestCmap()
    table = cmap_format_4(4)
    table.platformID, table.platEncID, table.language = 3, plat_enc, 0
    table.cmap = {}
    for ch in text:
        encoded = ch.encode(codec)
        table.cmap[encoded[0] * 256 + encoded[1]] = unicode_map[ord(ch)]
    font["cmap"].tables = [table]
    return font


def save(font, name):
    font.save(os.path.join(HERE, name))


save(with_only_cmap(subset_font(DROID, CJK_TEXT), 3, "gb2312", CJK_TEXT), "gb2312-only.ttf")
save(with_only_cmap(subset_font(DROID, "中文"), 4, "big5", "中文"), "big5-only.ttf")
save(subset_font(DEJAVU, "AVTo .W"), "dejavu-sans-tiny.ttf")
save(subset_font(DEJAVU_MONO, "AVTo .W"), "dejavu-mono-tiny.ttf")
huge = subset_font(DEJAVU, "AV")
huge["head"].unitsPerEm = 16
save(huge, "huge-glyphs.ttf")
