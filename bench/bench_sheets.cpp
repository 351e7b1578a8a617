// A whole school's workbook (30 sheets, 5,000 rows in all: 学号, 姓名, 性别) read
// through the plugin, and what loading the plugin costs once. Prints figures only.
#include "roll/SheetPlugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Builds an .xlsx workbook with libzip and times readWorkbook on its bytes. school() puts the XML
// parts together as strings, lets libzip write them to a temporary file, and returns that file's
// content, so the timed reads get the workbook from memory. main first makes one call with empty
// content to pay for loading the plugin, then reads the same bytes 15 times and prints the spread.
constexpr int sheetCount = 30;
constexpr int rowCount = 5'000;

// Callers pass temporaries such as strings + "</sst>", which are gone before zip_close reads them,
// so each part gets a copy on the heap that outlives this call.
void add(zip_t* archive, const char* name, const QByteArray& text)
{
    auto* copy = new QByteArray(text); // libzip reads it when the archive is closed
    // The final 0 tells libzip not to free the buffer, which belongs to the QByteArray.
    zip_source_t* source = zip_source_buffer(archive, copy->constData(), static_cast<zip_uint64_t>(copy->size()), 0);
    zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
}

// The workbook as Excel lays one out: shared strings, a title row, a header row.
QByteArray school()
{
    const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    QByteArray workbook = "<workbook xmlns=\"" + ns
                          + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    QByteArray strings = "<sst xmlns=\"" + ns + "\">";
    int stringCount = 0;
    // Cells refer to a shared string by its position in the table, so the count must grow with
    // each <si> appended. Equal texts aren't merged. The headers get 0 to 2, the sexes 3 and 4,
    // the first sheet's title 5 and its first student 6.
    const auto shared = [&](const QString& text) {
        strings += "<si><t>" + text.toUtf8() + "</t></si>";
        return stringCount++;
    };
    const int header[] = {shared(u"学号"_s), shared(u"姓名"_s), shared(u"性别"_s)};
    const int sexes[] = {shared(u"男"_s), shared(u"女"_s)};
    std::vector<QByteArray> sheets;
    int student = 0;
    for (int s = 0; s < sheetCount; ++s) {
        const QByteArray id = QByteArray::number(s + 1);
        // The r:id here must equal the Id of the Relationship below, whose Target leads to the
        // part: the first sheet goes through rId1 to worksheets/sheet1.xml.
        workbook += "<sheet name=\"" + QString(u"%1班"_s).arg(s + 1).toUtf8() + "\" sheetId=\"" + id + "\" r:id=\"rId" + id
                    + "\"/>";
        rels += "<Relationship Id=\"rId" + id
                + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                  "Target=\"worksheets/sheet" + id + ".xml\"/>";
        QByteArray sheet = "<worksheet xmlns=\"" + ns + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>"
                           + QByteArray::number(shared(u"第%1班学生名单"_s.arg(s + 1))) + "</v></c></row><row r=\"2\">";
        for (int c = 0; c < 3; ++c)
            sheet += "<c r=\"" + QByteArray(1, char('A' + c)) + "2\" t=\"s\"><v>" + QByteArray::number(header[c]) + "</v></c>";
        sheet += "</row>";
        // Spreads the remainder over the first sheets: 5,000 / 30 is 166 with 20 left over, so 20
        // sheets get 167 students and 10 get 166. The student counter runs on across sheets, which
        // keeps numbers and names unique.
        const int rows = rowCount / sheetCount + (s < rowCount % sheetCount);
        for (int r = 0; r < rows; ++r, ++student) {
            // Rows 1 and 2 hold the title and the header, so students start at row 3.
            const QByteArray n = QByteArray::number(r + 3);
            // Column A has no t="s", so its value is the number itself; in B and C the value is an
            // index into the shared strings.
            sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + QByteArray::number(20230000 + student)
                     + "</v></c><c r=\"B" + n + "\" t=\"s\"><v>" + QByteArray::number(shared(u"学生%1"_s.arg(student)))
                     + "</v></c><c r=\"C" + n + "\" t=\"s\"><v>" + QByteArray::number(sexes[student % 2]) + "</v></c></row>";
        }
        sheets.push_back(sheet + "</sheetData></worksheet>");
    }
    rels += "<Relationship Id=\"rIdS\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/></Relationships>";

    const QByteArray path = QDir::tempPath().toUtf8() + "/bench_sheets.xlsx";
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The closing tags are added only here, once the loop has listed every sheet.
    add(archive, "xl/workbook.xml", workbook + "</sheets></workbook>");
    add(archive, "xl/_rels/workbook.xml.rels", rels);
    add(archive, "xl/sharedStrings.xml", strings + "</sst>");
    for (int s = 0; s < sheetCount; ++s)
        add(archive, ("xl/worksheets/sheet" + QByteArray::number(s + 1) + ".xml").constData(), sheets[s]);
    // Writes the archive to disk; until this returns, the file can't be read back.
    zip_close(archive);
    QFile file(QString::fromUtf8(path));
    file.open(QIODevice::ReadOnly);
    const QByteArray content = file.readAll();
    file.remove();
    return content;
}

// Takes a copy, so sorting leaves the caller's runs in order. The list must not be empty; for 15
// values the result is the one at index 7.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray content = school();

    // The first read loads the plugin: libzip, FreeXL and what they bring.
    QElapsedTimer timer;
    timer.start();
    // With no bytes to parse, nearly all of this time is the loading, which the runs below then
    // don't pay again.
    WorkbookRead read = readWorkbook(QByteArray(), QByteArray(), u"xlsx"_s);
    const double loading = timer.nsecsElapsed() / 1e6;

    std::vector<double> runs;
    for (int i = 0; i < 15; ++i) {
        timer.start();
        // Each run replaces the last result, so the counts printed below describe the final read.
        read = readWorkbook(content, QByteArray(), u"xlsx"_s);
        runs.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The workbook holds 5,060 rows, 5,000 students plus a title and a header on each of 30
    // sheets, a figure to compare this sum with.
    std::size_t rows = 0;
    for (const Sheet& sheet : read.sheets)
        rows += sheet.rows.size();
    std::printf("school workbook: %lld KiB, %zu sheets, %zu rows (problem %d)\n",
                static_cast<long long>(content.size() / 1024), read.sheets.size(), rows, static_cast<int>(read.problem));
    std::printf("loading the plugin once: %.1f ms\n", loading);
    std::printf("reading it: median %.1f ms, fastest %.1f ms, slowest %.1f ms of %zu runs (target 200 ms)\n",
                median(runs), *std::min_element(runs.begin(), runs.end()), *std::max_element(runs.begin(), runs.end()),
                runs.size());
    return 0;
}
