#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

// Finds every modal widget that opens while it lives (also inside nested event loops, such as a
// window's construction), records it and hands it to the handler, which closes it by default.
class ModalCloser : public QObject
{
public:
    struct Seen
    {
        QString className;
        QString title;
        QString text;
        Qt::TextFormat textFormat = Qt::AutoText;
        QPointer<QWidget> parent;
    };

    explicit ModalCloser(std::function<void(QWidget *)> handler = nullptr)
        : handler(handler ? std::move(handler) : [](QWidget *w) { w->close(); })
    {
        QObject::connect(&timer, &QTimer::timeout, this, [this]() { poll(); });
        timer.start(5);
    }

    QList<Seen> seen;

private:
    void poll()
    {
        QWidget *widget = QApplication::activeModalWidget();
        if (!widget || !widget->isVisible())
            return;
        Seen s;
        s.className = QString::fromLatin1(widget->metaObject()->className());
        s.title = widget->windowTitle();
        s.parent = widget->parentWidget();
        if (QMessageBox *box = qobject_cast<QMessageBox *>(widget)) {
            s.text = box->text();
            s.textFormat = box->textFormat();
        }
        seen.append(s);
        handler(widget);
    }

    std::function<void(QWidget *)> handler;
    QTimer timer;
};
