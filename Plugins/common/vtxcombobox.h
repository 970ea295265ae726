#pragma once

#include "vtxcontrol.h"

#include <QComboBox>

class VTXBinding;

// A combo box bound to a register field: item n stands for the field value n, the field being
// mask << shift.
class VTXComboBox : public QComboBox, public VTXControl
{
    Q_OBJECT

public:
    explicit VTXComboBox(QWidget *parent = nullptr);

    using QComboBox::update;

private slots:
    void update(unsigned char reg, unsigned char subreg, bool isSubreg, unsigned char value) override;
    void onChange(int index);

private:
    friend class VTXBinding;
};
