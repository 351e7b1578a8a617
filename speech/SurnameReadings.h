#pragma once

#include <QString>
#include <QStringView>

#include <span>

// A surname and characters read as the surname is ("单" is said "善", "尉迟" "玉池").
struct SurnameReading {
    QStringView surname;
    QStringView reading;
};

// The text to give the Mandarin voice for a name, with its surname said as a surname.
// Only a name of 2 to 4 Han characters, white space that pads it aside, is taken for a
// Chinese name; any other text comes back unchanged. A compound surname applies to a
// name of 3 or more characters (2 characters are a one-character surname and a given
// name): "单于明" is "蝉于明", "单于" is "善于". The surname becomes its reading, the
// given name stays as written, and the padding goes.
QString withSurnameReading(const QString& name);

// The rows withSurnameReading() goes by, compound surnames first: every common
// compound, and the single surnames espeak-ng's "cmn-latn-pinyin" voice reads wrong,
// in simplified and traditional characters.
std::span<const SurnameReading> surnameReadings();
