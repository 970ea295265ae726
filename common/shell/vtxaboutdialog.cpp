/*
 * Builds the about box from its designer form and, when the detail button is clicked, shows the
 * build revisions as rich text in a message box after putting the same text, with its tags
 * removed, on the clipboard.
 */
#include "vtxaboutdialog.h"

#include "vtxbuildinfo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>

VTXAboutDialog::VTXAboutDialog(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
}

QString VTXAboutDialog::buildInfoText()
{
    return QStringLiteral("<b>Parent/Main repository:</b><br>Hash: ") + QStringLiteral(QM58X_BUILD_PARENT_HASH)
           + QStringLiteral("<br>Tag: ") + QStringLiteral(QM58X_BUILD_PARENT_TAGS)
           + QStringLiteral("<br><br><b>Common repository:</b> <br>Hash: ") + QStringLiteral(QM58X_BUILD_COMMON_HASH)
           + QStringLiteral("<br>Tag: ") + QStringLiteral(QM58X_BUILD_COMMON_TAGS)
           + QStringLiteral("<br><br><b>Project repository:</b> <br>Hash: ") + QStringLiteral(QM58X_BUILD_PROJECT_HASH)
           + QStringLiteral("<br>Tag: ") + QStringLiteral(QM58X_BUILD_PROJECT_TAGS)
           + QStringLiteral("<br><br><small>This information has been copied to your clipboard</small>");
}

void VTXAboutDialog::on_btShowDetailInfo_clicked()
{
    const QString info = buildInfoText();
    // Removes every tag, each <br> included, so the clipboard copy holds the same words with no
    // line breaks between them.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString plain = info;
    plain.remove(tag);
    QGuiApplication::clipboard()->setText(plain);

    QMessageBox box(QMessageBox::Information, tr("Build Info"), info, QMessageBox::Close, this);
    // Rich text is set explicitly so the bold headings and the breaks are drawn rather than shown
    // as tags.
    box.setTextFormat(Qt::RichText);
    box.exec();
}
