#!/usr/bin/python3
"""Writes the sample workbook of the customer import (Excel 97-2003, one sheet Sheet1: the
standard columns and two example rows).

    /usr/bin/python3 tools/make-import-sample.py <file.xls>
"""
import datetime
import os
import sys

import xlwt

COLUMNS = ["手机", "姓名", "组名", "加入时间", "到期时间", "生日提醒", "生日", "生日问候", "备注"]
ROWS = [
    ["13800138000", "张三", "我的客户", datetime.date(2024, 1, 1), datetime.date(2029, 1, 1), 1,
     datetime.date(1980, 5, 17), "生日快乐", "示例"],
    ["13900139000", "李四", "新名单", datetime.date(2024, 1, 1), None, 0, None, "", ""],
]


def main():
    path = sys.argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for c, name in enumerate(COLUMNS):
        sheet.write(0, c, name)
    for r, row in enumerate(ROWS, start=1):
        for c, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, datetime.date):
                sheet.write(r, c, value, date_style)
            else:
                sheet.write(r, c, value)
    book.save(path)


if __name__ == "__main__":
    main()
