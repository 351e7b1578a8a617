#pragma once

#include "roll/NameList.h"
#include "roll/SheetTable.h"

#include <QStringList>

// Which cells of a sheet are the students' names.
//
// The column is the one headed 姓名, 名字, 学生姓名, 学生 or Name (any case; spaces
// around and inside the header, as in "姓  名", do not count) in the first 10 rows;
// the names are the cells below that header. Without such a header, leading rows
// with at most one filled cell are titles (a merged title keeps its text in its
// top-left cell only) when a later row has more, and the column is the first one
// whose filled cells below the titles are mostly text that is not a number: Number,
// Date, Boolean and Error cells, and text of digits with at most - . / : and spaces
// among them (学号, dates, phone numbers), count against it.
//
// Each filled cell of the column is one name, in row order, its line breaks made
// spaces and the white space around it (full-width and no-break spaces too) trimmed.
// A footer ends the names: a row whose first filled cell starts with 合计, 总计, 小计,
// 班主任 or 备注 ("合计：45人", "班主任:王老师"), and every row after it.
// A sheet where no column qualifies has no names.
QStringList namesInSheet(const Sheet& sheet);

// The same names as a list, one per line.
NameList nameListOf(const Sheet& sheet);
