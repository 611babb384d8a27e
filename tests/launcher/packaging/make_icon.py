# Writes an icon of three sizes (16, 32 and 48 pixels, 32-bit images), as an .ico file holds them.
#
# usage: python3 make_icon.py FILE.ico
import struct
import sys


def image(n):
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + bytes([40, 90, 200, 255]) * (n * n) + bytes(((n + 31) // 32) * 4 * n)


sizes = (16, 32, 48)
images = [image(n) for n in sizes]
out = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for n, data in zip(sizes, images):
    out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(sys.argv[1], 'wb') as file:
    file.write(out + b''.join(images))
