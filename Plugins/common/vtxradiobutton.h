#pragma once

#include "vtxcontrol.h"

#include <QRadioButton>

class VTXBinding;

// A radio button bound to register bits: checked when the masked bits are not 0 (or, inverted,
// 0). It always writes with verify, emit and trace level 1, whatever its write flags hold.
class VTXRadioButton : public QRadioButton, public VTXControl
{
    Q_OBJECT

public:
    explicit VTXRadioButton(QWidget *parent = nullptr);

    using QRadioButton::update;

private slots:
    void update(unsigned char reg, unsigned char subreg, bool isSubreg, unsigned char value) override;
    void onClick(bool checked);

private:
    friend class VTXBinding;
};
