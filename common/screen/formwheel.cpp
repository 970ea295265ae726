#include "formwheel.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {

bool changesOnWheel(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           (qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w));
}

class FormWheel : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        const auto *control = static_cast<const QWidget *>(watched);
        const QWidget *focus = QApplication::focusWidget();
        if (control->hasFocus() || (focus && control->isAncestorOf(focus)))
            return false;
        // Ignored, the turn goes on to the parents and so to the scroll area.
        event->ignore();
        return true;
    }
};

} // namespace

void letWheelScrollForm(QScrollArea *area)
{
    QWidget *form = area->widget();
    if (!form)
        return;
    auto *filter = new FormWheel(area);
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (!changesOnWheel(w))
            continue;
        // Qt gives such controls the focus on a wheel turn; the click and Tab stay.
        if (w->focusPolicy() == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(filter);
    }
}
