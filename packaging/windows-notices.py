#!/usr/bin/env python3
# Gathers the licence texts of every library the Windows packages carry, and writes their list.
#
# Usage: windows-notices.py OUT --program EXE [--notices DIR]... [--in-program PACKAGE]...
#                           [--from-debian FILE]... -- SHIPPED...
#
# --notices names a folder that keeps <source package>/source.txt and the texts beside it (the
# Windows Qt and libjpeg-turbo keep theirs so; Qt's 3rdparty/attributions.json says which of the
# libraries inside Qt each DLL carries). --in-program names a package linked into EXE itself.
# --from-debian gives a file shipped as it is on this Debian machine (the compiler's runtime
# DLLs, Qt's catalogues): its package, source and copyright file come from dpkg. SHIPPED are the files the packages hold, relative to their folder.
# OUT becomes the folder "licenses" of the packages, with README.txt in Russian.
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

# What each source package is, in the list's words. Its licence is as its copyright file says.
DESCRIPTIONS = {
    "qt6-base": ("Qt {upstream}: Qt Core, Qt GUI, Qt Widgets, модуль платформы и стиль Windows"
                 " (в glokson2.exe — точка входа Qt)",
                 "GNU LGPL 3 или, на выбор, GNU GPL 2 (тексты: LGPL-3.0-only.txt, GPL-2.0-only.txt, "
                 "GPL-3.0-only.txt)"),
    "libjpeg-turbo": ("libjpeg-turbo {upstream} (чтение JPEG, встроена в программу)",
                      "лицензия IJG и модифицированная BSD (BSD-3-Clause) (тексты: LICENSE.md.txt, README.ijg.txt)"),
    "gcc-mingw-w64": ("Библиотеки поддержки GCC {upstream}: libstdc++ и libgcc",
                      "GNU GPL 3 или новее с исключением GCC Runtime Library Exception 3.1"
                      " (тексты: copyright.txt, common-licenses\\GPL-3.txt)"),
    "qt6-translations": ("Переводы Qt {upstream}: русские надписи самой Qt (меню полей ввода)",
                         "GNU GPL 3 с исключением The Qt Company GPL Exception 1.0"
                         " (тексты: copyright.txt, common-licenses\\GPL-3.txt)"),
    "mingw-w64": ("MinGW-w64 {upstream}: winpthreads (и код запуска, который есть в каждом файле .exe и .dll)",
                  "winpthreads — MIT (Expat) и BSD-3-Clause, код запуска — ZPL 2.1 (текст: copyright.txt)"),
}


def fail(message):
    sys.exit(f"windows-notices.py: {message}")


def dpkg_query(*args):
    result = subprocess.run(["dpkg-query", *args], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"dpkg-query {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


def windows_path(path):
    return path.replace("/", "\\")


def keep_common_licences(copyright_file, folder):
    """Copies the texts that a Debian copyright file names in /usr/share/common-licenses."""
    with open(copyright_file, encoding="utf-8", errors="replace") as f:
        names = set(re.findall(r"/usr/share/common-licenses/([A-Za-z0-9.+-]*[A-Za-z0-9+])", f.read()))
    for name in sorted(names):
        path = os.path.join("/usr/share/common-licenses", name)
        if os.path.isfile(path):
            os.makedirs(os.path.join(folder, "common-licenses"), exist_ok=True)
            shutil.copyfile(path, os.path.join(folder, "common-licenses", name + ".txt"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--program", required=True)
    parser.add_argument("--notices", action="append", default=[])
    parser.add_argument("--in-program", action="append", default=[])
    parser.add_argument("--from-debian", action="append", default=[])
    parser.add_argument("shipped", nargs="+")
    args = parser.parse_args()
    shipped = sorted(set(args.shipped))
    by_name = {os.path.basename(f).lower(): f for f in shipped}

    if os.path.exists(args.out):
        shutil.rmtree(args.out)
    os.makedirs(args.out)
    libraries = []  # (source, version, upstream, files shipped, extra lines, folder)

    for notices in args.notices:
        for package in sorted(os.listdir(notices)):
            folder = os.path.join(notices, package)
            if not os.path.isfile(os.path.join(folder, "source.txt")):
                continue
            with open(os.path.join(folder, "source.txt"), encoding="utf-8") as f:
                source = dict(line.rstrip("\n").split(": ", 1) for line in f if ": " in line)
            target = os.path.join(args.out, package)
            # Qt's commercial terms are not those it ships under here.
            shutil.copytree(folder, target, ignore=shutil.ignore_patterns("3rdparty", "LicenseRef-*"))
            keep_common_licences(os.path.join(folder, "copyright.txt"), target)
            files, inner = [], []
            attributions_file = os.path.join(folder, "3rdparty", "attributions.json")
            if os.path.isfile(attributions_file):
                with open(attributions_file, encoding="utf-8") as f:
                    attributions = json.load(f)
                products = {p.lower() for p in attributions["products"]}
                files = [by_name[p] for p in sorted(products) if p in by_name]
                for entry in attributions["attributions"]:
                    carriers = [by_name[c.lower()] for c in entry["in"] if c.lower() in by_name]
                    if "libqt6entrypoint.a" in (c.lower() for c in entry["in"]) and package in args.in_program:
                        carriers.append(args.program)
                    if not carriers:
                        continue
                    shutil.copytree(os.path.join(folder, "3rdparty", entry["id"]),
                                    os.path.join(target, "3rdparty", entry["id"]))
                    inner.append((entry, sorted(set(carriers))))
            if package in args.in_program:
                files.append(args.program)
            if not files:
                fail(f"{package} is in no file shipped")
            libraries.append((package, source["Version"], source["Upstream-Version"], files, inner, []))

    from_debian = {}
    for path in args.from_debian:
        real = os.path.realpath(path)
        owner = dpkg_query("-S", real).split(":", 1)[0]
        name = os.path.basename(path)
        if name.lower() not in by_name:
            fail(f"{name}, from Debian's {owner}, is not shipped")
        from_debian.setdefault(owner, []).append(by_name[name.lower()])
    for binary, files in sorted(from_debian.items()):
        package, source_version, version = dpkg_query(
            "-W", "-f=${source:Package}\t${source:Version}\t${Version}", binary).split("\t")
        target = os.path.join(args.out, package)
        os.makedirs(target, exist_ok=True)
        copyright_file = f"/usr/share/doc/{binary}/copyright"
        shutil.copyfile(copyright_file, os.path.join(target, "copyright.txt"))
        keep_common_licences(copyright_file, target)
        upstream = version.split("-", 1)[0]
        extra = [f"двоичный пакет Debian {binary} {version}"]
        # gcc-mingw-w64 builds the compiler from the sources of Debian's own GCC package, whose
        # version heads the binary's: 12.2.0-14+deb12u1+25.2 is gcc-12 12.2.0-14+deb12u1.
        if package == "gcc-mingw-w64" and f"+{source_version}" in version:
            gcc = version.split(f"+{source_version}", 1)[0]
            extra.append(f"с исходными текстами GCC из пакета gcc-{upstream.split('.')[0]} {gcc}")
        libraries.append((package, source_version, upstream, sorted(files), [], extra))

    write_readme(args.out, libraries)
    named = {f for lib in libraries for f in lib[3]} | {c for lib in libraries for _, cs in lib[4] for c in cs}
    unnamed = [f for f in shipped if f.lower().endswith(".dll") and f not in named]
    if unnamed:
        fail(f"no library is known for {', '.join(unnamed)}")


def write_readme(out, libraries):
    lines = [
        "Глоксон №2: сторонние библиотеки и их лицензии",
        "",
        "Вместе с программой распространяются библиотеки других авторов. Здесь перечислено, какие",
        "это библиотеки, в каких файлах папки программы они находятся, по какой лицензии их можно",
        "использовать и распространять и из какого пакета исходных текстов Debian (какой версии)",
        "каждая собрана. Тексты лицензий лежат в папках рядом с этим файлом: у каждого пакета своя.",
        "",
        "Debian хранит каждую когда-либо опубликованную версию своих пакетов в архиве",
        "snapshot.debian.org, поэтому исходные тексты именно этих версий можно получить и тогда,",
        "когда в обычном архиве Debian их уже не будет: https://snapshot.debian.org/package/<пакет>/<версия>/",
        "(а также командой apt-get source <пакет>=<версия> на компьютере с Debian).",
        "",
    ]
    for number, library in enumerate(libraries, 1):
        package, version, upstream, files, inner, extra = library
        if package not in DESCRIPTIONS:
            fail(f"no description for the source package {package}")
        title, licence = DESCRIPTIONS[package]
        named = re.search(r"тексты?: ([^)]*)", licence)
        for text in named.group(1).split(", ") if named else []:
            if not os.path.isfile(os.path.join(out, package, *text.split("\\"))):
                fail(f"{package}'s licence names {text}, which its source did not provide")
        source = f"пакет исходных текстов Debian {package} {version}"
        lines += [
            f"{number}. {title.format(upstream=upstream)}",
            f"   Файлы: {', '.join(windows_path(f) for f in files)}",
            f"   Лицензия: {licence}",
            f"   Исходные тексты: {'; '.join([source] + extra)}",
            f"   Тексты: {windows_path(package)}\\",
        ]
        if inner:
            lines += ["   Внутри библиотек Qt, из того же пакета (название и версия | лицензия | файлы | тексты):"]
        for entry, carriers in sorted(inner, key=lambda e: e[0]["name"].lower()):
            fields = [
                f"{entry['name']} {entry['version']}".strip(),
                entry["license_id"] or entry["license"] or "не указана",
                ", ".join(windows_path(c) for c in carriers),
                f"{windows_path(package)}\\3rdparty\\{entry['id']}\\",
            ]
            lines.append("   - " + " | ".join(fields))
        lines.append("")
    lines += ["Лицензия самой программы «Глоксон №2» здесь не указана: её выбирает владелец программы.", ""]
    # Notepad of every Windows 10 reads UTF-8 reliably with the byte order mark and CRLF.
    with open(os.path.join(out, "README.txt"), "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
