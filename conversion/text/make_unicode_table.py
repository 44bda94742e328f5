#!/usr/bin/env python3
"""Writes the general category table of unicode.cpp from the Unicode Character Database.

usage: make_unicode_table.py UnicodeData.txt OUTPUT

The version is read from the ReadMe.txt beside UnicodeData.txt (DerivedAge.txt as a fallback),
as Debian's unicode-data ships them. The same input always gives the same bytes, so every build
made from one database classifies alike.
"""

import pathlib
import re
import sys

# In the order of parafold::GeneralCategory (unicode.h); Cn, unassigned, is 0.
CATEGORIES = ["Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc",
              "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp",
              "Cc", "Cf", "Cs", "Co"]
CODE_POINTS = 0x110000
# A code point is looked up in three steps: a top entry per 512 code points names a middle
# block, whose entry per 16 code points names a leaf of 16 categories. Identical blocks are
# stored once. Of the splits tried this one was the smallest (about 20 KiB for Unicode 15; the
# best two-step split takes twice that).
LEAF_BITS = 4
MIDDLE_BITS = 5


def read_categories(path):
    table = [0] * CODE_POINTS
    index = {name: number for number, name in enumerate(CATEGORIES)}
    range_start = None
    for line_number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip():
            continue
        fields = line.split(";")
        if len(fields) < 3 or fields[2] not in index:
            sys.exit(f"{path}:{line_number}: not a UnicodeData.txt line: {line!r}")
        code_point, name, category = int(fields[0], 16), fields[1], index[fields[2]]
        # A range is given by its first and last code points, on two lines.
        if name.endswith(", First>"):
            range_start = code_point
            continue
        if name.endswith(", Last>"):
            if range_start is None:
                sys.exit(f"{path}:{line_number}: the end of a range without its start")
            table[range_start:code_point + 1] = [category] * (code_point + 1 - range_start)
            range_start = None
            continue
        table[code_point] = category
    return table


def read_version(folder):
    readme = folder / "ReadMe.txt"
    if readme.exists():
        found = re.search(r"for Version (\d+\.\d+\.\d+) of the Unicode Standard",
                          readme.read_text(encoding="utf-8"))
        if found:
            return found.group(1)
    age = folder / "DerivedAge.txt"
    if age.exists():
        found = re.match(r"# DerivedAge-(\d+\.\d+\.\d+)\.txt", age.read_text(encoding="utf-8"))
        if found:
            return found.group(1)
    sys.exit(f"{folder}: no ReadMe.txt or DerivedAge.txt that names the Unicode version")


def deduplicate(values, size):
    """Splits values into blocks of size; returns the distinct blocks and each block's number."""
    blocks, numbers, seen = [], [], {}
    for start in range(0, len(values), size):
        block = tuple(values[start:start + size])
        if block not in seen:
            seen[block] = len(blocks)
            blocks.append(block)
        numbers.append(seen[block])
    return blocks, numbers


def c_array(type_name, name, values):
    lines = []
    for start in range(0, len(values), 24):
        lines.append("    " + ",".join(str(v) for v in values[start:start + 24]) + ",")
    return (f"inline constexpr {type_name} {name}[{len(values)}] = {{\n" + "\n".join(lines) +
            "\n};\n")


def smallest_type(values):
    return "std::uint8_t" if max(values) < 256 else "std::uint16_t"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    table = read_categories(source)
    version = read_version(source.parent)
    leaves, leaf_numbers = deduplicate(table, 1 << LEAF_BITS)
    middles, top = deduplicate(leaf_numbers, 1 << MIDDLE_BITS)
    middle_entries = [number for block in middles for number in block]
    leaf_entries = [category for block in leaves for category in block]
    text = (
        f"// Made by make_unicode_table.py from UnicodeData.txt of Unicode {version}; do not edit.\n"
        "#pragma once\n\n#include <cstdint>\n\n"
        "namespace parafold::unicode_table {\n\n"
        f'inline constexpr char kVersion[] = "{version}";\n'
        f"inline constexpr unsigned kLeafBits = {LEAF_BITS};\n"
        f"inline constexpr unsigned kMiddleBits = {MIDDLE_BITS};\n"
        + c_array(smallest_type(top), "kTop", top)
        + c_array(smallest_type(middle_entries), "kMiddle", middle_entries)
        + c_array("std::uint8_t", "kLeaves", leaf_entries)
        + "\n}  // namespace parafold::unicode_table\n")
    output.parent.mkdir(parents=True, exist_ok=True)
    # Written only when changed, so that a rerun rebuilds nothing.
    if not output.exists() or output.read_text(encoding="utf-8") != text:
        output.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
