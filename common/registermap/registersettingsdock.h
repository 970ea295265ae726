#pragma once

#include <QDockWidget>

class RegisterMap;

// The register commands dock of super-user mode: it belongs to its map window, and the user can
// neither close, move nor float it.
class RegisterSettingsDock : public QDockWidget
{
    Q_OBJECT

public:
    explicit RegisterSettingsDock(RegisterMap *map);
};
