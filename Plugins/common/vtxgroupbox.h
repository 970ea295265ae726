#pragma once

#include "vtxcontrol.h"

#include <QGroupBox>
#include <QString>

class VTXBinding;

// A group box that shows register bits by its style sheet: onStyle when they read as on, else
// offStyle. It never writes.
class VTXGroupBox : public QGroupBox, public VTXControl
{
    Q_OBJECT

public:
    explicit VTXGroupBox(QWidget *parent = nullptr);

    using QGroupBox::update;

    QString onStyle;
    QString offStyle;

private slots:
    void update(unsigned char reg, unsigned char subreg, bool isSubreg, unsigned char value) override;

private:
    friend class VTXBinding;
};
