#!/usr/bin/python3
"""Makes the assets of the hello sample (samples/hello) that git does not keep, with the
functions that draw Creator's (scripts/creator_assets.py): the textures of its four block
types and of the character's two, the sky dome's textures and mesh, the default GUI skin and
the character, a block-max model. Run by scripts/setup-hello.sh; every run writes the same
files."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creator_assets as assets  # noqa: E402

assets.ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "hello")


def main():
    assets.make_blocks(["grass.png", "dirt.png", "stone.png", "brick.png", "white.png"])
    assets.make_sky()
    assets.make_sky_mesh()
    assets.make_gui_skin()
    assets.make_character()


if __name__ == "__main__":
    main()
