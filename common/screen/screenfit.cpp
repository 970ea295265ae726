#include "screenfit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

class ScreenFit : public QObject
{
public:
    explicit ScreenFit(QWidget *window) : QObject(window), window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window) {
            // Mapped where the program put it, with no window manager to move it: checked here.
            if (event->type() == QEvent::Expose && window->windowHandle() == watched)
                fit();
            return false;
        }
        switch (event->type()) {
        case QEvent::Show:
            refits = 0;
            settled = false;
            if (QWindow *handle = window->windowHandle()) {
                handle->removeEventFilter(this);
                handle->installEventFilter(this);
            }
            fit();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The frame and the place come from the window manager after the window showed.
            if (window->isVisible())
                fit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void fit();

    QWidget *window;
    int refits = 0;
    bool fitting = false;
    // Framed, placed and inside: later moves and sizes are the user's.
    bool settled = false;
};

void ScreenFit::fit()
{
    // A window manager that insists on its own idea wins after a few tries.
    const int maximumRefits = 5;
    if (fitting || settled || refits >= maximumRefits || !window->isWindow() || window->isMaximized() || window->isFullScreen())
        return;
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const QSize room = available.marginsRemoved(frame).size();
    const QSize size = window->size().boundedTo(room);
    const bool shrink = size != window->size();

    // Until it is shown on the screen, the window manager has not placed the window: only its
    // size counts.
    const bool placed = window->windowHandle() && window->windowHandle()->isExposed();
    QRect framed(window->frameGeometry().topLeft(), size.grownBy(frame));
    const bool move = placed && !available.contains(framed);
    if (!shrink && !move) {
        settled = placed && !frame.isNull();
        return;
    }

    ++refits;
    fitting = true;
    if (shrink) {
        const bool fixed = window->minimumSize() == window->maximumSize();
        if (fixed)
            window->setFixedSize(size);
        else
            window->setMinimumSize(window->minimumSize().boundedTo(size));
        window->resize(size);
    }
    if (move) {
        framed.moveLeft(qBound(available.left(), framed.left(), available.right() + 1 - framed.width()));
        framed.moveTop(qBound(available.top(), framed.top(), available.bottom() + 1 - framed.height()));
        window->move(framed.topLeft());
    }
    fitting = false;
}

} // namespace

void keepInsideScreen(QWidget *window)
{
    new ScreenFit(window);
}
