#!/usr/bin/env python3
"""Checks that every include of the engine's sources points down the layer order.

The layers are the folders KELM_LAYERS lists in the top-level CMakeLists.txt,
lowest first, then the composition root kelm/, which comes after them all. A
source file of one layer may include the headers of its own layer and of the
layers before it; an include of a later layer's header is printed with the file
that makes it, and the script exits 1 when there is one.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
LAYERS = re.compile(r"set\(KELM_LAYERS\s+([^)]*)\)", re.S)
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".c", ".inc")
COMPOSITION_ROOT = "kelm"


def layer_order(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        found = LAYERS.search(f.read())
    if not found:
        sys.exit("no KELM_LAYERS in CMakeLists.txt")
    return found.group(1).split() + [COMPOSITION_ROOT]


def layer_of(path, layers):
    """The longest layer folder that holds path (scriptapi/ui before scriptapi), or None."""
    best = None
    for layer in layers:
        if (path == layer or path.startswith(layer + "/")) and (best is None or len(layer) > len(best)):
            best = layer
    return best


def upward_includes(root):
    layers = layer_order(root)
    rank = {layer: i for i, layer in enumerate(layers)}
    found = []
    for layer in layers:
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(folder, name)
                own = layer_of(os.path.relpath(path, root), layers)
                if own != layer:
                    continue  # a file of a layer inside this one is read with its own layer
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        target = layer_of(match.group(1), layers) if match else None
                        if target and rank[target] > rank[own]:
                            found.append("%s:%d includes %s (layer %s after %s)" % (
                                os.path.relpath(path, root), number, match.group(1), target, own))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    found = upward_includes(os.path.abspath(args.root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
