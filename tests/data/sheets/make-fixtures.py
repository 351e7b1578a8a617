"""Writes the spreadsheet fixtures that openpyxl and Python's zipfile make; the
LibreOffice ones are converted from these by make-fixtures.sh."""
import struct
import sys
import zipfile

import openpyxl

out = sys.argv[1]
phase = sys.argv[2]  # "sources" before LibreOffice, "derived" after it


def school(path):
    wb = openpyxl.Workbook()
    first = wb.active
    first.title = "三年二班"
    first["A1"] = "三年二班学生名单"
    first.merge_cells("A1:C1")
    first.append(["学号", "姓名", "性别"])
    first.append([20230101, "  张三 ", "男"])
    first.append([20230102, "李四", "女"])
    first.append([20230103, '=CONCATENATE("王","五")', "男"])
    first.append([20230104, "=B3", "女"])
    second = wb.create_sheet("三年三班")
    # No header: the student number first, the name second.
    second.append([1, "赵六"])
    second.append([2, "钱七"])
    second["B5"] = "孙八"
    hidden = wb.create_sheet("隐藏")
    hidden.sheet_state = "hidden"
    hidden.append(["不是名单"])
    wb.save(path)


def resaved(path):
    # The list as the teacher saves it again: one sheet, another class.
    wb = openpyxl.Workbook()
    wb.active.title = "三年二班"
    wb.active.append(["姓名"])
    wb.active.append(["新同学"])
    wb.save(path)


if phase == "sources":
    school(f"{out}/school.xlsx")
    resaved(f"{out}/resaved.xlsx")
    sys.exit(0)

with open(f"{out}/text-as.xlsx", "w", encoding="utf-8") as f:
    f.write("张三\n李四\n")

# A member that inflates to 2 GiB from a few KB: bzip2, which libzip reads, packs
# long runs far tighter than deflate does.
head = (b'<?xml version="1.0" encoding="UTF-8"?>'
        b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')


def bomb(path, method):
    with zipfile.ZipFile(f"{out}/school-libreoffice.xlsx") as src, \
            zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            if item.filename == "xl/worksheets/sheet1.xml":
                info = zipfile.ZipInfo(item.filename, date_time=item.date_time)
                info.compress_type = method
                with dst.open(info, "w", force_zip64=True) as member:
                    member.write(head)
                    block = b" " * (16 << 20)
                    for _ in range(128):
                        member.write(block)
            else:
                dst.writestr(item, src.read(item.filename))


bomb(f"{out}/bomb.xlsx", zipfile.ZIP_BZIP2)

# Shared strings that would expand to a billion characters, were entities expanded.
laughs = ['<?xml version="1.0"?>', '<!DOCTYPE sst [', '<!ENTITY lol "lol">']
for level in range(1, 10):
    prev = "lol" if level == 1 else f"lol{level - 1}"
    laughs.append(f'<!ENTITY lol{level} "' + f"&{prev};" * 10 + '">')
laughs.append("]>")
laughs.append('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1" uniqueCount="1">'
              "<si><t>&lol9;</t></si></sst>")
with zipfile.ZipFile(f"{out}/school-libreoffice.xlsx") as src, \
        zipfile.ZipFile(f"{out}/laughs.xlsx", "w", zipfile.ZIP_DEFLATED) as dst:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == "xl/sharedStrings.xml":
            data = "\n".join(laughs).encode()
        dst.writestr(item, data)

# A trailing row repeated to the sheet's end, as LibreOffice writes a styled
# column, with one more name after a million empty rows in a second table.
with zipfile.ZipFile(f"{out}/school.ods") as src, \
        zipfile.ZipFile(f"{out}/repeated.ods", "w", zipfile.ZIP_DEFLATED) as dst:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == "content.xml":
            text = data.decode()
            marker = "</table:table>"
            at = text.index(marker)
            text = (text[:at]
                    + '<table:table-row table:number-rows-repeated="1048000">'
                      '<table:table-cell table:number-columns-repeated="16384"/></table:table-row>'
                    + text[at:])
            data = text.encode()
        if item.filename == "mimetype":
            dst.writestr(item, data, compress_type=zipfile.ZIP_STORED)
        else:
            dst.writestr(item, data)

# An .xlsx whose bytes stop halfway.
with open(f"{out}/school-libreoffice.xlsx", "rb") as f:
    whole = f.read()
with open(f"{out}/truncated.xlsx", "wb") as f:
    f.write(whole[: len(whole) // 2])

# Strict Open XML: LibreOffice 7.4 writes only the transitional kind, so its
# workbook's namespaces are changed to the strict ones, as Excel's
# "Strict Open XML Spreadsheet" writes them.
strict = {
    b"http://schemas.openxmlformats.org/spreadsheetml/2006/main": b"http://purl.oclc.org/ooxml/spreadsheetml/main",
    b"http://schemas.openxmlformats.org/officeDocument/2006/relationships":
        b"http://purl.oclc.org/ooxml/officeDocument/relationships",
}
with zipfile.ZipFile(f"{out}/school-libreoffice.xlsx") as src, \
        zipfile.ZipFile(f"{out}/strict.xlsx", "w", zipfile.ZIP_DEFLATED) as dst:
    for item in src.infolist():
        data = src.read(item.filename)
        for old, new in strict.items():
            data = data.replace(old, new)
        dst.writestr(item, data)

# A password-protected .xlsx is an OLE compound file holding EncryptionInfo and
# EncryptedPackage streams. LibreOffice 7.4 saves one only from its dialog, so the
# container is written here: one FAT sector, one directory sector, empty streams.
def directory_entry(name, kind, child=0xFFFFFFFF, right=0xFFFFFFFF):
    encoded = (name + "\0").encode("utf-16-le") if name else b""
    return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1)
            + struct.pack("<III", 0xFFFFFFFF, right, child) + bytes(16 + 4 + 16)
            + struct.pack("<IQ", 0xFFFFFFFE, 0))


header = (bytes.fromhex("D0CF11E0A1B11AE1") + bytes(16)
          + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + bytes(6)
          + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
          + struct.pack("<I", 0) + b"\xff" * (4 * 108))
fat = struct.pack("<II", 0xFFFFFFFD, 0xFFFFFFFE) + b"\xff" * (512 - 8)
directory = (directory_entry("Root Entry", 5, child=1) + directory_entry("EncryptionInfo", 2, right=2)
             + directory_entry("EncryptedPackage", 2) + directory_entry("", 0))
with open(f"{out}/encrypted.xlsx", "wb") as f:
    f.write(header + fat + directory)
