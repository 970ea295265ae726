#pragma once

#include <QDockWidget>

class RegisterMap;
class RegisterSettings;

// The register commands dock of super-user mode: it belongs to its map window, and the user can
// neither close, move nor float it.
class RegisterSettingsDock : public QDockWidget
{
    Q_OBJECT

public:
    explicit RegisterSettingsDock(RegisterMap *map);

    RegisterSettings *settings() const { return registerSettings; }

private:
    RegisterSettings *registerSettings;
};
