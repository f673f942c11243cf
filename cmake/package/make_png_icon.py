#!/usr/bin/env python3
"""Writes the Pelodex application icon (the same drawing as the Windows
icon, host/windows/resources/make_icon.py) as a square PNG file.

Usage: make_png_icon.py OUTPUT.png [SIZE]   (SIZE defaults to 256)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "host", "windows",
                                "resources"))
import make_icon  # noqa: E402


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_png_icon.py OUTPUT.png [SIZE]")
    size = int(sys.argv[2]) if len(sys.argv) == 3 else 256
    with open(sys.argv[1], "wb") as out:
        out.write(make_icon.png(make_icon.render(size)))


if __name__ == "__main__":
    main()
