/*
 * Finds the four pattern boxes by object name in Pattern order and empties or fills them together.
 * It also supplies the two item lists and maps a chip nibble to its item.
 */
#include "wakeuppatternboxes.h"

#include <QWidget>

namespace {

// Indexed by the Pattern enum, so boxes[Pattern1h] is wakeupPattern1h_cb; reordering these names
// would give each flag and slot the wrong box.
const char *const names[WakeupPatternBoxes::Count] = {"wakeupPattern2h_cb", "wakeupPattern2l_cb",
                                                      "wakeupPattern1h_cb", "wakeupPattern1l_cb"};

} // namespace

void WakeupPatternBoxes::find(QWidget *page)
{
    for (int i = 0; i < Count; ++i) {
        boxes[i] = page->findChild<QComboBox *>(QLatin1String(names[i]));
        // In a debug build a missing box stops here with its name.
        Q_ASSERT_X(boxes[i], "WakeupPatternBoxes", names[i]);
    }
}

void WakeupPatternBoxes::clear() const
{
    // Clearing sets each box's current index to -1, so a connected slot receives an empty text.
    for (QComboBox *box : boxes)
        box->clear();
}

void WakeupPatternBoxes::fill(const QStringList &items) const
{
    for (QComboBox *box : boxes)
        box->addItems(items);
}

QStringList WakeupPatternBoxes::chipNibbles()
{
    // The order matches chipNibbleIndex: item n is the chip nibble of data bit pair n.
    return {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("9"), QStringLiteral("A")};
}

QStringList WakeupPatternBoxes::dataNibbles()
{
    QStringList items;
    // Upper case, so the items read "A" to "F".
    for (int n = 0; n < 16; ++n)
        items << QString::number(n, 16).toUpper();
    return items;
}

int WakeupPatternBoxes::chipNibbleIndex(int nibble)
{
    // The inverse of chipNibbles, e.g. 0x9 gives 2, the item "9".
    switch (nibble) {
    case 0x5: return 0;
    case 0x6: return 1;
    case 0x9: return 2;
    case 0xA: return 3;
    default: return -1;
    }
}
