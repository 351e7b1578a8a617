// How long one keystroke in 今天缺席's filter field takes with a million names and
// with one and a half million: the dialog as it is (the model filters itself, a
// growing text looking only at the rows it kept) beside the proxy model it had before.
#include "app/AbsenteeDialog.h"
#include "app/AbsenteeModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

QStringList names(int count)
{
    static const char16_t* const surnames[] = {u"张", u"李", u"王", u"赵", u"陈", u"刘", u"杨", u"黄"};
    static const char16_t* const given[] = {u"伟", u"芳", u"娜", u"敏", u"静", u"丽", u"强", u"磊", u"洋", u"艳"};
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list << QStringView(surnames[i % 8]).toString() + QStringView(given[(i / 8) % 10]).toString() +
                    QStringView(given[(i / 80) % 10]).toString() + QString::number(i / 800);
    return list;
}

// The keystrokes of a teacher looking for one name, then taking it back.
const QStringList Typed{u"张"_s, u"张伟"_s, u"张伟芳"_s, u"张伟芳1"_s, u"张伟芳"_s, u"张伟"_s, u"张"_s, u""_s};

void report(const char* what, int count, const std::function<void(const QString&)>& type)
{
    std::printf("%s, %d names:", what, count);
    qint64 worst = 0;
    for (const QString& text : Typed) {
        QElapsedTimer clock;
        clock.start();
        type(text);
        QCoreApplication::processEvents();
        const qint64 ms = clock.elapsed();
        worst = std::max(worst, ms);
        std::printf(" %lld", static_cast<long long>(ms));
    }
    std::printf(" ms; worst %lld ms\n", static_cast<long long>(worst));
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const int count : {1'000'000, 1'500'000}) {
        const QStringList list = names(count);
        {
            AbsenteeDialog dialog(list, {}, nullptr);
            dialog.show();
            auto* field = dialog.findChild<QLineEdit*>(u"AbsenteeFilter"_s);
            report("the dialog", count, [field](const QString& text) { field->setText(text); });
        }
        {
            // As the dialog filtered before: a proxy model over every line.
            AbsenteeModel model(NameList(list.join(u'\n') + u'\n'), {}, nullptr);
            QSortFilterProxyModel proxy;
            proxy.setSourceModel(&model);
            proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
            QListView view;
            view.setUniformItemSizes(true);
            view.setModel(&proxy);
            view.show();
            report("a proxy model (before)", count, [&proxy](const QString& text) { proxy.setFilterFixedString(text); });
        }
    }
    return 0;
}
