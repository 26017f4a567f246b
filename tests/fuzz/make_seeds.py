#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into tests/fuzz/corpus/: small, meaningful inputs
for each reader. Reproducers of faults the fuzzers found live beside them in files named
"crash-*", "hang-*" or "slow-*", written by hand, and are not touched here."""
import json
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(HERE, "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def default_rules():
    """The default rule files, as the program writes them, from src/core/defaultrules.cpp."""
    source = open(os.path.join(ROOT, "src/core/defaultrules.cpp"), encoding="utf-8").read()
    rules = {}
    for name, body in re.findall(r"const QString DEFAULT_RULES_(\w+) = QStringLiteral\((.*?)\);\n", source, re.S):
        parts = re.findall(r'R"TAVRI\((.*?)\)TAVRI"|"\\n"', body, re.S)
        text = ""
        for piece in re.finditer(r'R"TAVRI\((.*?)\)TAVRI"|"(\\n)"', body, re.S):
            text += piece.group(1) if piece.group(1) is not None else "\n"
        rules[name.lower()] = text
    return rules


def rulefile():
    lines = "def f(self, x=1):\n    return '__init__' + str(0x1F) # note\n<a href=\"x\">y</a>"
    for name, text in default_rules().items():
        put("rulefile", name + ".hl", text + "\0" + lines)
    put("rulefile", "starter.hl", '[A-Za-z0-9]+ = {"foreground": [128, 128, 128]};\0abc 123 _x')
    put("rulefile", "parameters.hl",
        'a = {"foreground": [1, 2, 3], "background": [4, 5, 6], "weight": 75, "italic": true, "underline": 1, "underline_color": [9, 9, 9], "underline_style": 3};'
        'b = {"tab": 1, "complete": 1.0};c = not json;d = {"foreground": "red"};(x = {};\0ab cd\nx')
    put("rulefile", "empty-matches.hl", 'x* = {"weight": 75};^|$ = {"italic": 1};(?=a) = {"weight": 75};\0yxxa\n\n😀a')
    # A rule that backtracks without end on a run of "a" then "b": it must stop within its bounds.
    put("rulefile", "slow-catastrophic.hl", '(a+)+$ = {"weight": 75};\\w = {"italic": 1};\0' + "a" * 3000 + "b")
    put("rulefile", "slow-every-place.hl", '(\\w+\\s*)+\\x3b\\x3b = {"foreground": [0, 0, 255]};\0' + "hello world foo(x, y) = 1; " * 40)


def json_seeds():
    put("json", "history.json", '{"start_command": ["python3 \\"{filename}\\""], "debug_command": []}')
    put("json", "nested.json", "[" * 300 + "]" * 300)
    put("json", "scalars.json", '[1, -2.5e3, true, false, null, "\\u00e9\\ud83d\\ude00", {"a": {"b": []}}]')
    put("json", "repeated.json", '{"a": 1, "b": 2, "a": 3}')
    put("json", "bad.json", '{"a": [1, 2,}')


def registry():
    builtin = {
        "Python": {"highlight": "highlights/python.hl", "file_formats": [".py", ".pyw"],
                   "start_command": "python3 \"{filename}\"", "debug_command": "python3 -m pdb \"{filename}\""},
        "Html": {"highlight": "highlights/html.hl", "file_formats": [".html", ".htm"],
                 "start_command": "", "debug_command": ""},
    }
    put("registry", "starter.json", json.dumps(builtin))
    put("registry", "extra-members.json",
        '{"Go": {"highlight": "", "file_formats": [".go"], "start_command": "go run {filename}", '
        '"debug_command": "", "colour": [1, 2], "note": "\\u00e9"}}')
    put("registry", "missing-key.json", '{"Go": {"highlight": "", "file_formats": [".go"]}}')
    put("registry", "latin1.json", '{"Caf\xe9": {"highlight": "", "file_formats": [], "start_command": "", '
        '"debug_command": ""}}'.encode("latin-1"))
    put("registry", "not-an-object.json", "[1, 2, 3]")
    put("registry", "deep.json", '{"x": ' + "[" * 1000 + "]" * 1000 + "}")


def project():
    put("projectfile", "new.tavriproject",
        '{"name": "demo", "start_command": "", "debug_command": "", "git": "false"}')
    put("projectfile", "git.tavriproject",
        '{"name": "d\\u00e9mo", "start_command": "make run", "debug_command": "gdb {filename}", "git": "true"}')
    put("projectfile", "boolean-git.tavriproject", '{"name": "x", "git": true, "extra": [1, {"a": null}]}')
    put("projectfile", "no-name.tavriproject", '{"start_command": ""}')
    put("projectfile", "truncated.tavriproject", '{"name": "demo", "start_co')


def recovery():
    import hashlib
    from urllib.parse import quote
    text = "line one\nline two \u00e9\n".encode("utf-8")
    entry = ("TAVRI-RECOVERY 1\npath %s\nencoding utf-8\ntime 2026-12-16T00:00:00.000Z\ndisk-size 12\n"
             "disk-mtime 1700000000000\ntext-sha256 %s\ntext-bytes %d\n\n"
             % (quote("/home/user/a b%.py", safe="/"), hashlib.sha256(text).hexdigest(), len(text))).encode()
    old, new = b"old text\n", b"new text, longer\n"
    backup = ("TAVRI-SAVE 1\npath %s\ntime 2026-12-16T00:00:00.000Z\nold-bytes %d\nold-sha256 %s\n"
              "new-bytes %d\nnew-sha256 %s\n\n" % (quote("/home/user/a.py", safe="/"), len(old),
                                                   hashlib.sha256(old).hexdigest(), len(new),
                                                   hashlib.sha256(new).hexdigest())).encode()
    # The first byte chooses the reader: even for entries, odd for save backups.
    put("recovery", "entry", b"\0" + entry + text)
    put("recovery", "backup", b"\1" + backup + old + new)
    put("recovery", "truncated-entry", b"\0" + entry + text[:5])
    put("recovery", "other-version", b"\0" + entry.replace(b"RECOVERY 1", b"RECOVERY 2") + text)
    put("recovery", "empty", b"\0")


def textcodec():
    names = []
    source = open(os.path.join(ROOT, "tests/fixtures/encodings/encodings.json"), encoding="utf-8").read()
    fixture = json.loads(source)
    for index, entry in enumerate(fixture["encodings"]):
        names.append(entry["name"])
        # The first byte chooses the encoding by its place in the list.
        put("textcodec", "%02d-%s" % (index, entry["name"]), bytes([index]) + bytes.fromhex(entry["bytes"]))
    return names


def commandtemplate():
    def seed(name, template, folder, file, choice):
        # Both command targets read the same input.
        for target in ("commandtemplate", "runpaths"):
            put(target, name, template.encode() + b"\0" + folder + b"\0" + file + b"\0" + bytes([choice]))
    seed("plain", 'python3 "{filename}"', b"home/user", b"main.py", 0)
    seed("braces", "echo {{x}} {filename} }}", b"a b", b"c d.py", 1)
    seed("bad-brace", "echo {file", b"x", b"y", 2)
    seed("quotes", "x", b"it's \"here\"", b"a'b\"c.py", 3)
    seed("substitution", "x", b"$(touch pwned)", b"`touch pwned`.py", 4)
    seed("line-break", "x", b"a\nb", b"c\ntouch pwned\n.py", 5)
    seed("dash", "x", b"-rf", b"-n", 0)
    seed("glob", "x", b"*", b"?[a].py;ls", 3)


def editkeys():
    def seed(name, tab, key, flags, caret, anchor, words, text):
        put("editkeys", name, bytes([tab, key, flags]) + struct.pack(">HH", caret, anchor) + words + b"\0" + text)
    # Key indices into the target's table: Tab, Return, Backspace, (, [, {, <, ', ", ), ], }, >, Enter, a, space.
    seed("return-indent", 4, 1, 4, 22, 0, b"def class", b"def f(x):\n    if x:" + b"\n")
    seed("tab-selection", 4, 0, 0, 3, 15, b"", b"a\n  b\n    c\nd")
    seed("backspace-pair", 4, 2, 4, 1, 0, b"", b"()")
    seed("quote-pair", 2, 8, 4, 3, 0, b"", b"ab cd")
    seed("step-over", 4, 9, 4, 2, 0, b"", b"f()")
    seed("no-break-spaces", 4, 1, 6, 9, 0, b"if", b"    if a:")


def linepieces():
    # Sizes, then operations: 0-3 insert (place, text ended by \x01), 4-5 remove, 6 undo, 7 redo.
    put("linepieces", "insert-long", bytes([2, 3, 0, 0]) + b"abcdefghijklmnop\nqrstuvwxyz\x01" + bytes([6, 7]))
    put("linepieces", "clusters", bytes([1, 2, 0, 0]) + "e\u0301e\u0301😀😀\u2029x\x01".encode() + bytes([4, 1, 5]))
    put("linepieces", "remove-across", bytes([3, 1, 0, 0]) + b"0123456789\n0123456789\x01" + bytes([4, 3, 15, 6, 7]))


def handover():
    def message(obj):
        body = json.dumps(obj).encode("utf-8")
        return struct.pack(">I", len(body)) + body
    put("handover", "files", message({"folder": "/home/user", "arguments": ["a.py", "-l", "12", "b/c.py"]}))
    put("handover", "empty", message({"folder": "/", "arguments": []}))
    put("handover", "short-length", struct.pack(">I", 1000) + b'{"folder": "/"}')


def updatecheck():
    put("updatecheck", "newer", "1.1.0\0" + "1.2.0\n")
    put("updatecheck", "same", "1.1.0\0" + " 1.1.0 ")
    put("updatecheck", "longer", "1.1\0" + "1.1.0")
    put("updatecheck", "huge", "1.1.0\0" + "99999999999999999999999.1")
    put("updatecheck", "html", "1.1.0\0" + "<html>1.2</html>")


if __name__ == "__main__":
    rulefile()
    json_seeds()
    registry()
    project()
    recovery()
    textcodec()
    commandtemplate()
    editkeys()
    linepieces()
    handover()
    updatecheck()
