#!/usr/bin/env python3
"""Keeps resources/strings/en.json, the table of every text the program looks up, complete.

  scripts/strings.py scan              print the lookups written out in the sources (key, English)
  scripts/strings.py harvest FILE...   merge the sources' lookups and recorded ones into en.json

Recorded lookups come from running the program or its tests with QV_RECORD_STRINGS=FILE; they catch the
keys built at run time and the texts whose English doubles as the key.
"""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOOKUPS = ("text", "localized", "localize", "localizedString")
LITERAL = r'"(?:[^"\\\n]|\\.)*"'
# A lookup: an optional first argument that is not a literal (the context a kit row looks its title up
# through, with the text as the key), the key, and the English default when it is written there.
CALL = re.compile(r'\b(?:%s)\s*\(\s*([A-Za-z_][\w.>\-]*\s*,\s*)?((?:%s\s*)+)(?:,\s*((?:%s\s*)+))?\s*[,)]'
                  % ("|".join(LOOKUPS), LITERAL, LITERAL))
# Counted texts: key, count, singular, plural. The singular lives under the key plus SINGULAR.
COUNTED = re.compile(r'\b(?:countedText|localizedCount|countedString)\s*\(\s*((?:%s\s*)+),[^",;]+,\s*((?:%s\s*)+),\s*((?:%s\s*)+)\)'
                     % (LITERAL, LITERAL, LITERAL))
SINGULAR = "#one"
# A key that names a text ("tilefall.close") rather than being its English.
DOTTED_KEY = re.compile(r"^[A-Za-z_]\w*(\.\w+)+$")


def unquote(run):
    out = ""
    for lit in re.findall(LITERAL, run):
        body = lit[1:-1]
        out += re.sub(r'\\(u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)', _escape, body)
    return out


def _escape(m):
    e = m.group(1)
    if e[0] in "uU":
        return chr(int(e[1:], 16))
    return {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'"}.get(e, e)


def scan():
    found = {}
    for base, _, files in os.walk(os.path.join(ROOT, "src")):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            source = open(os.path.join(base, name), encoding="utf-8").read()
            for m in CALL.finditer(source):
                key = unquote(m.group(2))
                if m.group(3):
                    found[key] = unquote(m.group(3))
                elif m.group(1) or not DOTTED_KEY.match(key):
                    # After a context, or a key that is no dotted name: the English text is its own key
                    # (the kit's row titles, the editor's toolbar, the panel's header).
                    found[key] = key
                # A dotted key alone keeps its English in the view's own table: recorded runs harvest it.
            for m in COUNTED.finditer(source):
                key = unquote(m.group(1))
                found[key + SINGULAR] = unquote(m.group(2))
                found[key] = unquote(m.group(3))
    return found


def main(argv):
    if len(argv) >= 2 and argv[1] == "scan":
        json.dump(scan(), sys.stdout, ensure_ascii=False, indent=2, sort_keys=True)
        return 0
    if len(argv) >= 2 and argv[1] == "harvest":
        path = os.path.join(ROOT, "resources", "strings", "en.json")
        table = json.load(open(path, encoding="utf-8"))
        table.update(scan())
        for recording in argv[2:]:
            for line in open(recording, encoding="utf-8"):
                key, english = json.loads(line)
                table[key] = english
        with open(path, "w", encoding="utf-8") as out:
            json.dump(table, out, ensure_ascii=False, indent=2, sort_keys=True)
            out.write("\n")
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
