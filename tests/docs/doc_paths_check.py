#!/usr/bin/env python3
"""Every path of the repository that the documents name exists.

Looks in the documents (docs/*.md, docs/help/, README.md), in the
comments of the sources (*.h, *.cpp) and in those of the scripts and the
build (*.sh, *.py, *.cmake, CMakeLists.txt) for paths that begin with one of the
repository's top folders (`platform/sound/wave_backend.h`, `tests/cli/`)
and fails naming each one that is not there. A name ending in `.*` (a
class's header and source) needs one file of that name. Not paths of the
repository, so left alone: those with a placeholder (`<lib>`, `NAME.json`)
or a wildcard elsewhere (`check_*.cpp`), and those that continue a longer
path (`/usr/share/doc/...`, `../share/...`, a web address).

    tests/docs/doc_paths_check.py [SOURCE_DIR]
"""
import pathlib
import re
import sys

# The top folders whose paths are looked for; a path of any other folder
# (build/, /proc/, a user's ~/.asoundrc) is not the repository's.
TOP = ("analysis", "app", "audio", "bench", "cmake", "docs", "packaging",
       "platform", "res", "scripts", "tests", "ui", ".ci")

PATH = re.compile(
    r"(?<![\w./~$-])((?:" + "|".join(re.escape(t) for t in TOP) +
    r")/[\w.+*<>{}/-]*)")


def comments(text):
    """The comments of a C++ source, string literals left out."""
    out = []
    for m in re.finditer(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                         text, re.S):
        if m.group(0).startswith("/"):
            out.append(m.group(0))
    return "\n".join(out)


def hash_comments(text):
    """The comments of a shell, Python or CMake file: its lines' # parts."""
    return "\n".join(m.group(1) for m in re.finditer(r"(?:^|\s)(#[^\n]*)", text))


def is_placeholder(path):
    if any(c in path for c in "<>{}"):
        return True
    # NAME, FILE, LOG: a word in capitals stands for a name.
    if re.search(r"(?:^|[/._-])[A-Z]{2,}(?:[._-]|$)", path.split("/", 1)[1]):
        return True
    return "*" in path[:-2] or ("*" in path and not path.endswith(".*"))


def exists(root, path):
    if path.endswith(".*"):
        stem = root / path[:-2]
        return any(p.name.startswith(stem.name + ".") for p in stem.parent.glob("*"))
    return (root / path).exists()


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    documents = sorted(root.glob("docs/*.md")) + sorted(
        p for p in (root / "docs/help").rglob("*") if p.suffix in (".in", ".html", ".css"))
    documents.append(root / "README.md")
    sources = sorted(p for top in TOP if (root / top).is_dir()
                     for p in (root / top).rglob("*") if p.suffix in (".h", ".cpp"))
    scripts = sorted(p for top in TOP if (root / top).is_dir()
                     for p in (root / top).rglob("*")
                     if p.suffix in (".sh", ".py", ".cmake") or p.name == "CMakeLists.txt")
    scripts.append(root / "CMakeLists.txt")

    missing = []
    for file in documents + sources + scripts:
        text = file.read_text(encoding="utf-8")
        if file in sources:
            text = comments(text)
        elif file in scripts:
            text = hash_comments(text)
        for m in PATH.finditer(text):
            path = m.group(1).rstrip(".,:;")
            if is_placeholder(path) or exists(root, path):
                continue
            missing.append(f"{file.relative_to(root)}: {path}")

    for line in missing:
        print(f"doc_paths_check: missing: {line}")
    print(f"doc_paths_check: {len(missing)} missing path(s) in {len(documents)} documents "
          f"and {len(sources) + len(scripts)} sources and scripts")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
