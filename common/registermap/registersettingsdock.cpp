#include "registersettingsdock.h"

#include "registermap.h"

RegisterSettingsDock::RegisterSettingsDock(RegisterMap *map)
    : QDockWidget(tr("Register Commands"), map)
{
    setFeatures(QDockWidget::NoDockWidgetFeatures);
}
