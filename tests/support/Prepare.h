#pragma once

#include <QDir>
#include <QMetaType>

#include <functional>

// What a table row sets up in the directory its test runs in, as a column of its own,
// so that each row shows what it prepares.
using Prepare = std::function<void(const QDir&)>;

Q_DECLARE_METATYPE(Prepare)
