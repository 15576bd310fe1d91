#!/usr/bin/env python3
"""Reads a generated page with Python's HTML parser and fails on anything a
browser would have to guess at: unknown or unbalanced tags, text that parses as
markup. Prints the title and the table cells as JSON for the caller to compare."""
import json
import sys
from html.parser import HTMLParser

KNOWN = {"html", "meta", "title", "body", "h1", "h2", "font", "table", "tr", "th", "td", "p", "hr", "i", "div", "style"}
VOID = {"p", "hr", "meta"}  # written without an end tag


class PageCheck(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.rows, self.title = [], [], [], ""
        self._cell = None
        self.charset = ""
        self.full = ""

    def handle_starttag(self, tag, attrs):
        if tag == "meta":
            a = {k.lower(): (v or "") for k, v in attrs}
            if a.get("http-equiv", "").lower() == "content-type" and "charset=" in a.get("content", ""):
                self.charset = a["content"].split("charset=", 1)[1].strip().lower()
                # A browser only looks for the declaration in the first 1024 bytes.
                if self.offset_bytes() > 1024:
                    self.errors.append("charset declared after the first 1024 bytes")
        if tag not in KNOWN:
            self.errors.append(f"unknown tag <{tag}> at line {self.getpos()[0]}")
        if tag == "tr":
            self.rows.append([])
        if tag in ("td", "th"):
            self._cell = ""
        if tag not in VOID:
            self.stack.append(tag)

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"</{tag}> does not close {self.stack[-1:] or 'anything'} at line {self.getpos()[0]}")
            return
        self.stack.pop()
        if tag in ("td", "th"):
            self.rows[-1].append(self._cell)
            self._cell = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data
        elif self.stack and self.stack[-1] == "title":
            self.title += data

    def offset_bytes(self):
        line, col = self.getpos()
        lines = self.full.split("\n")
        return len("\n".join(lines[: line - 1]).encode("utf-8")) + len(lines[line - 1][:col].encode("utf-8"))

    def close(self):
        super().close()
        if self.stack:
            self.errors.append(f"left open: {self.stack}")


def main():
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8")  # fails on anything that is not UTF-8
    p = PageCheck()
    p.full = text
    p.feed(text)
    p.close()
    if p.errors:
        print("\n".join(p.errors), file=sys.stderr)
        return 1
    print(json.dumps({"title": p.title, "charset": p.charset, "rows": p.rows}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
