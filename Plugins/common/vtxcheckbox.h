#pragma once

#include "vtxcontrol.h"

#include <QCheckBox>

class VTXBinding;

// A check box bound to register bits: checked when the masked bits are not 0 (or, inverted, 0).
class VTXCheckBox : public QCheckBox, public VTXControl
{
    Q_OBJECT

public:
    explicit VTXCheckBox(QWidget *parent = nullptr);

    // The widget's own update overloads stay callable beside the register update.
    using QCheckBox::update;

private slots:
    void update(unsigned char reg, unsigned char subreg, bool isSubreg, unsigned char value) override;
    void onClick(bool checked);

private:
    friend class VTXBinding;
};
