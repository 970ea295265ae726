#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

#include <array>

class QWidget;

// The four wake-up pattern combo boxes that the receiver and the transmitter tabs both have:
// 1h and 1l choose the pattern's first two nibbles, 2h and 2l the next two.
class WakeupPatternBoxes
{
public:
    // The order of the tabs' one-shot flags.
    enum Pattern { Pattern2h, Pattern2l, Pattern1h, Pattern1l };
    static constexpr int Count = 4;

    // Finds the four boxes by object name below page, once the form is built.
    void find(QWidget *page);

    QComboBox *operator[](int which) const { return boxes[which]; }

    // Connects each box's index change to the tab's slot for it (given in the order 2h, 2l, 1h,
    // 1l), with the text of the new current item ("" for none): Qt 6 has no
    // currentIndexChanged(QString).
    template <class Tab> using Slot = void (Tab::*)(const QString &);
    template <class Tab> void connectSlots(Tab *tab, const std::array<Slot<Tab>, Count> &handlers) const
    {
        for (int i = 0; i < Count; ++i) {
            QComboBox *box = boxes[i];
            const Slot<Tab> handler = handlers[i];
            QObject::connect(box, qOverload<int>(&QComboBox::currentIndexChanged), tab,
                             [tab, box, handler](int index) { (tab->*handler)(box->itemText(index)); });
        }
    }

    // Empties the boxes, or appends the items to each, in the order 2h, 2l, 1h, 1l.
    void clear() const;
    void fill(const QStringList &items) const;

    // "5", "6", "9", "A": the chip nibbles of a 16-bit pattern (data bit pairs 00 to 11).
    static QStringList chipNibbles();
    // "0" to "F": the data nibbles of a 32-bit pattern.
    static QStringList dataNibbles();
    // The item of a chip nibble among chipNibbles: 5, 6, 9, A give 0 to 3, any other -1.
    static int chipNibbleIndex(int nibble);

private:
    QComboBox *boxes[Count] = {};
};
