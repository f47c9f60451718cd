#!/usr/bin/env python3
# Finds which of Qt's third-party attributions each built DLL carries, and keeps their licence texts.
#
# Usage: qt-notices.py SOURCE BUILD OUT
#
# SOURCE is Qt's unpacked source, BUILD its finished Ninja build. An attribution (an entry of a
# qt_attribution.json) belongs to a DLL when a file it covers was compiled or included into one of
# the DLL's own objects, or those of a static library it links; another DLL's import library is not
# followed, so Qt6Gui.dll does not inherit what Qt6Core.dll carries. OUT receives attributions.json
# and one folder per attribution with its licence files and its copyright lines.
import json
import os
import re
import shutil
import subprocess
import sys


HEADERS = (".h", ".hh", ".hpp", ".hxx")


def ninja(build, *args):
    return subprocess.run(["ninja", "-C", build, "-t", *args], check=True, capture_output=True,
                          text=True).stdout


def read_attributions(path):
    # Qt's files are not strict JSON: strings span lines, and a key may repeat (the last counts).
    with open(path, encoding="utf-8") as f:
        data = json.loads(f.read(), strict=False)
    return data if isinstance(data, list) else [data]


def file_list(entry):
    # Files and Copyright are each a string or (from Qt 6.8 on, in some files) a list of them.
    files = entry["Files"]
    return files.split() if isinstance(files, str) else [f for item in files for f in item.split()]


def copyright_text(entry):
    lines = entry.get("Copyright") or ""
    return (lines if isinstance(lines, str) else "\n".join(lines)).strip()


def link_inputs(build, output):
    """The explicit and implicit inputs of the edge that makes output (order-only ones left out)."""
    inputs, section = [], None
    for line in ninja(build, "query", output).splitlines():
        stripped = line.strip()
        if line.startswith("  input:"):
            section = "in"
        elif line.startswith("  outputs:"):
            section = None
        elif section == "in" and line.startswith("    ") and not stripped.startswith("||"):
            inputs.append(stripped.removeprefix("| "))
    return inputs


def object_deps(build):
    """Every object's sources and headers, from Ninja's deps log."""
    deps, current = {}, None
    for line in ninja(build, "deps").splitlines():
        match = re.match(r"^(\S.*): #deps", line)
        if match:
            current = deps.setdefault(match.group(1), [])
        elif line.startswith("    ") and current is not None:
            current.append(line.strip())
        elif not line.strip():
            current = None
    return deps


def main():
    source, build, out = (os.path.realpath(p) for p in sys.argv[1:4])
    rules = {}
    for line in ninja(build, "targets", "all").splitlines():
        target, _, rule = line.rpartition(": ")
        rules[target] = rule
    static = {t for t, r in rules.items() if "STATIC_LIBRARY_LINKER" in r}
    products = sorted(t for t, r in rules.items() if t.endswith(".dll") and "LIBRARY_LINKER" in r)
    products.append("lib/libQt6EntryPoint.a")  # linked into the program itself
    deps = object_deps(build)

    def files_of(product):
        used, pending, seen = set(), [product], set()
        while pending:
            node = pending.pop()
            for item in link_inputs(build, node):
                if item in static and item not in seen:
                    seen.add(item)
                    pending.append(item)
                elif item.endswith(".obj"):
                    for dep in deps.get(item, []):
                        used.add(os.path.realpath(os.path.join(build, dep)))
        return used

    used = {os.path.basename(p): files_of(p) for p in products}
    for name, files in used.items():
        if not files:
            sys.exit(f"qt-notices.py: no sources found for {name}: is the build complete?")

    # A folder's headers reach every DLL that merely calls into it (qhash.h, beside SipHash, is
    # everywhere), so within a folder only code counts: compiled, or included as .c or .cpp.
    # A header that an entry names itself counts (the locale data is one).
    def covers(scope, path):
        if os.path.isfile(scope):
            return path == scope
        return path.startswith(scope + os.sep) and not path.endswith(HEADERS)

    entries = []
    for folder, dirs, names in os.walk(source):
        dirs[:] = sorted(d for d in dirs if d not in ("debian", ".pc"))
        if "qt_attribution.json" not in names:
            continue
        for entry in read_attributions(os.path.join(folder, "qt_attribution.json")):
            if "Files" in entry:
                scope = [os.path.join(folder, f) for f in file_list(entry)]
            else:
                scope = [os.path.normpath(os.path.join(folder, entry.get("Path", ".")))]
            carriers = sorted(name for name, files in used.items()
                              if any(covers(s, f) for s in scope for f in files))
            if carriers:
                entries.append((folder, entry, carriers))

    os.makedirs(out, exist_ok=True)
    listed = []
    for folder, entry, carriers in sorted(entries, key=lambda e: e[1]["Id"]):
        ident = entry["Id"]
        target = os.path.join(out, ident)
        os.makedirs(target, exist_ok=True)
        licence_files = entry.get("LicenseFiles") or ([entry["LicenseFile"]] if "LicenseFile" in entry else [])
        kept = []
        for licence in licence_files:
            path = os.path.normpath(os.path.join(folder, licence))
            if not os.path.isfile(path):
                sys.exit(f"qt-notices.py: {ident}'s licence file {licence} is missing")
            # Windows opens .txt files with a double click.
            name = os.path.basename(path)
            name = name if name.endswith(".txt") else name + ".txt"
            shutil.copyfile(path, os.path.join(target, name))
            kept.append(name)
        if copyright_text(entry):
            with open(os.path.join(target, "copyright.txt"), "w", encoding="utf-8") as f:
                f.write(copyright_text(entry) + "\n")
            kept.append("copyright.txt")
        listed.append({
            "id": ident,
            "name": entry.get("Name", ident),
            "version": entry.get("Version", ""),
            "license": entry.get("License", ""),
            "license_id": entry.get("LicenseId", ""),
            "homepage": entry.get("Homepage", ""),
            "source_folder": os.path.relpath(folder, source),
            "files": kept,
            "in": carriers,
        })
    with open(os.path.join(out, "attributions.json"), "w", encoding="utf-8") as f:
        json.dump({"products": sorted(used), "attributions": listed}, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
