#!/usr/bin/env python3
"""Turns files into C++ definitions at build time.

  embed.py text NAMESPACE NAME INPUT OUTPUT   -> extern const std::string_view NAME (file bytes)
  embed.py rgba NAMESPACE NAME INPUT OUTPUT   -> the PNG at INPUT decoded to 8-bit RGBA rows,
                                                 top to bottom: width, height and the pixels
"""
import struct
import sys
import zlib


def cpp_bytes(data: bytes) -> str:
    lines = []
    for i in range(0, len(data), 20):
        lines.append("  " + ", ".join(str(b) for b in data[i:i + 20]) + ",")
    return "\n".join(lines)


def decode_png_rgba(png: bytes):
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise SystemExit("the icon must be an 8-bit RGBA PNG without interlacing")
    raw, stride, bpp = zlib.decompress(idat), width * 4, 4
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, b"".join(rows)


def main():
    mode, namespace, name, source, output = sys.argv[1:6]
    data = open(source, "rb").read()
    out = ["// Generated at build time from " + source.split("/")[-1] + "; do not edit.",
           "#include <cstdint>", "#include <span>", "#include <string_view>", "",
           "namespace " + namespace + " {", "namespace {"]
    if mode == "text":
        out += ["const unsigned char kData[] = {", cpp_bytes(data + b"\0"), "};", "}  // namespace",
                "extern const std::string_view " + name + ";",
                "const std::string_view " + name +
                "(reinterpret_cast<const char*>(kData), sizeof(kData) - 1);"]
    elif mode == "rgba":
        width, height, pixels = decode_png_rgba(data)
        out += ["const std::uint8_t kData[] = {", cpp_bytes(pixels), "};", "}  // namespace",
                "extern const std::uint32_t " + name + "_width;",
                "extern const std::uint32_t " + name + "_height;",
                "extern const std::span<const std::uint8_t> " + name + ";",
                "const std::uint32_t " + name + "_width = " + str(width) + ";",
                "const std::uint32_t " + name + "_height = " + str(height) + ";",
                "const std::span<const std::uint8_t> " + name + "(kData, sizeof(kData));"]
    else:
        raise SystemExit("unknown mode " + mode)
    out += ["}  // namespace " + namespace, ""]
    text = "\n".join(out)
    try:
        if open(output).read() == text:
            return
    except OSError:
        pass
    open(output, "w").write(text)


main()
