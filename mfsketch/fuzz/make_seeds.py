#!/usr/bin/env python3
"""Writes the converter target's hand-made seeds: small enhanced, Windows and placeable
metafiles holding every record the converter reads (pens and brushes of every style,
fonts, texts with characters outside the code page, extreme coordinates), the records
it passes over, and damaged forms of both.  Run it in this folder: python3 make_seeds.py"""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


def emf_record(rtype, payload=b""):
    return struct.pack("<II", rtype, 8 + len(payload)) + payload


def emf(records, handles=8):
    body = b"".join(records) + emf_record(14, struct.pack("<III", 0, 16, 20))
    header_size = 108
    header = struct.pack("<II4i4i", 1, header_size, 0, 0, 400, 300, 0, 0, 10583, 7937)
    header += struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, header_size + len(body), len(records) + 2, handles,
                          0, 0, 0, 0)
    header += struct.pack("<iiii", 1024, 768, 320, 240)
    header += struct.pack("<III", 0, 0, 0)
    header += struct.pack("<ii", 320000, 240000)
    assert len(header) == header_size, len(header)
    return header + body


def utf16(text):
    return text.encode("utf-16-le")


def emf_text(x, y, text, options=0, with_dx=False, wide=True):
    chars = utf16(text) if wide else text.encode("cp1252", "replace")
    count = len(text) if not wide else len(chars) // 2
    off_string = 8 + 68
    pad = (-len(chars)) % 4
    off_dx = off_string + len(chars) + pad if with_dx else 0
    stride = 8 if options & 0x2000 else 4
    dx = b"".join(struct.pack("<i", 7 + i) for i in range(count * stride // 4)) if with_dx else b""
    payload = struct.pack("<4iIff", x, y, x + 100, y + 20, 1, 0.0, 0.0)
    payload += struct.pack("<iiIII4iI", x, y, count, off_string, options, 0, 0, 100, 20, off_dx)
    payload += chars + b"\0" * pad + dx
    return emf_record(84 if wide else 83, payload)


def emf_font(index, height, weight, italic, underline, strike, escapement, face):
    name = utf16(face)[:64].ljust(64, b"\0")
    payload = struct.pack("<I5i8B", index, height, 0, escapement, escapement, weight, italic, underline, strike, 0,
                          0, 0, 0, 0) + name
    return emf_record(82, payload)


def emf_seeds():
    recs = [
        emf_record(17, struct.pack("<I", 8)),                   # SETMAPMODE
        emf_record(9, struct.pack("<ii", 1000, 1000)),           # SETWINDOWEXTEX
        emf_record(10, struct.pack("<ii", -5, -5)),              # SETWINDOWORGEX
        emf_record(11, struct.pack("<ii", 400, 300)),            # SETVIEWPORTEXTEX
        emf_record(12, struct.pack("<ii", 0, 0)),                # SETVIEWPORTORGEX
        emf_record(24, struct.pack("<I", 0x00336699)),           # SETTEXTCOLOR
        emf_record(25, struct.pack("<I", 0x00FFFFFF)),           # SETBKCOLOR
        emf_record(18, struct.pack("<I", 1)),                    # SETBKMODE
        emf_record(22, struct.pack("<I", 24)),                   # SETTEXTALIGN
        emf_record(33),                                          # SAVEDC
        emf_record(35, struct.pack("<6f", 1, 0, 0, 1, 10, 20)),  # SETWORLDTRANSFORM
        emf_record(36, struct.pack("<6fI", 2, 0, 0, 2, 0, 0, 2)),  # MODIFYWORLDTRANSFORM
        emf_record(49, struct.pack("<IHH", 5, 0x300, 2) + bytes([1, 2, 3, 0, 4, 5, 6, 0])),  # CREATEPALETTE
        emf_record(48, struct.pack("<I", 5)),                    # SELECTPALETTE
        emf_record(52),                                          # REALIZEPALETTE
        emf_record(70, struct.pack("<I", 8) + b"GDIC\0\0\0\0"),  # GDICOMMENT
    ]
    # Every pen style with a thick and a thin width; every brush style.
    for style in range(8):
        recs.append(emf_record(38, struct.pack("<IIiiI", 1, style, 3 if style % 2 else 1, 0, 0x00FF0000 + style)))
        recs.append(emf_record(37, struct.pack("<I", 1)))
        recs.append(emf_record(27, struct.pack("<ii", style * 10, style * 5)))
        recs.append(emf_record(54, struct.pack("<ii", style * 10 + 50, style * 5 + 40)))
    for style in range(10):
        recs.append(emf_record(39, struct.pack("<IIII", 2, style, 0x0000FF00 + style, style)))
        recs.append(emf_record(43 if style % 2 else 42, struct.pack("<4i", style, style, 100 + style, 80 + style)))
    recs += [
        emf_record(44, struct.pack("<6i", 0, 0, 50, 50, 5, 5)),           # ROUNDRECT
        emf_record(45, struct.pack("<8i", 0, 0, 50, 50, 0, 25, 50, 25)),  # ARC
        emf_record(46, struct.pack("<8i", 0, 0, 50, 50, 0, 25, 50, 25)),  # CHORD
        emf_record(47, struct.pack("<8i", 0, 0, 50, 50, 0, 25, 50, 25)),  # PIE
        emf_record(86, struct.pack("<4iI", 0, 0, 10, 10, 3) + struct.pack("<6h", 0, 0, 10, 0, 10, 10)),  # POLYGON16
        emf_record(87, struct.pack("<4iI", 0, 0, 10, 10, 2) + struct.pack("<4h", 0, 0, 10, 10)),  # POLYLINE16
        emf_record(89, struct.pack("<4iI", 0, 0, 10, 10, 1) + struct.pack("<2h", 5, 5)),  # POLYLINETO16
        emf_record(3, struct.pack("<4iI", 0, 0, 10, 10, 2) + struct.pack("<4i", 0, 0, 10, 10)),  # POLYGON
        emf_record(4, struct.pack("<4iI", 0, 0, 10, 10, 2) + struct.pack("<4i", 0, 0, 10, 10)),  # POLYLINE
        emf_record(59), emf_record(61), emf_record(60),                   # BEGINPATH, CLOSEFIGURE, ENDPATH
        emf_record(62, struct.pack("<4i", 0, 0, 10, 10)),                 # FILLPATH
        emf_record(30, struct.pack("<4i", 0, 0, 300, 300)),               # INTERSECTCLIPRECT
        emf_record(58, struct.pack("<I", 10)),                            # SETMITERLIMIT
        emf_record(115, struct.pack("<I", 0)),                            # SETLAYOUT
        emf_font(3, -16, 700, 1, 1, 1, 900, "Arial"),
        emf_record(37, struct.pack("<I", 3)),
        emf_text(10, 10, "Plain text"),
        emf_font(4, -13, 400, 0, 0, 0, -450, "Caf\u00e9 \u20ac Sans \u4e2d"),
        emf_text(10, 40, "Euro \u20ac quotes \u2018\u2019\u201c\u201d dash \u2013 \u0081\t\U0001F600 \u4e2d end",
                 options=0x2000, with_dx=True),
        emf_text(10, 70, "x" * 140, with_dx=True),
        emf_text(10, 100, "narrow", wide=False),
        emf_record(37, struct.pack("<I", 0x80000000 | 5)),  # stock object
        emf_record(40, struct.pack("<I", 3)),               # DELETEOBJECT
        emf_record(27, struct.pack("<ii", 0x7FFFFFFF, -0x80000000)),
        emf_record(54, struct.pack("<ii", -0x80000000, 0x7FFFFFFF)),
        emf_record(34, struct.pack("<i", -1)),              # RESTOREDC
        emf_record(66, struct.pack("<I", 0)),               # a record nobody decodes
    ]
    bmi = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0)
    bits = bytes(range(16))
    blt = struct.pack("<4i4iIii6fIIIIII", 0, 0, 2, 2, 0, 0, 2, 2, 0x00CC0020, 0, 0, 1, 0, 0, 1, 0, 0, 0xFFFFFF, 0,
                      8 + 92, len(bmi), 8 + 92 + len(bmi), len(bits))
    recs.append(emf_record(76, blt + bmi + bits))
    stretch = struct.pack("<4i4iIii6fIIIIIIii", 0, 0, 2, 2, 0, 0, 4, 4, 0x00CC0020, 0, 0, 1, 0, 0, 1, 0, 0,
                          0xFFFFFF, 0, 8 + 100, len(bmi), 8 + 100 + len(bmi), len(bits), 2, 2)
    recs.append(emf_record(77, stretch + bmi + bits))
    yield "emf_all_records.emf", emf(recs)

    simple = [emf_record(24, struct.pack("<I", 0xFF)), emf_font(1, -12, 400, 0, 0, 0, 0, "Courier New"),
              emf_record(27, struct.pack("<ii", 1, 2)), emf_record(54, struct.pack("<ii", 30, 40)),
              emf_text(5, 5, "A\u00e9")]
    yield "emf_simple.emf", emf(simple)
    # A record the converter reads, too short for its fields: the file is refused.
    yield "emf_short_lineto.emf", emf(simple[:3] + [emf_record(54, struct.pack("<i", 3))])
    # A short record the converter passes over: the file still converts.
    yield "emf_short_roundrect.emf", emf(simple + [emf_record(44, struct.pack("<i", 3))])
    # A text whose characters lie outside the record.
    yield "emf_text_outside.emf", emf([emf_record(84, struct.pack("<4iIff", 0, 0, 1, 1, 1, 0, 0) +
                                                   struct.pack("<iiIII4iI", 0, 0, 50, 76, 0, 0, 0, 0, 0, 0))])


def wmf_record(function, words=(), raw=b""):
    params = b"".join(struct.pack("<h", w) if w < 0x8000 else struct.pack("<H", w) for w in words) + raw
    if len(params) % 2:
        params += b"\0"
    return struct.pack("<IH", 3 + len(params) // 2, function) + params


def wmf(records, objects=8, version=0x300):
    body = b"".join(records) + wmf_record(0)
    max_record = max(struct.unpack_from("<I", r)[0] for r in records + [wmf_record(0)])
    size_words = (18 + len(body)) // 2
    header = struct.pack("<HHHIHIH", 1, 9, version, size_words, objects, max_record, 0)
    return header + body


def wmf_font(height, weight, italic, underline, strike, escapement, face):
    raw = struct.pack("<5h8B", height, 0, escapement, escapement, weight, italic, underline, strike, 0, 0, 0, 0, 0)
    return wmf_record(0x02FB, raw=raw + face + b"\0")


def wmf_text(x, y, text):
    padded = text + (b"\0" if len(text) % 2 else b"")
    return wmf_record(0x0521, [len(text)], padded + struct.pack("<hh", y, x))


def wmf_ext_text(x, y, text, options, clip=None, dx=False):
    raw = struct.pack("<hhhH", y, x, len(text), options)
    if clip:
        raw += struct.pack("<4h", *clip)
    raw += text + (b"\0" if len(text) % 2 else b"")
    if dx:
        raw += b"".join(struct.pack("<h", 6) for _ in text)
    return wmf_record(0x0A32, raw=raw)


def wmf_records():
    recs = [
        wmf_record(0x0103, [8]),                 # SETMAPMODE
        wmf_record(0x020C, [1000, 1000]),        # SETWINDOWEXT
        wmf_record(0x020B, [0, 0]),              # SETWINDOWORG
        wmf_record(0x020E, [300, 400]),          # SETVIEWPORTEXT
        wmf_record(0x020D, [0, 0]),              # SETVIEWPORTORG
        wmf_record(0x0102, [1]), wmf_record(0x0104, [13]), wmf_record(0x0106, [1]), wmf_record(0x0107, [3]),
        wmf_record(0x012E, [24]),
        wmf_record(0x0209, [0x6699, 0x0033]),    # SETTEXTCOLOR
        wmf_record(0x0201, [0xFFFF, 0x00FF]),    # SETBKCOLOR
        wmf_record(0x001E),                      # SAVEDC
        wmf_record(0x00F7, [0x300, 2], bytes([1, 2, 3, 0, 4, 5, 6, 0])),  # CREATEPALETTE (slot 0)
        wmf_record(0x0234, [0]),                 # SELECTPALETTE
        wmf_record(0x0035),                      # REALIZEPALETTE
        wmf_record(0x02FA, [1, 3, 0, 0x00FF, 0]),  # CREATEPENINDIRECT (slot 1)
        wmf_record(0x012D, [1]),
        wmf_record(0x02FC, [2, 0xFF00, 0, 4]),   # CREATEBRUSHINDIRECT (slot 2)
        wmf_record(0x012D, [2]),
        wmf_font(-16, 700, 1, 1, 1, 900, b"Times New Roman"),  # slot 3
        wmf_record(0x012D, [3]),
        wmf_record(0x0214, [10, 20]),            # MOVETO
        wmf_record(0x0213, [60, 80]),            # LINETO
        wmf_record(0x041B, [50, 90, 10, 10]),    # RECTANGLE
        wmf_record(0x0418, [50, 90, 10, 10]),    # ELLIPSE
        wmf_record(0x061C, [5, 5, 50, 90, 10, 10]),  # ROUNDRECT
        wmf_record(0x0817, [0, 50, 25, 0, 50, 50, 0, 0]),  # ARC
        wmf_record(0x081A, [0, 50, 25, 0, 50, 50, 0, 0]),  # PIE
        wmf_record(0x0830, [0, 50, 25, 0, 50, 50, 0, 0]),  # CHORD
        wmf_record(0x0324, [3, 0, 0, 10, 0, 10, 10]),  # POLYGON
        wmf_record(0x0325, [2, 0, 0, 10, 10]),   # POLYLINE
        wmf_record(0x0416, [300, 300, 0, 0]),    # INTERSECTCLIPRECT
        wmf_record(0x061D, [0x0021, 0x00F0, 10, 10, 0, 0]),  # PATBLT
        wmf_text(10, 10, b"Hello \x80 \x93quoted\x94 \x81\x09 caf\xe9"),
        wmf_ext_text(10, 40, b"clipped", 0x0004, clip=(0, 0, 100, 20), dx=True),
        wmf_ext_text(10, 70, b"plain", 0),
        wmf_record(0x06FF, [0] * 12),            # CREATEREGION (slot 4)
        wmf_record(0x012D, [4]),                 # selects a region
        wmf_record(0x01F0, [3]),                 # DELETEOBJECT
        wmf_record(0x01F0, [7]),                 # deletes an empty slot
        wmf_record(0x0127, [0xFFFF]),            # RESTOREDC -1
        wmf_record(0x0214, [0x7FFF, 0x8000]),
        wmf_record(0x0213, [0x8000, 0x7FFF]),
        wmf_record(0x0626, [1, 2, 3]),           # a record nobody decodes
    ]
    return recs


def placeable(body, units_per_inch):
    head = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, 1440, 1080, units_per_inch, 0)
    checksum = 0
    for i in range(0, 20, 2):
        checksum ^= struct.unpack_from("<H", head, i)[0]
    return head + struct.pack("<H", checksum) + body


def wmf_seeds():
    recs = wmf_records()
    yield "wmf_all_records.wmf", wmf(recs)
    yield "wmf_version1.wmf", wmf(recs[:12], version=0x100)
    yield "placeable_1440.wmf", placeable(wmf(recs), 1440)
    yield "placeable_no_units.wmf", placeable(wmf(recs[:24]), 0)
    # A font with no object slot left: the converter reads fonts, so the file is refused.
    yield "wmf_no_slot_for_font.wmf", wmf([wmf_font(-12, 400, 0, 0, 0, 0, b"Arial")], objects=0)
    # A line end too short for its point.
    yield "wmf_short_lineto.wmf", wmf([wmf_record(0x0214, [1, 2]), wmf_record(0x0213, [3])])


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in list(emf_seeds()) + list(wmf_seeds()):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
