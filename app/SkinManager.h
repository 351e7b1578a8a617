#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The skins built into the program as Qt resources under ":/skins", each a style
// sheet named after the skin.
class SkinManager {
public:
    static inline const QString SkinName = QStringLiteral("MetroUI");

    QStringList builtInSkins() const;
    // The built-in skin called SkinName, else the first built-in skin; none when the
    // program carries no skin at all, and the window keeps the platform's look.
    std::optional<QString> chosenSkin() const;
    QString styleSheet(const QString& skin) const;
};
