#pragma once

#include "roll/SheetTable.h"

#include <QByteArrayView>

// A CSV file as one sheet. Its text is decoded by the rules of a list file (a mark
// picks UTF-8 or UTF-16, else UTF-8 when valid, else GB18030, as Excel on Chinese
// Windows saves). The separator is the one of comma, semicolon and tab found most
// often outside quotes in the first lines (comma when none is, or on a tie; Excel's
// "Unicode text" is tab-separated). Quoted fields follow RFC 4180: a doubled quote is
// a quote, and separators and line breaks inside quotes are text. CR LF, LF and CR
// end a record; a final line break adds none. Every field read is a Text cell, an
// empty one Empty; empty fields at the end of a record are not kept.
//
// Every row and cell kept counts against `limits.cells`: a file of nothing but
// separators or line breaks would otherwise cost far more than its size. Past it,
// the read stops with TooLarge.
WorkbookRead readCsvSheet(QByteArrayView bytes, const SheetLimits& limits = {});
