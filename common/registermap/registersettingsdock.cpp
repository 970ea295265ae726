/*
 * Wraps one RegisterSettings widget in a fixed dock parented to the map, so deleting the map
 * deletes both.
 */
#include "registersettingsdock.h"

#include "registermap.h"
#include "registersettings.h"

RegisterSettingsDock::RegisterSettingsDock(RegisterMap *map)
    : QDockWidget(tr("Register Commands"), map), registerSettings(new RegisterSettings(map, this))
{
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setWidget(registerSettings);
}
