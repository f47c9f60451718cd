#!/usr/bin/env python3
# Checks a Windows program folder's licenses/: every DLL in it is named in README.txt, and the
# files and texts the list names are there.
#
# Usage: check-notices.py FOLDER
import os
import re
import sys


def main():
    folder = sys.argv[1]
    licences = os.path.join(folder, "licenses")
    problems = []
    try:
        with open(os.path.join(licences, "README.txt"), "rb") as f:
            raw = f.read()
    except OSError as error:
        sys.exit(f"check-notices.py: {folder}: no list of licences: {error}")
    # Notepad takes it for UTF-8 by the byte order mark.
    if not raw.startswith(b"\xef\xbb\xbf"):
        problems.append("README.txt has no UTF-8 byte order mark")
    if re.search(rb"(?<!\r)\n", raw):
        problems.append("README.txt has lines that do not end in CRLF")
    text = raw.decode("utf-8-sig")

    # A library's entry has a line "Файлы: A, B" and a line "Тексты: FOLDER\"; one carried inside
    # another is a line "- name | licence | A, B | FOLDER\".
    files = re.findall(r"^ +Файлы: (.*)$", text, re.M)
    texts = re.findall(r"^ +Тексты: (.*)$", text, re.M)
    for line in re.findall(r"^ +- (.*)$", text, re.M):
        fields = line.split(" | ")
        if len(fields) != 4:
            problems.append(f"an entry inside a library is not name | licence | files | texts: {line}")
            continue
        files.append(fields[2])
        texts.append(fields[3])
    named = {name.strip() for line in files for name in line.strip().split(", ")}
    texts = [t.strip() for t in texts]
    if not named or not texts:
        problems.append("README.txt names no files or no texts")

    for name in sorted(named):
        if not os.path.isfile(os.path.join(folder, *name.split("\\"))):
            problems.append(f"the list names {name}, which is not in the folder")
    shipped = []
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        for file in sorted(files):
            if file.lower().endswith(".dll"):
                shipped.append(os.path.relpath(os.path.join(top, file), folder).replace(os.sep, "\\"))
    if not shipped:
        problems.append("the folder holds no DLL")
    for dll in shipped:
        if dll not in named:
            problems.append(f"{dll} is named in no entry of licenses\\README.txt")

    referenced = set()
    for entry in texts:
        path = os.path.join(licences, *entry.rstrip("\\").split("\\"))
        referenced.add(entry.split("\\")[0])
        if not os.path.isdir(path) or not any(f.endswith(".txt") for f in os.listdir(path)):
            problems.append(f"the list points to licenses\\{entry}, which holds no text")
    # Each library's licence line names its main texts, which must be in its folder.
    for block in re.split(r"\r\n(?=\d+\. )", text):
        folder_line = re.search(r"^ +Тексты: (.*)$", block, re.M)
        named_texts = re.search(r"^ +Лицензия: .*\(тексты?: ([^)]*)\)", block, re.M)
        if not folder_line or not named_texts:
            continue
        base = os.path.join(licences, *folder_line.group(1).strip().rstrip("\\").split("\\"))
        for name in named_texts.group(1).split(", "):
            if not os.path.isfile(os.path.join(base, *name.split("\\"))):
                problems.append(f"{name}, named as a licence text, is not in {folder_line.group(1).strip()}")
    for entry in sorted(os.listdir(licences)):
        if os.path.isdir(os.path.join(licences, entry)) and entry not in referenced:
            problems.append(f"licenses\\{entry} belongs to no entry of the list")

    if problems:
        sys.exit(f"check-notices.py: {folder}:\n  " + "\n  ".join(problems))
    print(f"   {len(shipped)} DLLs, each named in licenses\\README.txt; {len(texts)} folders of licence texts")


if __name__ == "__main__":
    main()
