#!/usr/bin/env bash
# Makes the spreadsheet fixtures with the programs teachers' files come from:
# openpyxl, and LibreOffice converting what openpyxl wrote. The results are
# committed, so that the tests need neither.
#   apt-get install libreoffice-calc-nogui python3-openpyxl
#   bash tests/data/sheets/make-fixtures.sh
set -euo pipefail
cd "$(dirname "$0")"
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A profile of its own, so that a running LibreOffice neither takes the job nor
# lends its settings.
soffice=(soffice -env:UserInstallation=file://"$work"/profile --headless)

# Converts $1 to $2 with the filter (and options) $3, naming the result $4.
convert() {
  rm -rf "$work/out" && mkdir "$work/out"
  "${soffice[@]}" --convert-to "$2:$3" --outdir "$work/out" "$1" >/dev/null 2>&1
  mv "$work/out/$(basename "${1%.*}").$2" "$4"
}

# openpyxl's own workbook: inline strings, formulas without saved values.
$python make-fixtures.py "$work" sources
cp "$work/school.xlsx" school-openpyxl.xlsx

# LibreOffice reads it, computes the formulas and writes each kind with the values saved.
convert "$work/school.xlsx" xlsx "Calc MS Excel 2007 XML" school-libreoffice.xlsx
convert "$work/school.xlsx" xls "MS Excel 97" school.xls
convert "$work/school.xlsx" ods "calc8" school.ods
convert "$work/resaved.xlsx" xlsx "Calc MS Excel 2007 XML" resaved.xlsx

# What needs LibreOffice's files as its base: the bombs, the truncated file, a text file.
cp school-libreoffice.xlsx school.ods "$work/"
$python make-fixtures.py "$work" derived
cp "$work"/{encrypted.xlsx,strict.xlsx,bomb.xlsx,laughs.xlsx,repeated.ods,truncated.xlsx,text-as.xlsx} .
