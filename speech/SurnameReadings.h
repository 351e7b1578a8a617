#pragma once

#include <QString>
#include <QStringView>

#include <span>

// A surname and its reading as a surname, in pinyin with tone digits, one
// syllable per character separated by spaces ("shan4", "yu4 chi2").
struct SurnameReading {
    QStringView surname;
    QStringView pinyin;
};

// The text to give the Mandarin voice for a name, with its surname said as a surname.
// Only a name of 2 to 4 Han characters is taken for a Chinese name; any other text
// comes back unchanged. A compound surname applies to a name of 3 or more characters
// (2 characters are a one-character surname and a given name): "单于明" is
// "chan2 yu2 明", "单于" is "shan4 于". The surname becomes its pinyin and a space;
// the given name stays as written.
QString withSurnameReading(const QString& name);

// The rows withSurnameReading() goes by, compound surnames first: every common
// compound, and the single surnames espeak-ng's "cmn-latn-pinyin" voice reads wrong.
std::span<const SurnameReading> surnameReadings();
