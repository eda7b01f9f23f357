#!/usr/bin/env python3
"""Finds typing faults in the Persian texts the game shows: the screen texts, campaign and store data
under assets/ and the string literals of src/. Prints one line per fault and exits 1 if there is any.

  - "می" or "نمی" written apart from its verb ("می گوید", which breaks across lines): it takes a
    zero-width non-joiner ("می‌گوید"), as do the plural "ها" ("بازی‌ها") and the ezafe after a final
    "ه" ("کلمه‌ی قبلی");
  - a space before "؟" or "!";
  - a number, or a "{0}" that becomes one, glued to a word ("450سکه").

  scripts/check-texts.py [--fix]     --fix mends what it can in place and reports the rest
  scripts/check-texts.py --self-test  checks the rules against a table of faulty and clean texts
"""
import json
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
ZWNJ = "\u200c"
LETTER = "[\u0621-\u063a\u0641-\u064a\u067e\u0686\u0698\u06a9\u06af\u06cc\u0622]"
PERSIAN = "[\u0600-\u06ff]"
NUMBER_END = r"(?:[0-9\u06f0-\u06f9]|\})"  # a digit, or the end of a "{0}"
NUMBER_START = r"(?:[0-9\u06f0-\u06f9]|\{\d)"

# (name, pattern, replacement or None)
RULES = [
    ("'می' apart from its verb", re.compile(rf"(?<!{PERSIAN})(ن?می) (?={LETTER})"), "\\1" + ZWNJ),
    ("plural 'ها' apart from its word", re.compile(rf"(?<={PERSIAN}) (ها(?:ی|یی|یش|یم|یت|یمان|یتان|یشان)?)(?!{PERSIAN})"),
     ZWNJ + "\\1"),
    ("the ezafe 'ی' apart from its word", re.compile(r"(?<=ه) (ی)(?=[\s،.؛:!؟]|$)"), ZWNJ + "\\1"),
    ("a space before '؟' or '!'", re.compile(rf"(?<=[^\s]) +(?=[؟!])"), ""),
    ("a number glued to a word", re.compile(rf"(?<={NUMBER_END})(?={LETTER})|(?<={LETTER})(?={NUMBER_START})"), " "),
]
WORDING = [("درخواستی دوستی", "درخواست دوستی")]

# Values that are keys stored with a player's data, not texts on screen: they keep their spelling, and a
# "title" beside them is what the player reads.
STORED_KEYS = {"assets/store/stickers.json": {"name"}}

STRING_LITERAL = re.compile(r'(?<![A-Za-z0-9_])(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')


def persian_strings_of_json(value, out, skipped=frozenset()):
    if isinstance(value, str):
        if re.search(PERSIAN, value):
            out.append(value)
    elif isinstance(value, dict):
        for k, v in value.items():
            if k not in skipped:
                persian_strings_of_json(v, out, skipped)
    elif isinstance(value, list):
        for v in value:
            persian_strings_of_json(v, out, skipped)


def files():
    listed = subprocess.run(["git", "ls-files", "assets", "src"], cwd=ROOT, capture_output=True, text=True,
                            check=True).stdout.split()
    for name in listed:
        if name.startswith("assets/words/"):
            continue  # the word list: words, not sentences
        if name.endswith((".json", ".cpp", ".h")):
            yield ROOT / name


def faults_in(text):
    found = [name for name, pattern, _ in RULES if pattern.search(text)]
    found += [f"'{bad}' for '{good}'" for bad, good in WORDING if bad in text]
    return found


def mend(text):
    for _, pattern, replacement in RULES:
        text = pattern.sub(replacement, text)
    for bad, good in WORDING:
        text = text.replace(bad, good)
    return re.sub(rf"(?<={PERSIAN})  +(?={PERSIAN})", " ", text)


SELF_TEST = [
    # (text, faults found, mended)
    ("می گوید", 1, "می\u200cگوید"),
    ("نمی شود", 1, "نمی\u200cشود"),
    ("بازی ها", 1, "بازی\u200cها"),
    ("بری ؟", 1, "بری؟"),
    ("آماده !", 1, "آماده!"),
    ("450سکه", 1, "450 سکه"),
    ("{0}سکه", 1, "{0} سکه"),
    ("سطح3", 1, "سطح 3"),
    ("درخواستی دوستی", 1, "درخواست دوستی"),
    ("کلمه ی قبلی", 1, "کلمه\u200cی قبلی"),
    ("چهره ی حریف.", 1, "چهره\u200cی حریف."),
    ("می\u200cگوید", 0, None),
    ("بازی\u200cها", 0, None),
    ("450 سکه", 0, None),
    ("میز و مینا", 0, None),  # words that begin with می
    ("هایده", 0, None),  # and with ها
    ("آیا؟", 0, None),
]


def self_test():
    failed = 0
    for text, faults, mended in SELF_TEST:
        found = len(faults_in(text))
        if found != faults or (mended is not None and mend(text) != mended):
            print(f"self-test: {text!r}: {found} fault(s), mended {mend(text)!r}")
            failed += 1
    return 1 if failed else 0


def main():
    if "--self-test" in sys.argv[1:]:
        return self_test()
    fix = "--fix" in sys.argv[1:]
    problems = 0
    for path in files():
        source = path.read_text(encoding="utf-8")
        if path.suffix == ".json":
            texts = []
            skipped = frozenset(STORED_KEYS.get(str(path.relative_to(ROOT)), ()))
            persian_strings_of_json(json.loads(source), texts, skipped)
            pieces = [json.dumps(t, ensure_ascii=False)[1:-1] for t in texts]
        else:
            pieces = [m.group(1) for m in STRING_LITERAL.finditer(source) if re.search(PERSIAN, m.group(1))]
        changed = source
        for piece in pieces:
            faults = faults_in(piece)
            if not faults:
                continue
            if fix:
                changed = changed.replace(piece, mend(piece))
                faults = faults_in(mend(piece))
                if not faults:
                    continue
            line = source[: source.find(piece)].count("\n") + 1
            for fault in faults:
                print(f"{path.relative_to(ROOT)}:{line}: {fault}: {piece[:80]}")
                problems += 1
        if fix and changed != source:
            path.write_text(changed, encoding="utf-8")
    if problems:
        print(f"check-texts: {problems} fault(s) in the Persian texts" + ("" if fix else "; --fix mends most"))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
