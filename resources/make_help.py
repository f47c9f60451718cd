#!/usr/bin/env python3
"""Sets the help window's text into its lines. The words live in help.txt alone: after
editing them there, run this to break the paragraph into lines again."""

import argparse
import pathlib
import re
import sys

LINES = 14  # the paragraph's lines; an empty line comes before them
SHORTEST = 72  # in characters, the trailing blank included
LONGEST = 84
AIM = 78


def units(words):
    """Groups the words into pieces no line break may split: a quotation stays whole
    (so its words can be found as typed), a dash or a number stays with the word
    before it, a word of one or two letters
    (a preposition, a conjunction) stays with the word after it."""
    pieces = []
    for word in words:
        if pieces and (
            pieces[-1].count("«") > pieces[-1].count("»")
            or word == "—"
            or word.rstrip(",.;:").isdigit()
            or word.rstrip(",.;:") == "N"
            or (len(pieces[-1].split(" ")[-1]) <= 2 and pieces[-1].split(" ")[-1].isalpha())
        ):
            pieces[-1] += " " + word
        else:
            pieces.append(word)
    return pieces


def break_lines(words):
    """Splits words into exactly LINES lines whose lengths (with the trailing blank
    every line but the last carries) lie in SHORTEST..LONGEST; the last line may be
    shorter. Among the ways that fit, picks the most even one around AIM, caring
    less about the last line."""
    n = len(words)
    # best[i][k]: least cost of setting words[i:] as k lines, and the first break
    best = [dict() for _ in range(n + 1)]
    best[n][0] = (0, None)
    for i in range(n - 1, -1, -1):
        length = -1
        for j in range(i + 1, n + 1):
            length += len(words[j - 1]) + 1
            last = j == n
            shown = length if last else length + 1
            if shown > LONGEST:
                break
            if not last and shown < SHORTEST:
                continue
            cost = (shown - AIM) ** 2 // (8 if last else 1)
            for k, (rest, _) in best[j].items():
                if k + 1 <= LINES and (
                    k + 1 not in best[i] or best[i][k + 1][0] > cost + rest
                ):
                    best[i][k + 1] = (cost + rest, j)
    if LINES not in best[0]:
        sys.exit("the paragraph cannot be set in %d lines of %d..%d characters"
                 % (LINES, SHORTEST, LONGEST))
    lines, i, k = [], 0, LINES
    while k:
        j = best[i][k][1]
        lines.append(" ".join(words[i:j]) + ("" if j == len(words) else " "))
        i, k = j, k - 1
    return lines


def main():
    here = pathlib.Path(__file__).parent
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", type=pathlib.Path, default=here,
                        help="folder to write help.txt into (default: this script's folder, "
                        "where the words are read from)")
    out = parser.parse_args().out
    # Lines break only at plain blanks, so a no-break space keeps its words together.
    words = re.split(r"[ \n]+", (here / "help.txt").read_text(encoding="utf-8").strip(" \n"))
    lines = [""] + break_lines(units(words))
    (out / "help.txt").write_bytes(("\n".join(lines) + "\n").encode("utf-8"))
    for line in lines:
        print("%3d |%s|" % (len(line), line))


if __name__ == "__main__":
    main()
