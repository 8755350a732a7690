#!/usr/bin/env python3
"""Checks the names the maps of the code give against the tree.

ARCHITECTURE.md and the README.md of every library (the folders KELM_LAYERS
lists in the top-level CMakeLists.txt) name files, folders, classes and
functions in backticks. Each must still exist:
  - a path (with a '/') exists from the source root or from the README's own
    folder; a trailing '/' names a folder, '*' or '<name>' a pattern, a path
    without an ending a header and source pair; a bare file name
    (`Foo.cpp`) exists in the page's folder or below it;
  - a name (`CFoo`, `CFoo::Bar`, `Bar()`, `KelmUI.Get`, `KelmUIObject:Set`)
    has every part, word-bounded, together in one source file.
Spans that are neither (command lines, key texts, numbers) are not checked.
A library without its README.md is reported too. Prints every missing name
with the page and line that gives it, and exits 1 when there is one.
"""
import argparse
import glob
import os
import re
import sys

SOURCE_ENDINGS = {".h", ".hpp", ".cpp", ".c", ".inc", ".cmake", ".txt", ".lua", ".py", ".sh", ".fx", ".g4",
                  ".xml", ".json", ".ll", ".yy", ".supp", ".js", ".sql", ".api"}
FILE_ENDINGS = SOURCE_ENDINGS | {".md", ".png", ".pkg", ".x", ".ttf"}
SKIPPED_FOLDERS = {".git", "node_modules", "__pycache__"}

NAME = r"[A-Za-z_][A-Za-z0-9_]*"
NAME_SPAN = re.compile(r"^~?%s(?:(?:::|\.|:)~?%s)*(?:\(\))?$" % (NAME, NAME))
PATH_SPAN = re.compile(r"^[A-Za-z0-9_.*\-/<>]+$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
WORD = re.compile(NAME)


def read_layers(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"set\(KELM_LAYERS\s+([^)]*)\)", text)
    if not m:
        sys.exit("error: no KELM_LAYERS list in CMakeLists.txt")
    return m.group(1).split()


def pages(root, layers):
    """The pages to check, and the libraries without a README.md."""
    found = [os.path.join(root, "ARCHITECTURE.md")]
    missing = []
    for layer in layers:
        page = os.path.join(root, layer, "README.md")
        if os.path.isfile(page):
            found.append(page)
        else:
            missing.append(layer + "/README.md")
    # the pages of the folders that group layers (scriptapi/) and of the composition root
    extra = sorted({os.path.dirname(layer) for layer in layers if "/" in layer} | {"kelm"})
    for folder in extra:
        page = os.path.join(root, folder, "README.md")
        if os.path.isfile(page) and page not in found:
            found.append(page)
    return found, missing


def code_spans(path):
    """(line number, text) of every inline code span outside fenced blocks."""
    spans = []
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.lstrip().startswith("```"):
                fenced = not fenced
                continue
            if fenced:
                continue
            for m in CODE_SPAN.finditer(line):
                spans.append((number, m.group(2).strip()))
    return spans


def is_path(span):
    if "/" in span:
        return PATH_SPAN.match(span) is not None
    return os.path.splitext(span)[1] in FILE_ENDINGS and PATH_SPAN.match(span) is not None


def path_exists(root, page_dir, span, tree):
    if "/" not in span:
        # a bare file name is somewhere in the page's folder or below it
        prefix = os.path.relpath(page_dir, root) + os.sep
        return any(os.path.basename(f) == span and (prefix == "." + os.sep or f.startswith(prefix)) for f in tree)
    for base in (root, page_dir):
        candidate = os.path.join(base, span)
        if "*" in span or "<" in span:
            pattern = re.sub(r"<[^>]*>", "*", candidate)
            if glob.glob(pattern):
                return True
        elif span.endswith("/"):
            if os.path.isdir(candidate):
                return True
        elif os.path.exists(candidate) or (not os.path.splitext(span)[1] and glob.glob(candidate + ".*")):
            # a stem names the header and source pair
            return True
    return False


def tree_files(root):
    """Every file of the source tree (relative paths), without the build folders."""
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        # build folders (build/, build-fuzz/, ...) sit in the source root
        dirs[:] = sorted(d for d in dirs
                         if d not in SKIPPED_FOLDERS and not (rel == "." and d.startswith("build")))
        for name in sorted(files):
            yield os.path.relpath(os.path.join(folder, name), root)


def is_source(path):
    name = os.path.basename(path)
    return os.path.splitext(name)[1] in SOURCE_ENDINGS or name == "CMakeLists.txt"


def word_index(root, tree, wanted):
    """For each wanted word, the set of source files (by number) that hold it."""
    index = {w: set() for w in wanted}
    for number, path in enumerate(p for p in tree if is_source(p)):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            words = set(WORD.findall(f.read()))
        for w in words & wanted:
            index[w].add(number)
    return index


def name_parts(span):
    if span.endswith("()"):
        span = span[:-2]
    return [p.lstrip("~") for p in re.split(r"::|\.|:", span)]


def check(root):
    layers = read_layers(root)
    found, missing_pages = pages(root, layers)
    problems = ["%s: missing (every library has one)" % p for p in missing_pages]
    names = []
    tree = list(tree_files(root))
    for page in found:
        rel = os.path.relpath(page, root)
        for line, span in code_spans(page):
            where = "%s:%d" % (rel, line)
            if is_path(span):
                if not path_exists(root, os.path.dirname(page), span, tree):
                    problems.append("%s: no file or folder `%s`" % (where, span))
            elif NAME_SPAN.match(span):
                names.append((where, span, name_parts(span)))
    index = word_index(root, tree, {p for _, _, parts in names for p in parts})
    for where, span, parts in names:
        files = set.intersection(*(index[p] for p in parts))
        if not files:
            absent = [p for p in parts if not index[p]]
            detail = "no %s in the sources" % ", ".join(absent) if absent else "its parts are in no one source file"
            problems.append("%s: `%s`: %s" % (where, span, detail))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    problems = check(os.path.abspath(args.root))
    if problems:
        print("error: the pages name what the tree does not hold:")
        for p in problems:
            print("  " + p)
        return 1
    print("every name the pages give is in the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
