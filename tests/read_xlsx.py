# SPDX-License-Identifier: Apache-2.0
"""Reads a spreadsheet zendra wrote with nothing but the standard zipfile and
xml modules (a reader that did not write it) and holds it to the JSON of the
same command.

    python3 tests/read_xlsx.py FILE.xlsx SHEET JSON.json KEY [KEY...]

SHEET is the name of the sheet; the JSON's arrays under each KEY ("rows",
"totals", or "deductions") are the rows the sheet must hold, in order, below
its header row, an empty row between two arrays. Every text must be a text
cell, every number a typed number cell equal to the JSON's, every date
(YYYY-MM-DD) a number cell in a yyyy-mm-dd format; a null is an empty cell.
The header row holds the JSON's keys, is frozen in view, and every column has
a width that fits its header. Prints one line per fault; exits 1 on any.
"""
import datetime
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}
faults = []


def fault(text):
    faults.append(text)


def column_index(ref):
    letters = re.match(r"[A-Z]+", ref).group(0)
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n - 1


def main():
    path, sheet_name, json_path, keys = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    expected = json.load(open(json_path))
    z = zipfile.ZipFile(path)
    book = ET.fromstring(z.read("xl/workbook.xml"))
    rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
    targets = {r.get("Id"): r.get("Target") for r in rels}
    sheet_file = None
    for s in book.find("m:sheets", NS):
        if s.get("name") == sheet_name:
            sheet_file = "xl/" + targets[s.get("{%s}id" % NS["r"])]
    if sheet_file is None:
        print(f"{path}: no sheet {sheet_name}")
        return 1
    strings = []
    if "xl/sharedStrings.xml" in z.namelist():
        for si in ET.fromstring(z.read("xl/sharedStrings.xml")):
            strings.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
    styles = ET.fromstring(z.read("xl/styles.xml"))
    formats = {int(f.get("numFmtId")): f.get("formatCode") for f in styles.iterfind("m:numFmts/m:numFmt", NS)}
    xfs = [int(x.get("numFmtId", "0")) for x in styles.find("m:cellXfs", NS)]
    sheet = ET.fromstring(z.read(sheet_file))

    pane = sheet.find("m:sheetViews/m:sheetView/m:pane", NS)
    if pane is None or pane.get("state") != "frozen" or pane.get("ySplit") != "1":
        fault(f"{sheet_name}: the header row is not frozen in view")

    rows = {}
    for row in sheet.iterfind("m:sheetData/m:row", NS):
        cells = {}
        for c in row.iterfind("m:c", NS):
            v = c.find("m:v", NS)
            kind = c.get("t", "n")
            value = None if v is None else v.text
            if kind == "s":
                value = strings[int(value)]
            code = formats.get(xfs[int(c.get("s", "0"))], "")
            cells[column_index(c.get("r"))] = (kind, value, code)
        rows[int(row.get("r"))] = cells

    records = [r for key in keys for r in (expected[key] if isinstance(expected[key], list) else [])]
    if not records:
        fault(f"{json_path}: nothing under {keys} to compare")
        return report()
    names = list(records[0].keys())
    header = rows.get(1, {})
    for i, name in enumerate(names):
        if header.get(i, (None, None))[:2] != ("s", name):
            fault(f"{sheet_name}: header column {i + 1} is {header.get(i)}, not the text {name!r}")
    widths = {}
    for col in sheet.iterfind("m:cols/m:col", NS):
        for i in range(int(col.get("min")) - 1, int(col.get("max"))):
            widths[i] = float(col.get("width"))
    for i, name in enumerate(names):
        if widths.get(i, 0) < len(name):
            fault(f"{sheet_name}: column {name!r} is {widths.get(i)} wide, narrower than its header")

    at = 2
    for k, key in enumerate(keys):
        if k > 0:
            at += 1  # the empty row between rows and totals
        for record in expected[key]:
            cells = rows.get(at, {})
            for i, name in enumerate(names):
                want = record.get(name)
                got = cells.get(i)
                where = f"{sheet_name}!{chr(65 + i)}{at} ({name})"
                if want is None or want == "":  # an empty text is an empty cell
                    if got is not None:
                        fault(f"{where}: {got}, not empty")
                elif isinstance(want, str) and re.fullmatch(r"\d{4}-\d{2}-\d{2}", want) and name != "period":
                    if got is None or got[0] != "n" or "yyyy-mm-dd" not in got[2]:
                        fault(f"{where}: {got}, not a date cell")
                    else:
                        day = datetime.date(1899, 12, 30) + datetime.timedelta(days=float(got[1]))
                        if day.isoformat() != want:
                            fault(f"{where}: the date {day}, not {want}")
                elif isinstance(want, str):
                    if got is None or got[:2] != ("s", want):
                        fault(f"{where}: {got}, not the text {want!r}")
                else:
                    if got is None or got[0] != "n":
                        fault(f"{where}: {got}, not a number cell")
                    elif abs(float(got[1]) - want) > 1e-12 * max(1.0, abs(want)):
                        fault(f"{where}: {got[1]}, not {want}")
            at += 1
    return report()


def report():
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
