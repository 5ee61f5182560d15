#!/usr/bin/env python3
"""Writes the small PNG fixtures of the image tests (run from this folder)."""
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, depth, color_type, rows, extra=b"", interlace=0):
    raw = b"".join(b"\x00" + row for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


# 2 x 2 RGBA: top row red (opaque), green (alpha 128); bottom row blue (alpha 0), white (alpha 64).
rgba = png(2, 2, 8, 6, [bytes([255, 0, 0, 255, 0, 255, 0, 128]), bytes([0, 0, 255, 0, 255, 255, 255, 64])])
write("rgba8.png", rgba)
# The same picture as 16-bit RGBA.
write("rgba16.png", png(2, 2, 16, 6, [
    struct.pack(">8H", 65535, 0, 0, 65535, 0, 65535, 0, 32896),
    struct.pack(">8H", 0, 0, 65535, 0, 65535, 65535, 65535, 16448)]))
# 1-bit grey: top row black, white; bottom row white, black.
write("gray1.png", png(2, 2, 1, 0, [bytes([0b01000000]), bytes([0b10000000])]))
# Palette with transparency: index 0 red opaque, 1 green alpha 128, 2 blue alpha 0, 3 white alpha 64.
plte = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255]))
trns = chunk(b"tRNS", bytes([255, 128, 0, 64]))
write("palette.png", png(2, 2, 2, 3, [bytes([0b00010000]), bytes([0b10110000])], plte + trns))
# Grey with alpha, 8-bit: (200, 255) (100, 0) / (0, 128) (255, 255).
write("grayalpha.png", png(2, 2, 8, 4, [bytes([200, 255, 100, 0]), bytes([0, 128, 255, 255])]))
# RGB without alpha, interlaced (Adam7 passes for a 2 x 2 image: pass 1 pixel (0,0),
# pass 6 pixel (1,0), pass 7 row 1).
ihdr = struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 1)
passes = b"\x00" + bytes([10, 20, 30]) + b"\x00" + bytes([40, 50, 60]) + b"\x00" + bytes([70, 80, 90, 100, 110, 120])
write("rgb_interlaced.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
      chunk(b"IDAT", zlib.compress(passes)) + chunk(b"IEND", b""))
# Broken files.
write("truncated.png", rgba[:len(rgba) - 30])
write("not_a_png.png", b"GIF89a this is not a PNG file at all\n")
write("empty.png", b"")
# A header claiming 8000 x 8000 pixels with a few bytes of data.
big = png(1, 1, 8, 6, [bytes([1, 2, 3, 4])])
ihdr = struct.pack(">IIBBBBB", 8000, 8000, 8, 6, 0, 0, 0)
write("lying_size.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + big[33:])
# A header beyond any sane size.
ihdr = struct.pack(">IIBBBBB", 100000, 100000, 8, 6, 0, 0, 0)
write("absurd_size.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + big[33:])
# A show whose backdrop is plain white, so the ground shows exactly its tint, and
# whose every other picture is clear, so nothing else adds to the picture.
write("white/Rocket.png", png(4, 4, 8, 6, [bytes([255] * 16)] * 4))
for name in ["Sprite", "Sprite2", "bar", "sound_on", "sound_off", "camera_lock", "camera_unlock", "time_7",
             "time_9", "time_12", "splash_screen", "info", "play", "pause", "help"]:
    write("white/" + name + ".png", png(1, 1, 8, 6, [bytes([0, 0, 0, 0])]))
