#!/usr/bin/env python3
"""Keeps resources/strings/en.json, the table of every text the program looks up, complete.

  scripts/strings.py scan              print the lookups written out in the sources (key, English)
  scripts/strings.py harvest FILE...   merge the sources' lookups and recorded ones into en.json
  scripts/strings.py check             list what is missing: a lookup en.json lacks, a key a translation
                                       lacks (or whose placeholders differ), and an English phrase a view
                                       or an alert shows without looking it up; exits 1 when anything is

Recorded lookups come from running the program or its tests with QV_RECORD_STRINGS=FILE; they catch the
keys built at run time and the texts whose English doubles as the key.
"""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOOKUPS = ("text", "localized", "localize", "localizedString", "lookup")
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


LANGUAGES = ("de", "es", "fr", "it", "ja", "ko", "pt-BR", "tr", "zh-Hans")
# Languages whose nouns do not change with a count have no singular forms.
NO_SINGULAR = ("ja", "ko", "zh-Hans")
PLACEHOLDER = re.compile(r"%(?:(\d+)\$)?(?:ll|l)?[@dsf]")
# The folders whose code lays out what the panel, the tour, the editor and the game show.
VIEW_FOLDERS = ("sections", "onboarding", "panel", "tilefall", "views")
# A run of adjacent literals reading as an English phrase: a capitalised word and two more.
PHRASE = re.compile(r"^[A-Z][a-z']*(?: \S+){2,}$")
LITERAL_RUN = re.compile(r"((?:%s\s*)+)" % LITERAL)
COMMENT = re.compile(r"//[^\n]*")
# Texts that are not shown: what goes to the log or into an exception, and the literals of a paragraph
# (lines up to the next blank one) under a comment that starts with the mark and says why.
NOT_SHOWN = re.compile(r"\b(?:log\w*|Log\w*|error|warning|info|debug|throw|std::cerr|std::cout|printf)\b")
UNSHOWN_MARK = "// not shown:"


def table(code):
    return json.load(open(os.path.join(ROOT, "resources", "strings", code + ".json"), encoding="utf-8"))


def placeholders(text):
    found = []
    for i, m in enumerate(PLACEHOLDER.finditer(text)):
        found.append((int(m.group(1)) if m.group(1) else i + 1, m.group(0)[-1]))
    return sorted(found)


def _is_view_source(path):
    parts = os.path.relpath(path, os.path.join(ROOT, "src")).split(os.sep)
    return any(p in VIEW_FOLDERS for p in parts[:-1])


def _marked_unshown(lines, line):
    while line >= 0 and lines[line].strip():
        if UNSHOWN_MARK in lines[line]:
            return True
        line -= 1
    return False


# Outside the views, what an alert shows: the braces of an alert's spec ({AlertStyle::warning, "Title", ...})
# and what is assigned to an alert's texts, wherever in the sources an alert is made (the settings file's,
# the second start's).
ALERT_SPEC = re.compile(r"\{\s*AlertStyle::\w+\s*,")
ALERT_FIELD = re.compile(r"\b(?:messageText|informativeText|buttons)\s*=")


def _alert_spans(bare):
    spans = []
    for m in ALERT_SPEC.finditer(bare):
        depth, at = 0, m.start()
        while at < len(bare):
            c = bare[at]
            if c == '"':
                at = re.compile(LITERAL).match(bare, at).end()
                continue
            depth += c == "{"
            depth -= c == "}"
            at += 1
            if depth == 0:
                break
        spans.append((m.start(), at))
    for m in ALERT_FIELD.finditer(bare):
        end = bare.find(";", m.end())
        spans.append((m.start(), end if end >= 0 else len(bare)))
    return spans


def unlooked_phrases(known):
    """English phrases written in the views' sources, or in an alert anywhere, that no lookup wraps and no
    table holds."""
    found = []
    for base, _, files in os.walk(os.path.join(ROOT, "src")):
        for name in sorted(files):
            path = os.path.join(base, name)
            if not name.endswith((".cpp", ".h")):
                continue
            view = _is_view_source(path)
            source = open(path, encoding="utf-8").read()
            if not view and "AlertStyle::" not in source and not ALERT_FIELD.search(source):
                continue
            lines = source.split("\n")
            # Comments out, keeping offsets (a "//" inside a literal leaves the line's quotes unbalanced).
            bare = COMMENT.sub(lambda m: m.group(0) if m.group(0).count('"') % 2 else " " * len(m.group(0)), source)
            calls = [(m.start(), m.end()) for m in CALL.finditer(bare)]
            alerts = _alert_spans(bare)
            for m in LITERAL_RUN.finditer(bare):
                if any(a <= m.start() < b for a, b in calls):
                    continue
                # An alert's text is shown, whatever words its style has (AlertStyle::warning).
                in_alert = any(a <= m.start() < b for a, b in alerts)
                if not view and not in_alert:
                    continue
                text = unquote(m.group(1))
                if not PHRASE.match(text) or text in known:
                    continue
                statement = max(bare.rfind(c, 0, m.start()) for c in ";{}")
                line = bare.count("\n", 0, m.start())
                if not in_alert and (NOT_SHOWN.search(bare[statement + 1:m.start()]) or _marked_unshown(lines, line)):
                    continue
                found.append("%s:%d: \"%s\" is shown without a lookup"
                             % (os.path.relpath(path, ROOT), line + 1, text))
    return found


def check():
    english = table("en")
    problems = []
    for key, text in sorted(scan().items()):
        if key not in english:
            problems.append('en.json lacks "%s" (run scripts/strings.py harvest)' % key)
        elif english[key] != text:
            problems.append('en.json gives "%s" as "%s", the sources as "%s"' % (key, english[key], text))
    known = set(english) | set(english.values())
    for code in LANGUAGES:
        translated = table(code)
        for key, text in sorted(english.items()):
            if key.endswith(SINGULAR) and code in NO_SINGULAR:
                continue
            if key not in translated or (text and not translated[key]):
                problems.append('%s.json lacks "%s"' % (code, key))
            elif placeholders(translated[key]) != placeholders(text):
                problems.append('%s.json: "%s" has other placeholders than the English' % (code, key))
        for key in sorted(set(translated) - set(english)):
            problems.append('%s.json holds "%s", which nothing looks up' % (code, key))
    problems += unlooked_phrases(known)
    for p in problems:
        print(p)
    return 1 if problems else 0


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
    if len(argv) >= 2 and argv[1] == "check":
        return check()
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
