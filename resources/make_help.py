#!/usr/bin/env python3
"""Writes help.txt, the help window's text, from one paragraph broken into lines."""

import pathlib
import sys

PARAGRAPH = (
    "Эта программа может служить самостоятельным «Глоксоном» при изучении "
    "динамических систем по школьному учебнику информатики. У «Глоксона» два входа "
    "и два выхода. Ваша задача — выяснить, какую информацию может обрабатывать этот "
    "«Глоксон» и каким образом он это делает. Например, на вход 1 подали число 4, "
    "а на вход 2 — число 5. После нажатия кнопки «Обработать» на выходе 1 появилось "
    "число 10, а на выходе 2 — число 12. Можно предположить, что число 4 с первого "
    "входа умножено на три и дало выход 2, а выход 1 — это число 5 со второго входа, "
    "умноженное на два (это лишь пример того, как можно рассуждать). Повторяя опыт "
    "с другими значениями, можно точно установить, как обрабатывается информация "
    "внутри «Глоксона». Если после того, как на вход N подана какая-либо информация "
    "(например, слово «привет») и нажата кнопка «Обработать», появляется надпись "
    "«Не могу обработать вход N», это может означать, что «Глоксон» не умеет "
    "обрабатывать символьную (нечисловую) информацию. Исследовав «Глоксон», вы "
    "должны дать как можно более полный отчёт о его «содержимом»."
)

LINES = 14  # the paragraph's lines; an empty line comes before them
SHORTEST = 72  # in characters, the trailing blank included
LONGEST = 84
AIM = 78


def units(paragraph):
    """Groups the words into pieces no line break may split: a quotation stays whole
    (so its words can be found as typed), a dash or a number stays with the word
    before it, a word of one or two letters
    (a preposition, a conjunction) stays with the word after it."""
    pieces = []
    for word in paragraph.split():
        if pieces and (
            pieces[-1].count("«") > pieces[-1].count("»")
            or word == "—"
            or word.rstrip(",.;:").isdigit()
            or word.rstrip(",.;:") == "N"
            or (len(pieces[-1].split()[-1]) <= 2 and pieces[-1].split()[-1].isalpha())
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
    lines = [""] + break_lines(units(PARAGRAPH))
    out = pathlib.Path(__file__).with_name("help.txt")
    out.write_bytes(("\n".join(lines) + "\n").encode("utf-8"))
    for line in lines:
        print("%3d |%s|" % (len(line), line))


if __name__ == "__main__":
    main()
