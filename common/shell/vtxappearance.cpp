#include "vtxappearance.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStyleFactory>
#include <QtDebug>

bool applyApplicationAppearance(const QString &family, int pixelSize)
{
    // Style and font are set first, so the font applies even when the family turns out to be
    // missing.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(family);
    font.setPixelSize(pixelSize);
    QApplication::setFont(font);
    if (QFontDatabase::hasFamily(family))
        return true;
    // QFontInfo names the family that font matching actually picked in place of the requested one.
    qWarning().noquote() << QStringLiteral("The font \"%1\" is not installed (Debian package %2); \"%3\" stands in, "
                                           "and some texts of the forms may be cut.")
                                .arg(family, QStringLiteral(QM58X_FONT_PACKAGE), QFontInfo(font).family());
    return false;
}
