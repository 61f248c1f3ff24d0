#!/usr/bin/env python3
"""Checks the user guide against the program.

1. Every «…» quote of the guide that holds a Cyrillic letter is a text of the
   program: it occurs among the string literals of src/ and tools/.
2. Every picture the guide names exists in docs/images and is a PNG file.

How a quote is read:
- A line break of the guide inside a quote is one blank.
- "…" stands for a part the program fills in or the guide leaves out (a
  file name, a number, the rest of a long message). The pieces between the
  "…" must occur in that order in one source file.
- A quote holds one program text; nested «…» inside it are part of it.
- "→" separates the steps of a menu path written inside one quote; each step
  is a text of its own.
- Where a quote has no "…" at its start or end, the text must start or end
  there in the program too: at the start or end of a string literal, at a
  line break ("\\r", "\\n") or at a tab ("\\t", before a shortcut). So the
  blanks the program puts at the ends of a text count.
- A line break of the program ("\\r\\n", with the blanks around it) is one
  blank in the guide.
- A quote without a small letter may match a text that the program shows in
  capitals (it upper-cases some messages before showing them).
- "&" before a letter in the program marks the keyboard letter of a menu or
  label and is not shown; "&&" shows one "&".
- Literals are taken from the code only, never from comments.

Only the quotes in ALLOWED are not program texts; each says why.

Usage: check-user-guide.py [--guide FILE] [--root DIR]
       check-user-guide.py --self-test   (shows that the check fails)
"""

import argparse
import os
import re
import sys
import tempfile

# Quotes of the guide that are not the program's texts.
ALLOWED = {
    # The desktop's menu category where the package puts the program's icon
    # (packaging/kordon.desktop says "Office"; the desktop shows it in Russian).
    "Офис",
}

BREAK = "\x01"  # a line break or tab of the program
JOIN = "\x02"  # the boundary between two string literals of one file
FILE = "\x03"  # the boundary between two files, which "…" never spans
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")
CYRILLIC = re.compile("[\u0400-\u04ff]")
PICTURE = re.compile(r"!\[[^\]]*\]\(([^)\s]+)\)")


def literals_of(text):
    """The string literals of a C++ text, adjacent ones joined, without comments."""
    out = []
    i, n = 0, len(text)
    joining = False  # the previous token was a literal
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            continue
        if c in " \t\r\n":
            i += 1
            continue
        # Raw string: R"delim( ... )delim", with an optional prefix.
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 24])
        if raw:
            closing = ")" + raw.group(1) + '"'
            start = i + raw.end()
            end = text.find(closing, start)
            end = n if end < 0 else end
            body = text[start:end]
            body = re.sub(r"[ \t]*\n[ \t]*", BREAK, body)
            if joining:
                out[-1] += body
            else:
                out.append(body)
            joining = True
            i = end + len(closing)
            continue
        prefix = re.match(r'(?:u8|u|U|L)?"', text[i:i + 3])
        if prefix and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            j = i + prefix.end()
            body = []
            while j < n and text[j] != '"':
                if text[j] == "\\" and j + 1 < n:
                    e = text[j + 1]
                    if e in "rnt":
                        body.append(BREAK)
                    elif e in "\"'\\?":
                        body.append(e)
                    else:
                        body.append("\\" + e)
                    j += 2
                    continue
                body.append(text[j])
                j += 1
            literal = "".join(body)
            # "&" before a letter marks the keyboard letter of a menu or label
            # (shown underlined); "&&" is an "&".
            literal = re.sub(r"&(&|(?=\w))", lambda m: m.group(1), literal)
            # A line break with the blanks around it is one break.
            literal = re.sub("[ ]*" + BREAK + "[" + BREAK + " ]*", BREAK, literal)
            if joining:
                out[-1] += literal
                out[-1] = re.sub("[ ]*" + BREAK + "[" + BREAK + " ]*", BREAK, out[-1])
            else:
                out.append(literal)
            joining = True
            i = j + 1
            continue
        if c == "'":
            # A character literal: skip it so that '"' starts no string.
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            joining = False
            continue
        joining = False
        i += 1
    return out


def source_texts(root):
    """One text per source file: its literals joined by JOIN."""
    texts = {}
    for folder in ("src", "tools"):
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    literals = literals_of(f.read())
                if literals:
                    texts[os.path.relpath(path, root)] = JOIN + JOIN.join(literals) + JOIN
    return texts


def quotes_of(guide_text):
    """The outermost «…» quotes of the guide, with their line numbers."""
    quotes = []
    depth, start, line = 0, 0, 1
    start_line = 1
    for i, c in enumerate(guide_text):
        if c == "\n":
            line += 1
        if c == "«":
            if depth == 0:
                start, start_line = i + 1, line
            depth += 1
        elif c == "»" and depth > 0:
            depth -= 1
            if depth == 0:
                quotes.append((start_line, guide_text[start:i]))
    return quotes


def pattern_of(quote):
    """A regular expression that finds the quote in a file's joined literals."""
    pieces = quote.split("…")
    boundary = "[" + BREAK + JOIN + "]"
    parts = []
    for k, piece in enumerate(pieces):
        words = [re.escape(w) for w in piece.split(" ")]
        # A blank of the guide is a blank or a line break of the program.
        parts.append(("(?:[ ]|" + BREAK + ")").join(words))
    body = ("[^" + FILE + "]{0,400}?").join(parts)
    if pieces[0] != "":
        body = "(?<=" + boundary + ")" + body
    if pieces[-1] != "":
        body = body + "(?=" + boundary + ")"
    return re.compile(body, re.S)


def found(quote, corpus, upper_corpus):
    expression = pattern_of(quote)
    if expression.search(corpus):
        return True
    letters = [c for c in quote if c.isalpha()]
    return bool(letters) and not any(c.islower() for c in letters) and bool(
        expression.search(upper_corpus))


def check(guide, root):
    with open(guide, encoding="utf-8") as f:
        text = f.read()
    corpus = FILE.join(source_texts(root).values())
    upper_corpus = corpus.upper()
    problems = []
    checked = 0
    for line, quote in quotes_of(text):
        quote = re.sub(r"[ \t]*\n[ \t]*", " ", quote)
        if not CYRILLIC.search(quote) or quote in ALLOWED:
            continue
        for step in quote.split(" → ") if " → " in quote else [quote]:
            checked += 1
            if not found(step, corpus, upper_corpus):
                problems.append(f"{guide}:{line}: «{step}» is not a text of the program")
    pictures = 0
    for number, row in enumerate(text.splitlines(), 1):
        for name in PICTURE.findall(row):
            pictures += 1
            path = os.path.join(os.path.dirname(guide), name)
            if not os.path.isfile(path):
                problems.append(f"{guide}:{number}: picture {name} is missing")
                continue
            with open(path, "rb") as f:
                if f.read(8) != b"\x89PNG\r\n\x1a\n":
                    problems.append(f"{guide}:{number}: picture {name} is not a PNG file")
    if checked == 0 or pictures == 0:
        problems.append(f"{guide}: no quotes or no pictures found: is this the guide?")
    for problem in problems:
        print(problem)
    print(f"{checked} quoted texts, {pictures} pictures checked, {len(problems)} problems")
    return not problems


def self_test(root):
    """The check fails on a made-up text, a cut-off text and a missing picture."""
    guide = os.path.join(root, "docs", "user-guide.md")
    with open(guide, encoding="utf-8") as f:
        text = f.read()
    with tempfile.TemporaryDirectory() as folder:
        os.symlink(os.path.join(os.path.abspath(root), "docs", "images"), os.path.join(folder, "images"))
        cases = {
            "made-up text": "«Документ успешно отправлен в НАСТД»",
            "text cut at its end": "«Отправить в НАСТ»",
            "text without its blank": "«Экспорт журнала в Excel»",
            "missing picture": "![Нет](images/no-such-window.png)",
        }
        ok = True
        for what, line in cases.items():
            path = os.path.join(folder, "guide.md")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text + "\n" + line + "\n")
            if check(path, root):
                print(f"self-test: the check passed a guide with a {what}")
                ok = False
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        if not check(path, root):
            print("self-test: the check failed the guide itself")
            ok = False
    print("self-test " + ("passed" if ok else "FAILED"))
    return ok


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(here)))
    parser.add_argument("--guide")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return 0 if self_test(args.root) else 1
    guide = args.guide or os.path.join(args.root, "docs", "user-guide.md")
    return 0 if check(guide, args.root) else 1


if __name__ == "__main__":
    sys.exit(main())
