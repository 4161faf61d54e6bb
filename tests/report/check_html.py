#!/usr/bin/env python3
"""Strict check of an HTML page as kyr writes it, with Python's html.parser.

Checks: the doctype first; every element a known one, closed in order (void
elements never closed, though a slash may end their tag as XML needs);
tables, rows, cells and list items where HTML allows them; no script and
nothing from another host; every character reference known and no bare '&'
or '<' in text.  Prints a JSON summary (links, rows of each table body) on
success; on the first fault prints it and exits 1.

    check_html.py PAGE
"""
import html.entities
import json
import sys
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
KNOWN = VOID | {"html", "head", "title", "style", "body", "h1", "h2", "h3", "p", "div", "span", "a", "ul", "ol", "li",
                "table", "thead", "tbody", "tfoot", "tr", "th", "td", "caption", "code", "em", "strong", "small", "img"}
# Where an element may stand: the element that must directly hold it.
PARENTS = {"head": {"html"}, "body": {"html"}, "title": {"head"}, "meta": {"head"}, "style": {"head"},
           "thead": {"table"}, "tbody": {"table"}, "tfoot": {"table"}, "caption": {"table"},
           "tr": {"thead", "tbody", "tfoot"}, "th": {"tr"}, "td": {"tr"}, "li": {"ul", "ol"}}


class Fault(Exception):
    pass


class StrictParser(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.stack = []
        self.seen_doctype = False
        self.seen_anything = False
        self.links = []
        self.body_rows = []
        self.has_charset = False
        self.has_title = False

    def where(self):
        line, column = self.getpos()
        return f"line {line}, column {column + 1}"

    def fail(self, message):
        raise Fault(f"{self.where()}: {message}")

    def handle_decl(self, decl):
        if self.seen_anything or decl.lower() != "doctype html":
            self.fail(f"unexpected declaration <!{decl}>")
        self.seen_doctype = True
        self.seen_anything = True

    def handle_starttag(self, tag, attrs):
        if not self.seen_doctype:
            self.fail("no <!DOCTYPE html> before the first element")
        self.seen_anything = True
        if tag not in KNOWN:
            self.fail(f"unknown element <{tag}>")
        names = [name for name, _ in attrs]
        if len(names) != len(set(names)):
            self.fail(f"<{tag}> repeats an attribute")
        parent = self.stack[-1] if self.stack else None
        if tag == "html" and parent is not None:
            self.fail("<html> inside another element")
        if tag != "html" and parent is None:
            self.fail(f"<{tag}> outside <html>")
        if tag in PARENTS and parent not in PARENTS[tag]:
            self.fail(f"<{tag}> inside <{parent}>")
        values = dict(attrs)
        if tag == "script":
            self.fail("a script")
        for name in ("href", "src"):
            value = values.get(name)
            if value is not None and (":" in value or value.startswith("//")):
                self.fail(f"{name}={value!r} points outside the page's folder")
        if tag == "a" and "href" in values:
            self.links.append(values["href"])
        if tag == "meta" and values.get("charset", "").lower() == "utf-8":
            self.has_charset = True
        if tag == "title":
            self.has_title = True
        if tag == "tr" and parent == "tbody":
            self.body_rows[-1] += 1
        if tag == "tbody":
            self.body_rows.append(0)
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        # HTML allows the slash only on a void element, where XML needs it.
        if tag not in VOID:
            self.fail(f"self-closing <{tag}/> in HTML")
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag in VOID:
            self.fail(f"end tag of the void element <{tag}>")
        if not self.stack or self.stack[-1] != tag:
            self.fail(f"</{tag}> while <{self.stack[-1] if self.stack else 'nothing'}> is open")
        self.stack.pop()

    def handle_data(self, data):
        if not self.stack and data.strip():
            self.fail(f"text outside <html>: {data.strip()[:20]!r}")
        if self.stack and self.stack[-1] == "style":
            return
        if "&" in data or "<" in data:
            self.fail(f"a bare '&' or '<' in text: {data[:40]!r}")

    def handle_entityref(self, name):
        if name not in html.entities.name2codepoint:
            self.fail(f"unknown character reference &{name};")

    def handle_charref(self, name):
        try:
            int(name[1:], 16) if name[:1] in "xX" else int(name)
        except ValueError:
            self.fail(f"bad character reference &#{name};")

    def handle_comment(self, data):
        pass

    def unknown_decl(self, data):
        self.fail(f"unknown declaration {data!r}")


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as page:
        raw = page.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        print(f"not UTF-8: {error}")
        return 1
    parser = StrictParser()
    try:
        parser.feed(text)
        parser.close()
        if parser.stack:
            raise Fault(f"end of page with <{parser.stack[-1]}> open")
        if not parser.has_charset or not parser.has_title:
            raise Fault("the head needs <meta charset=\"utf-8\"> and a <title>")
    except Fault as fault:
        print(fault)
        return 1
    print(json.dumps({"links": parser.links, "bodyRows": parser.body_rows}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
