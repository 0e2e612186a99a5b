#!/usr/bin/python3
"""Writes the table-reader fixtures into a folder, each by a writer other than our readers:
xlwt (.xls), openpyxl (.xlsx), dbf (.dbf, code page 936) and plain Python (.csv in code page 936,
.txt in UTF-8). Every table holds the same tricky cells: a mobile number stored as a float,
a date, an empty cell, quotes and brackets, and a hostile name.

    /usr/bin/python3 tools/make-table-fixtures.py <folder>
"""
import datetime
import os
import sys

HOSTILE = "a]; drop table 用户表; --"
HEADER = ["手机", "姓名", "生日", "金额", '备"注[x]', HOSTILE]
ROWS = [
    [13800138000.0, "张三", datetime.date(1980, 5, 17), 12.5, 'say "hi", [ok]', "x"],
    [13900139000.0, "", None, 3.0, "", ""],
    ["013912345678", "李四", datetime.date(2001, 12, 31), None, "第二行", "y"],
]


def write_xls(path):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for c, name in enumerate(HEADER):
        sheet.write(0, c, name)
    for r, row in enumerate(ROWS, start=1):
        for c, value in enumerate(row):
            if value is None or value == "":
                continue
            if isinstance(value, datetime.date):
                sheet.write(r, c, value, date_style)
            else:
                sheet.write(r, c, value)
    book.add_sheet("第二页").write(0, 0, "only")
    book.save(path)


def write_xlsx(path):
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Sheet1"
    sheet.append(HEADER)
    for row in ROWS:
        sheet.append([None if v == "" else v for v in row])
    for r in range(2, 2 + len(ROWS)):
        sheet.cell(row=r, column=3).number_format = "yyyy-mm-dd"
    book.create_sheet("第二页")["A1"] = "only"
    book.save(path)


def text_cell(value):
    if value is None:
        return ""
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    if isinstance(value, datetime.date):
        return value.isoformat()
    return str(value)


def quoted(text, sep):
    if any(ch in text for ch in (sep, '"', "\n")):
        return '"' + text.replace('"', '""') + '"'
    return text


def write_delimited(path, sep, encoding):
    lines = [sep.join(quoted(text_cell(v), sep) for v in row) for row in [HEADER] + ROWS]
    with open(path, "w", encoding=encoding, newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def write_dbf(path):
    import dbf
    table = dbf.Table(path, "MOBILE C(20); NAME C(20); BIRTH D; AMOUNT N(10,2); NOTE C(40)", codepage="cp936")
    table.open(dbf.READ_WRITE)
    for row in ROWS:
        table.append((text_cell(row[0]), row[1], row[2], row[3], row[4]))
    table.close()


def write_hostile_xlsx(folder):
    """Two damaged workbooks: a sheet that unpacks to 64 MB from a small file, and a cell far right."""
    import zipfile
    workbook = ('<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                '<sheets><sheet name="S" r:id="rId1"/></sheets></workbook>')
    with zipfile.ZipFile(os.path.join(folder, "bomb.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/worksheets/sheet1.xml", " " * (64 << 20))
    with zipfile.ZipFile(os.path.join(folder, "wide.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/worksheets/sheet1.xml",
                   '<worksheet><sheetData><row><c r="XFD1"><v>1</v></c></row></sheetData></worksheet>')


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_xls(os.path.join(folder, "people.xls"))
    write_xlsx(os.path.join(folder, "people.xlsx"))
    write_delimited(os.path.join(folder, "people.csv"), ",", "gbk")
    write_delimited(os.path.join(folder, "people.txt"), "\t", "utf-8")
    write_dbf(os.path.join(folder, "people.dbf"))
    hostile = os.path.join(folder, "hostile")
    os.makedirs(hostile, exist_ok=True)
    write_hostile_xlsx(hostile)


if __name__ == "__main__":
    main()
