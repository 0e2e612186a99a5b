#!/usr/bin/python3
"""Writes the SMS workbench's spreadsheet fixtures into a folder, by writers other than our
readers: xlwt (.xls), openpyxl (.xlsx) and plain Python (.csv in code page 936). Each sheet holds
mobile numbers stored as floats, a date, an empty cell in the middle of a row, and a cell in
column AB; the second sheet has a Chinese name and a number of its own.

    /usr/bin/python3 tests/services/data/make-sms-fixtures.py <folder>
"""
import datetime
import os
import sys

ROWS = [
    [13800138000.0, "张三", datetime.date(1980, 5, 17), "你好[B]"],
    [13900139000.0, None, None, "空姓名"],
    ["13700137000", "李四", datetime.date(2001, 12, 31), "第三行"],
]
FAR = 27  # column AB, counted from 0


def write_xls(path):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("号码")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for r, row in enumerate(ROWS):
        for c, value in enumerate(row):
            if value is None:
                continue
            sheet.write(r, c, value, date_style) if isinstance(value, datetime.date) else sheet.write(r, c, value)
    sheet.write(0, FAR, "远列")
    book.add_sheet("第二页").write(0, 0, 13600136000.0)
    book.save(path)


def write_xlsx(path):
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "号码"
    for row in ROWS:
        sheet.append(row)
    for r in range(1, 1 + len(ROWS)):
        sheet.cell(row=r, column=3).number_format = "yyyy-mm-dd"
    sheet.cell(row=1, column=FAR + 1).value = "远列"
    book.create_sheet("第二页")["A1"] = 13600136000.0
    book.save(path)


def write_csv(path):
    lines = ["13800138000,张三,你好", "13900139000,,空姓名", "13700137000,李四,第三行"]
    with open(path, "w", encoding="gbk", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    folder = sys.argv[1]
    write_xls(os.path.join(folder, "receivers.xls"))
    write_xlsx(os.path.join(folder, "receivers.xlsx"))
    write_csv(os.path.join(folder, "receivers.csv"))
