#!/usr/bin/env python3
"""Writes the seed inputs (corpus/<target>/seed-*) that start each fuzz target and replay as
tests. Inputs a fuzzing run finds are kept beside them under other names and never rewritten
here. Run again after changing a seed: python3 fuzz/make_seeds.py"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def gbk(s):
    return s.encode("gbk")


def pos(value):
    """The selector byte for a small position (see Input::TakePosition)."""
    edges = {-(2**31): 0xF0, 2**31 - 1: 0xFF, -1000: 0xF3, 65536: 0xFB}
    if value in edges:
        return bytes([edges[value]])
    assert -8 <= value <= 231
    return bytes([value + 8])


def utf16(s):
    return s.encode("utf-16-le")


def units(*values):
    return b"".join(struct.pack("<H", v) for v in values)


SEEDS = {
    "text_find": {
        # start, case option (0 exact, 1 ignore case), sought, text
        "plain": pos(1) + b"\0" + b"c\0abcabc",
        "from-4": pos(4) + b"\0" + b"c\0abcabc",
        "past-end": pos(7) + b"\0" + b"c\0abcabc",
        "empty-sought": pos(3) + b"\0" + b"\0abc",
        "empty-sought-at-end": pos(4) + b"\0" + b"\0abc",
        "pair-inside-characters": pos(0) + b"\0" + b"\xD0\xD0\0\xD6\xD0\xD0\xC2",
        "ignore-case": pos(1) + b"\1" + b"content-type\0Content-Type",
        "case-option-2-is-exact": pos(1) + b"\2" + b"content-type\0Content-Type",
        "second-byte-is-letter": pos(-1000) + b"\1" + b"A\0\xB0aa",
        "high-byte-last": pos(1) + b"\0" + b"\xB0\0ab\xB0",
        "start-inside-character": pos(2) + b"\0" + b"\xB0\0\xB0\xB0\xB0",
        "start-max": pos(2**31 - 1) + b"\0" + b"a\0aaa",
        "start-min": pos(-(2**31)) + b"\0" + b"a\0aaa",
    },
    "extract_between": {
        # start, opening, closing, source
        "name": pos(0) + b"<b>\0</b>\0x<b>Name</b>y<b>Other</b>",
        "other": pos(6) + b"<b>\0</b>\0x<b>Name</b>y<b>Other</b>",
        "no-opening-after-start": pos(17) + b"<b>\0</b>\0x<b>Name</b>y<b>Other</b>",
        "empty-opening": pos(0) + b"\0</b>\0x<b>Name</b>y<b>Other</b>",
        "empty-opening-past-end": pos(30) + b"\0</b>\0x<b>Name</b>y<b>Other</b>",
        "nothing-between": pos(0) + b"<b>\0</b>\0<b></b>",
        "opening-ends-text": pos(0) + b"<b>\0</b>\0ab<b>",
        "empty-closing": pos(0) + b"<b>\0\0<b>x",
        "first-opening-only": pos(0) + b"<b>\0</b>\0<b>x<b>y</b>",
        "marker-in-character": pos(0) + b"a=\0;\0\xB0a=1;a=2;",
        "start-min": pos(-(2**31)) + b"<b>\0</b>\0<b>v</b>",
        "start-max": pos(2**31 - 1) + b"<b>\0</b>\0<b>v</b>",
        "gbk-page": pos(0)
        + gbk("作者：")
        + b"\0<\0"
        + gbk("<td>书名</td><td>作者：某人</td>"),
    },
    "search_key": {
        # the name
        "ascii": b"abc123",
        "space": b"a b",
        "ampersand": b"A&B",
        "percent": b"50%",
        "punctuation": b"x.y-z_w~",
        "escaped-set": b"`~!@#$%^&*()-_=+[{]};:'\\|,<.>/?\"\r\n\t",
        "controls": b"\x01\x1f\x7f",
        "gbk": gbk("小说2"),
        "lone-high-byte-at-end": b"ab\xB0",
        "high-byte-then-ascii": b"\x81a\x81/",
        "invalid-pairs": b"\xFF\xFF\x80\x80",
        "empty": b"",
    },
    "decode_page": {
        # bit 0 of the first byte: escape with small digits; the page
        "plain": b"\0abc",
        "escapes": b"\0%41%62c",
        "escaped-utf8": b"\1%e5%b0%8f%E8%AF%B4",
        "raw-utf8": b"\0" + "小说".encode(),
        "plus": b"\0a+b",
        "zero-escape": b"\0a%00b",
        "percent-at-end": b"\0100%",
        "one-digit-at-end": b"\0x%5",
        "bad-digits": b"\0%zz%G1%1G%%41%A",
        "css": b"\0width:100%;height:1",
        "ends-with-character": b"\0ab" + "说".encode(),
        "ends-with-7f": b"\0ab\x7F",
        "four-bytes": b"\0" + "😀".encode(),
        "invalid-utf8": b"\0\xC0\xAF\xE5\xB0\xFF",
        "gbk-page": b"\0" + gbk("<dd>作者：某人</dd>"),
        "empty": b"\0",
    },
    "url": {
        # bit 0 of the first byte: build "http://" + host + [":" + port] + path from the
        # parts (bit 1: with the port); otherwise the address as it stands
        "search": b"\0http://example.com/search.php?key=abc",
        "no-path": b"\0http://example.com",
        "port": b"\0http://Example.COM:8080/Dir/Page.html",
        "capital-prefix": b"\0HTTP://EXAMPLE.COM/A",
        "no-prefix": b"\0example.com:81/x",
        "https": b"\0https://example.com/a",
        "empty-port": b"\0http://example.com:/x",
        "letter-port": b"\0http://example.com:abc/a",
        "fraction-port": b"\0http://example.com:8080.9/a",
        "huge-port": b"\0http://example.com:99999999999/a",
        "infinite-port": b"\0http://example.com:1e999/a",
        "negative-port": b"\0http://example.com:-5/a",
        "query-in-host": b"\0http://example.com?q=/x",
        "path-only": b"\0/a/b",
        "empty": b"\0",
        "prefix-only": b"\0http://",
        "host-in-prefix": b"\0http://h/p",
        "user-and-password": b"\0http://user:pass@example.com/",
        "gbk-host": b"\0http://" + gbk("小说") + b".cn:80/" + gbk("书"),
        "built": b"\x03www.site.cn\08080\0/modules/article/searchh.php?a=b",
        "built-host-in-prefix": b"\x01tp\0\0/x",
    },
    "codepage_to_wide": {
        # bit 0 of the first byte: UTF-8; bit 1: length -1; bits 2 and 3: repeated to a long text
        "gbk": b"\0" + gbk("小说 abc"),
        "gbk-euro": b"\0\x80",
        "gbk-lone-lead-at-end": b"\0ab\x81",
        "gbk-lead-then-digit": b"\0\x810\x81\x7F",
        "gbk-invalid-bytes": b"\0\xFF\xFE\xFF",
        "gbk-through-zero": b"\2" + gbk("小说") + b"\0tail",
        "utf8": b"\1" + "小说 abc".encode(),
        "utf8-truncated": b"\1\xE5\xB0",
        "utf8-four-bytes": b"\1" + "😀".encode(),
        "utf8-overlong": b"\1\xC0\x80\xE0\x80\x80",
        "utf8-surrogate": b"\1\xED\xA0\x80",
        "utf8-invalid-bytes": b"\1\xFF\x80\xBFx",
        "utf8-through-zero": b"\3" + "小说".encode() + b"\0tail",
        "gbk-long": b"\x0C" + gbk("小说") + b"\xFF\x81",
        "utf8-long": b"\x0D" + "小说".encode() + b"\xE5\xB0",
    },
    "codepage_from_wide": {
        # as above; the units little-endian
        "gbk": b"\0" + utf16("小说 abc€"),
        "gbk-missing-character": b"\0" + utf16("ก"),
        "gbk-pair": b"\0" + utf16("😀"),
        "gbk-lone-high-at-end": b"\0" + units(0x61, 0xD800),
        "gbk-lone-low": b"\0" + units(0xDC00, 0x61),
        "gbk-through-zero": b"\2" + units(0x5C0F, 0, 0x61),
        "utf8": b"\1" + utf16("小说 abc"),
        "utf8-pair": b"\1" + utf16("😀"),
        "utf8-lone-high-at-end": b"\1" + units(0x61, 0xDBFF),
        "utf8-reversed-pair": b"\1" + units(0xDC00, 0xD800),
        "utf8-through-zero": b"\3" + units(0x5C0F, 0, 0x61),
        "odd-byte": b"\1a\0b",
        "gbk-long": b"\x0C" + utf16("小ก😀") + units(0xD800),
        "utf8-long": b"\x0D" + utf16("小😀") + units(0xDC00),
    },
}

# Site pages: the selector byte (bit 0: Yes; bit 1: the download fails; bits 2-4: the name),
# then the pages.
YES, FAILS, PLACEHOLDER, ODD_NAME, SLASH_NAME = 0x01, 0x02, 2 << 2, 4 << 2, 6 << 2
RATE_LIMIT = gbk("错误原因：对不起，两次搜索的间隔时间不得少于 18 秒")


def site_a_page(author, title, number):
    return (
        "<dl><dd>作者：<a href=\"/a\" target=\"_blank\">" + author + "</a></dd></dl>"
        "本次耗时：[0.01秒]<a href=\"/b\"><img alt=\"" + title
        + "\" src=\"http://img.a.test/1.jpg\" /></a>"
        "<a href=\"http://book.a.test/Book/" + number + "/Index.html\">" + title + "</a>"
    ).encode()


def site_b_results(link, title, author):
    return gbk(
        "<table><tr><td class=\"odd\"><a href=\"" + link + "\">" + title + "</a></td>"
        "<td class=\"odd\">" + author + "</td><td class=\"even\">12345K</td>"
        "<td class=\"odd\" align=\"center\">2024-01-01</td>"
        "<td class=\"even\" align=\"center\">完成</td></tr></table>"
    )


def site_b_book(url):
    return b"<script>var thunder_url = \"" + url + b"\";</script>"


def site_b_form(url, title, author):
    return gbk(
        "<a href=\"down.php?x=1&resurl=" + url + "&siteurl=http://b.test\">下载</a>"
        "<meta name=\"keywords\" content=\"" + title + "\" />"
        "<td>作　　者：<a href=\"/a\" target=\"_blank\">" + author + "</a></td>"
    )


SEEDS.update({
    "site_a": {
        "found-yes": bytes([YES]) + site_a_page("天蚕土豆", "斗破苍穹", "12345"),
        "found-no": bytes([0]) + site_a_page("天蚕土豆", "斗破苍穹", "12345"),
        "found-download-fails": bytes([YES | FAILS]) + site_a_page("某人", "某书", "7"),
        "escaped-answer": bytes([YES]) + b"%E4%BD%9C%E8%80%85%EF%BC%9A"
        + site_a_page("a", "b", "1")[30:],
        "not-found": bytes([0]) + b"<html>nothing</html>",
        "empty-answer": bytes([YES]),
        "zero-in-body": bytes([YES]) + b"abc\0" + site_a_page("a", "b", "1"),
        "placeholder": bytes([PLACEHOLDER | YES]) + site_a_page("a", "b", "1"),
        "path-in-title": bytes([YES]) + site_a_page("../..", "/etc/passwd\r\n", "../1"),
        "slash-after-lead-byte": bytes([SLASH_NAME | YES])
        + site_a_page("x", "t", "1").replace(b"alt=\"t", b"alt=\"%B0/..%B0/..%B0/t"),
        "long-title": bytes([YES]) + site_a_page("作者", "书" * 120, "1"),
    },
    "site_b_table": {
        "found-yes": bytes([YES]) + site_b_results("/book/1.html", "斗破苍穹", "天蚕土豆")
        + b"\0" + site_b_book(b"http://b.test/down/1.txt"),
        "found-no": bytes([0]) + site_b_results("/book/1.html", "斗破苍穹", "天蚕土豆")
        + b"\0" + site_b_book(b"http://b.test/down/1.txt"),
        "download-fails": bytes([YES | FAILS]) + site_b_results("/b", "t", "a")
        + b"\0" + site_b_book(b"http://x/1.txt"),
        "no-book-address": bytes([YES]) + site_b_results("/b", "t", "a") + b"\0<html/>",
        "no-result-row": bytes([YES]) + b"<table></table>\0" + site_b_book(b"http://x/1.txt"),
        "rate-limit": bytes([YES]) + b"<p>" + RATE_LIMIT + b"</p>\0",
        "empty-results": bytes([YES]) + b"\0" + site_b_book(b"http://x/1.txt"),
        "line-break-in-title": bytes([YES]) + site_b_results("/b", "t\r\nu", "a")
        + b"\0" + site_b_book(b"http://x/1.txt"),
        "path-in-title": bytes([ODD_NAME | YES]) + site_b_results("/b", "../../x", "/etc")
        + b"\0" + site_b_book(b"http://x/1.txt"),
        "zero-in-book-page": bytes([YES]) + site_b_results("/b", "t", "a") + b"\0\0"
        + site_b_book(b"http://x/1.txt"),
    },
    "site_b_form": {
        "found-yes": bytes([YES]) + site_b_form("http://b.test/down/1.txt", "斗破苍穹", "天蚕土豆"),
        "found-no": bytes([0]) + site_b_form("http://b.test/down/1.txt", "斗破苍穹", "天蚕土豆"),
        "download-fails": bytes([YES | FAILS]) + site_b_form("http://x/1.txt", "t", "a"),
        "not-found": bytes([YES]) + b"<html>nothing</html>",
        "rate-limit": bytes([YES]) + RATE_LIMIT,
        "empty-answer": bytes([YES]),
        "placeholder": bytes([PLACEHOLDER | YES]) + site_b_form("http://x/1.txt", "t", "a"),
        "path-in-title": bytes([SLASH_NAME | YES]) + site_b_form("http://x/1.txt", "../..", "/x"),
        "slash-after-lead-byte": bytes([YES])
        + site_b_form("http://x/1.txt", "t", "a").replace(b"content=\"t", b"content=\"\xB0/..\xB0/t"),
    },
})


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            if name.startswith("seed-"):
                os.remove(os.path.join(folder, name))
        for name, data in seeds.items():
            with open(os.path.join(folder, "seed-" + name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
