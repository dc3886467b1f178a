#!/usr/bin/env python3
"""Writes the standard inputs of the end-to-end case tables as fuzz seeds.

usage: seed_corpus.py CASES_DIR OUT_DIR

Every `in` string of every case (joined, as the tables join them) becomes one
file in OUT_DIR, named by its content so that reruns add nothing twice.
"""
import hashlib
import pathlib
import sys

ESCAPES = {"n": b"\n", "t": b"\t", "r": b"\r", "\\": b"\\", '"': b'"'}


def unquote(text, where):
    if not text.startswith('"') or not text.endswith('"') or len(text) < 2:
        raise SystemExit(f"{where}: expected a quoted string")
    body, out, i = text[1:-1], bytearray(), 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode()
            i += 1
            continue
        nxt = body[i + 1] if i + 1 < len(body) else ""
        if nxt in ESCAPES:
            out += ESCAPES[nxt]
            i += 2
        elif nxt == "x":
            out.append(int(body[i + 2:i + 4], 16))
            i += 4
        else:
            raise SystemExit(f"{where}: unknown escape \\{nxt}")
    return bytes(out)


def inputs(path):
    current = None
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.strip()
        if line.startswith("case"):
            if current is not None:
                yield current
            current = b""
        elif line.startswith("in ") and current is not None:
            current += unquote(line[3:].strip(), f"{path}:{number}")
    if current is not None:
        yield current


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    cases, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    written = 0
    for table in sorted(cases.glob("*.cases")):
        for data in inputs(table):
            (out / hashlib.sha1(data).hexdigest()).write_bytes(data)
            written += 1
    print(f"{written} seeds from {cases} in {out}")


if __name__ == "__main__":
    main()
